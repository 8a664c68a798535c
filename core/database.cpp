#include "core/database.h"

#include "core/dates.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace fakturi {
namespace {

namespace fs = std::filesystem;
using boost::multiprecision::cpp_int;

// ---------------------------------------------------------------------------
// SQL

constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS invoices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    number TEXT NOT NULL UNIQUE,
    issue_date TEXT NOT NULL,
    due_date TEXT NOT NULL DEFAULT '',
    customer_name TEXT NOT NULL,
    customer_address TEXT NOT NULL DEFAULT '',
    customer_tax_no TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    subtotal TEXT NOT NULL,
    vat_total TEXT NOT NULL,
    grand_total TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS invoice_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    description TEXT NOT NULL,
    unit TEXT NOT NULL DEFAULT 'пар.',
    quantity TEXT NOT NULL,
    price TEXT NOT NULL,
    vat_rate TEXT NOT NULL,
    base TEXT NOT NULL,
    vat_amount TEXT NOT NULL,
    total TEXT NOT NULL
);
-- Added to existing files on open. The reports of a period read its invoices
-- by issue date and their items by invoice; without these both would read
-- every row of the file. The items' index holds the three columns the VAT
-- by rate needs, so that those reports never read the items' rows.
CREATE INDEX IF NOT EXISTS invoices_by_issue_date ON invoices (issue_date);
CREATE INDEX IF NOT EXISTS invoice_items_by_invoice
    ON invoice_items (invoice_id, position, vat_rate, base, vat_amount);
)sql";

// Foreign keys are off by default in every new connection; without them the
// cascade from invoices to their items would not run. It must run outside a
// transaction, where it would be a no-op.
constexpr const char* ENABLE_FOREIGN_KEYS = R"sql(PRAGMA foreign_keys=ON)sql";

// Writes take the write lock at BEGIN. A deferred transaction would start as
// a reader and upgrade at its first write; when two copies of the program
// do that at once, SQLite refuses one upgrade with SQLITE_BUSY at once
// (waiting could deadlock) instead of letting it wait on the busy timeout.
constexpr const char* BEGIN_WRITE = R"sql(BEGIN IMMEDIATE)sql";
// Reads of more than one statement share one snapshot of the file.
constexpr const char* BEGIN_READ = R"sql(BEGIN DEFERRED)sql";
constexpr const char* COMMIT = R"sql(COMMIT)sql";
constexpr const char* ROLLBACK = R"sql(ROLLBACK)sql";

constexpr const char* SELECT_SETTINGS = R"sql(SELECT key, value FROM settings)sql";

constexpr const char* SAVE_SETTING = R"sql(
INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)
)sql";

constexpr const char* SELECT_NUMBERS_OF_YEAR = R"sql(
SELECT number FROM invoices WHERE number LIKE '%/' || ?
)sql";

constexpr const char* INSERT_INVOICE = R"sql(
INSERT INTO invoices (number, issue_date, due_date, customer_name, customer_address,
                      customer_tax_no, note, subtotal, vat_total, grand_total)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
)sql";

constexpr const char* UPDATE_INVOICE = R"sql(
UPDATE invoices
SET number = ?, issue_date = ?, due_date = ?, customer_name = ?, customer_address = ?,
    customer_tax_no = ?, note = ?, subtotal = ?, vat_total = ?, grand_total = ?
WHERE id = ?
)sql";

constexpr const char* INSERT_ITEM = R"sql(
INSERT INTO invoice_items (invoice_id, position, description, unit, quantity, price,
                           vat_rate, base, vat_amount, total)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
)sql";

constexpr const char* DELETE_ITEMS_OF_INVOICE = R"sql(
DELETE FROM invoice_items WHERE invoice_id = ?
)sql";

constexpr const char* DELETE_INVOICE = R"sql(DELETE FROM invoices WHERE id = ?)sql";

// An upper bound of the rows a list can return, to size the result once.
constexpr const char* COUNT_INVOICES = R"sql(SELECT count(*) FROM invoices)sql";

// No ORDER BY: the rows are sorted in list_invoices, which is several times
// faster than SQLite's sorter for the whole table.
constexpr const char* SELECT_MATCHING_INVOICES = R"sql(
SELECT id, number, issue_date, due_date, customer_name, customer_address, customer_tax_no,
       note, subtotal, vat_total, grand_total, created_at
FROM invoices
WHERE number LIKE '%' || ?1 || '%' OR customer_name LIKE '%' || ?1 || '%'
)sql";

constexpr const char* SELECT_MATCHING_SUMMARIES = R"sql(
SELECT id, number, issue_date, customer_name, subtotal, vat_total, grand_total
FROM invoices
WHERE number LIKE '%' || ?1 || '%' OR customer_name LIKE '%' || ?1 || '%'
)sql";

constexpr const char* SELECT_INVOICE = R"sql(
SELECT id, number, issue_date, due_date, customer_name, customer_address, customer_tax_no,
       note, subtotal, vat_total, grand_total, created_at
FROM invoices
WHERE id = ?
)sql";

constexpr const char* SELECT_ITEMS_OF_INVOICE = R"sql(
SELECT id, invoice_id, position, description, unit, quantity, price, vat_rate, base,
       vat_amount, total
FROM invoice_items
WHERE invoice_id = ?
ORDER BY position
)sql";

// ---------------------------------------------------------------------------
// Connections, transactions, statements

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// SQLiteCpp's exceptions become ours; constraint failures of every kind
// (UNIQUE, NOT NULL, FOREIGN KEY, CHECK, triggers) are integrity violations.
[[noreturn]] void rethrow(const SQLite::Exception& e, const fs::path& path) {
  const int code = e.getErrorCode();
  if (code >= 0 && (code & 0xff) == SQLITE_CONSTRAINT) throw IntegrityError(e.what());
  throw DatabaseError(std::string(e.what()) + ": " + utf8(path));
}

template <class Operation>
decltype(auto) guarded(const fs::path& path, Operation&& operation) {
  try {
    return operation();
  } catch (const SQLite::Exception& e) {
    rethrow(e, path);
  }
}

// One connection for one operation: the file is created when missing, the
// busy timeout is set and foreign keys are on. Closed when it goes out of scope.
// A connection never leaves its operation, and so never its thread: SQLite
// need not lock a mutex around every call on it.
class Connection {
 public:
  explicit Connection(const fs::path& path)
      : db_(utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
            BUSY_TIMEOUT_MS) {
    db_.exec(ENABLE_FOREIGN_KEYS);
  }

  SQLite::Database& db() { return db_; }
  sqlite3* handle() const { return db_.getHandle(); }

 private:
  SQLite::Database db_;
};

// A transaction that is rolled back unless committed.
class Transaction {
 public:
  Transaction(Connection& connection, const char* begin) : connection_(connection) {
    connection_.db().exec(begin);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  ~Transaction() {
    // SQLite itself ends the transaction after some failures (a full disk,
    // an I/O error); there is nothing left to roll back then.
    if (!committed_ && sqlite3_get_autocommit(connection_.handle()) == 0) {
      connection_.db().tryExec(ROLLBACK);
    }
  }

  void commit() {
    connection_.db().exec(COMMIT);
    committed_ = true;
  }

 private:
  Connection& connection_;
  bool committed_ = false;
};

// A SELECT read through the C API: SQLiteCpp's Column objects copy a shared
// pointer per value, which is most of the cost of reading many rows.
class Query {
 public:
  Query(Connection& connection, const char* sql) : db_(connection.handle()) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    stmt_.reset(stmt);
    check(rc);
  }

  void bind(int index, std::string_view text) {
    // The text outlives the query, so SQLite need not copy it. A null data
    // pointer would bind NULL rather than the empty text.
    const char* data = text.data() != nullptr ? text.data() : "";
    check(sqlite3_bind_text64(stmt_.get(), index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8));
  }
  void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(stmt_.get(), index, value)); }

  // Moves to the next row; false when there is none.
  bool step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SQLite::Exception(db_, rc);
  }

  // The index of the result column `name`; looked up once per statement.
  int column(std::string_view name) const {
    const int count = sqlite3_column_count(stmt_.get());
    for (int i = 0; i < count; ++i) {
      if (const char* n = sqlite3_column_name(stmt_.get(), i); n != nullptr && name == n) return i;
    }
    throw SQLite::Exception("no result column " + std::string(name));
  }

  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

  void text(int column, std::string& out) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
    if (data == nullptr) {
      // NULL reads as the empty text; a null pointer can also mean that
      // SQLite ran out of memory converting the value.
      if (sqlite3_errcode(db_) == SQLITE_NOMEM) throw SQLite::Exception(db_, SQLITE_NOMEM);
      out.clear();
      return;
    }
    out.assign(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column)));
  }
  std::string text(int column) const {
    std::string out;
    text(column, out);
    return out;
  }

 private:
  void check(int rc) const {
    if (rc != SQLITE_OK) throw SQLite::Exception(db_, rc);
  }

  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

// Reads invoice rows from a query over the twelve columns of `invoices`.
class InvoiceReader {
 public:
  explicit InvoiceReader(const Query& query)
      : id_(query.column("id")),
        number_(query.column("number")),
        issue_date_(query.column("issue_date")),
        due_date_(query.column("due_date")),
        customer_name_(query.column("customer_name")),
        customer_address_(query.column("customer_address")),
        customer_tax_no_(query.column("customer_tax_no")),
        note_(query.column("note")),
        subtotal_(query.column("subtotal")),
        vat_total_(query.column("vat_total")),
        grand_total_(query.column("grand_total")),
        created_at_(query.column("created_at")) {}

  void read(const Query& query, InvoiceRow& row) const {
    row.id = query.integer(id_);
    query.text(number_, row.number);
    query.text(issue_date_, row.issue_date);
    query.text(due_date_, row.due_date);
    query.text(customer_name_, row.customer_name);
    query.text(customer_address_, row.customer_address);
    query.text(customer_tax_no_, row.customer_tax_no);
    query.text(note_, row.note);
    query.text(subtotal_, row.subtotal);
    query.text(vat_total_, row.vat_total);
    query.text(grand_total_, row.grand_total);
    query.text(created_at_, row.created_at);
  }

 private:
  int id_, number_, issue_date_, due_date_, customer_name_, customer_address_, customer_tax_no_,
      note_, subtotal_, vat_total_, grand_total_, created_at_;
};

// Reads item rows from a query over the eleven columns of `invoice_items`.
class ItemReader {
 public:
  explicit ItemReader(const Query& query)
      : id_(query.column("id")),
        invoice_id_(query.column("invoice_id")),
        position_(query.column("position")),
        description_(query.column("description")),
        unit_(query.column("unit")),
        quantity_(query.column("quantity")),
        price_(query.column("price")),
        vat_rate_(query.column("vat_rate")),
        base_(query.column("base")),
        vat_amount_(query.column("vat_amount")),
        total_(query.column("total")) {}

  void read(const Query& query, ItemRow& row) const {
    row.id = query.integer(id_);
    row.invoice_id = query.integer(invoice_id_);
    row.position = query.integer(position_);
    query.text(description_, row.description);
    query.text(unit_, row.unit);
    query.text(quantity_, row.quantity);
    query.text(price_, row.price);
    query.text(vat_rate_, row.vat_rate);
    query.text(base_, row.base);
    query.text(vat_amount_, row.vat_amount);
    query.text(total_, row.total);
  }

 private:
  int id_, invoice_id_, position_, description_, unit_, quantity_, price_, vat_rate_, base_,
      vat_amount_, total_;
};

// Reads the listed columns of an invoice from a query over them.
class SummaryReader {
 public:
  explicit SummaryReader(const Query& query)
      : id_(query.column("id")),
        number_(query.column("number")),
        issue_date_(query.column("issue_date")),
        customer_name_(query.column("customer_name")),
        subtotal_(query.column("subtotal")),
        vat_total_(query.column("vat_total")),
        grand_total_(query.column("grand_total")) {}

  void read(const Query& query, InvoiceSummary& row) const {
    row.id = query.integer(id_);
    query.text(number_, row.number);
    query.text(issue_date_, row.issue_date);
    query.text(customer_name_, row.customer_name);
    query.text(subtotal_, row.subtotal);
    query.text(vat_total_, row.vat_total);
    query.text(grand_total_, row.grand_total);
  }

 private:
  int id_, number_, issue_date_, customer_name_, subtotal_, vat_total_, grand_total_;
};

// Binds the ten header texts to parameters 1..10.
void bind_fields(SQLite::Statement& statement, const InvoiceFields& f) {
  int i = 0;
  for (const std::string* text :
       {&f.number, &f.issue_date, &f.due_date, &f.customer_name, &f.customer_address,
        &f.customer_tax_no, &f.note, &f.subtotal, &f.vat_total, &f.grand_total}) {
    statement.bind(++i, *text);
  }
}

void insert_items(Connection& connection, std::int64_t invoice_id,
                  const std::vector<ItemValues>& items) {
  SQLite::Statement insert(connection.db(), INSERT_ITEM);
  std::int64_t position = 0;
  for (const ItemValues& item : items) {
    insert.bind(1, invoice_id);
    insert.bind(2, ++position);
    for (std::size_t i = 0; i < item.size(); ++i) insert.bind(static_cast<int>(i) + 3, item[i]);
    insert.exec();
    insert.reset();
  }
}

// The sort key of list_invoices: newest issue date first, then the highest
// id, the order of SQLite's ORDER BY issue_date DESC, id DESC. SQLite's
// BINARY collation compares the bytes as memcmp does, then the lengths. The
// first 16 bytes, zero-padded and read big-endian into two integers, decide
// most comparisons without a call to memcmp; dates are 10 bytes. Ids are
// unique, so this is a total order and std::sort has one result.
class ListKey {
 public:
  ListKey(std::string_view date, std::int64_t id, std::size_t index)
      : date_(date), id_(id), index_(index) {
    for (std::size_t i = 0; i < 16 && i < date_.size(); ++i) {
      prefix_[i / 8] |= std::uint64_t{static_cast<unsigned char>(date_[i])} << (8 * (7 - i % 8));
    }
  }

  std::size_t index() const { return index_; }

  // True when `a` is listed before `b`.
  friend bool operator<(const ListKey& a, const ListKey& b) {
    if (a.prefix_ != b.prefix_) return a.prefix_ > b.prefix_;
    // Equal prefixes: the texts differ only beyond 16 bytes, or in length
    // when the longer ends in zero bytes, and then the shorter one is less.
    if (a.date_.size() <= 16 && b.date_.size() <= 16) {
      if (a.date_.size() != b.date_.size()) return a.date_.size() > b.date_.size();
    } else if (const int c = a.date_.compare(b.date_); c != 0) {
      return c > 0;
    }
    return a.id_ > b.id_;
  }

 private:
  std::array<std::uint64_t, 2> prefix_{};
  std::string_view date_;
  std::int64_t id_;
  std::size_t index_;
};

// Sorts listed rows (InvoiceRow or InvoiceSummary) newest first, in place.
template <class Row>
void sort_newest_first(std::vector<Row>& rows) {
  std::vector<ListKey> keys;
  keys.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    keys.emplace_back(rows[i].issue_date, rows[i].id, i);
  std::sort(keys.begin(), keys.end());

  // Put every row in its place by following the cycles of the permutation:
  // place[i] is the index of the row that belongs at i.
  std::vector<std::size_t> place(rows.size());
  for (std::size_t i = 0; i < keys.size(); ++i) place[i] = keys[i].index();
  keys.clear();
  for (std::size_t start = 0; start < rows.size(); ++start) {
    if (place[start] == start) continue;
    Row first = std::move(rows[start]);
    std::size_t at = start;
    while (place[at] != start) {
      const std::size_t from = place[at];
      rows[at] = std::move(rows[from]);
      place[at] = at;
      at = from;
    }
    rows[at] = std::move(first);
    place[at] = at;
  }
}

// Reads the invoices matching `search` with `Reader` over `sql` and sorts them.
// The rows are read into one vector sized by a count beforehand, and sorted
// there: a growing vector would move every row at each reallocation, and a
// second, sorted vector would touch as much fresh memory again.
template <class Row, class Reader>
std::vector<Row> list_matching(const std::filesystem::path& path, const char* sql,
                               std::string_view search) {
  std::vector<Row> rows;
  guarded(path, [&] {
    Connection connection(path);
    {
      Query count(connection, COUNT_INVOICES);
      if (count.step()) rows.reserve(static_cast<std::size_t>(count.integer(0)));
    }
    Query query(connection, sql);
    query.bind(1, search);
    const Reader reader(query);
    while (query.step()) reader.read(query, rows.emplace_back());
  });
  sort_newest_first(rows);
  return rows;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

// ---------------------------------------------------------------------------

Database::Database(std::filesystem::path path) : path_(std::move(path)) { init(); }

void Database::init() {
  guarded(path_, [&] {
    Connection connection(path_);
    Transaction transaction(connection, BEGIN_WRITE);
    connection.db().exec(SCHEMA);
    transaction.commit();
  });
}

std::map<std::string, std::string> Database::settings() {
  return guarded(path_, [&] {
    Connection connection(path_);
    Query query(connection, SELECT_SETTINGS);
    const int key = query.column("key");
    const int value = query.column("value");
    std::map<std::string, std::string> result;
    while (query.step()) result.insert_or_assign(query.text(key), query.text(value));
    return result;
  });
}

void Database::save_settings(const std::vector<std::pair<std::string, std::string>>& values) {
  guarded(path_, [&] {
    Connection connection(path_);
    Transaction transaction(connection, BEGIN_WRITE);
    SQLite::Statement save(connection.db(), SAVE_SETTING);
    for (const auto& [key, value] : values) {
      save.bind(1, key);
      save.bind(2, value);
      save.exec();
      save.reset();
    }
    transaction.commit();
  });
}

std::string Database::next_number() { return next_number(current_year()); }

std::string Database::next_number(int year) {
  const std::string year_text = std::to_string(year);
  const cpp_int largest = guarded(path_, [&] {
    Connection connection(path_);
    Query query(connection, SELECT_NUMBERS_OF_YEAR);
    query.bind(1, std::string_view(year_text));
    const int number = query.column("number");
    std::optional<cpp_int> best;
    std::string text;
    while (query.step()) {
      query.text(number, text);
      if (auto count = parse_whole_number(text); count && (!best || *count > *best)) {
        best = std::move(count);
      }
    }
    return best.value_or(0);
  });

  const cpp_int next = largest + 1;
  std::string digits = (next < 0 ? cpp_int(-next) : next).str();
  const std::string sign = next < 0 ? "-" : "";
  // At least three characters, the sign counting as one of them.
  if (sign.size() + digits.size() < 3) digits.insert(0, 3 - sign.size() - digits.size(), '0');
  return sign + digits + "/" + year_text;
}

std::int64_t Database::save_invoice(const InvoiceFields& fields,
                                    const std::vector<ItemValues>& items) {
  return guarded(path_, [&] {
    Connection connection(path_);
    Transaction transaction(connection, BEGIN_WRITE);
    SQLite::Statement insert(connection.db(), INSERT_INVOICE);
    bind_fields(insert, fields);
    insert.exec();
    const std::int64_t id = connection.db().getLastInsertRowid();
    insert_items(connection, id, items);
    transaction.commit();
    return id;
  });
}

void Database::update_invoice(std::int64_t id, const InvoiceFields& fields,
                              const std::vector<ItemValues>& items) {
  guarded(path_, [&] {
    Connection connection(path_);
    Transaction transaction(connection, BEGIN_WRITE);
    SQLite::Statement update(connection.db(), UPDATE_INVOICE);
    bind_fields(update, fields);
    update.bind(11, id);
    update.exec();
    // The foreign key refuses items of a missing invoice, but an update
    // without items would otherwise succeed silently; the caller has to
    // learn that the invoice is gone either way.
    if (connection.db().getChanges() == 0) {
      throw IntegrityError("no invoice has the id " + std::to_string(id));
    }
    SQLite::Statement remove(connection.db(), DELETE_ITEMS_OF_INVOICE);
    remove.bind(1, id);
    remove.exec();
    insert_items(connection, id, items);
    transaction.commit();
  });
}

void Database::delete_invoice(std::int64_t id) {
  guarded(path_, [&] {
    Connection connection(path_);
    Transaction transaction(connection, BEGIN_WRITE);
    SQLite::Statement remove(connection.db(), DELETE_INVOICE);
    remove.bind(1, id);
    remove.exec();
    transaction.commit();
  });
}

std::vector<InvoiceRow> Database::list_invoices(std::string_view search) {
  return list_matching<InvoiceRow, InvoiceReader>(path_, SELECT_MATCHING_INVOICES, search);
}

std::vector<InvoiceSummary> Database::list_invoice_summaries(std::string_view search) {
  return list_matching<InvoiceSummary, SummaryReader>(path_, SELECT_MATCHING_SUMMARIES, search);
}

std::pair<std::optional<InvoiceRow>, std::vector<ItemRow>> Database::invoice(std::int64_t id) {
  return guarded(path_, [&] {
    Connection connection(path_);
    Transaction transaction(connection, BEGIN_READ);
    std::pair<std::optional<InvoiceRow>, std::vector<ItemRow>> result;
    {
      Query query(connection, SELECT_INVOICE);
      query.bind(1, id);
      const InvoiceReader reader(query);
      if (query.step()) reader.read(query, result.first.emplace());
    }
    {
      Query query(connection, SELECT_ITEMS_OF_INVOICE);
      query.bind(1, id);
      const ItemReader reader(query);
      while (query.step()) reader.read(query, result.second.emplace_back());
    }
    transaction.commit();
    return result;
  });
}

// The count is the text before the first "/" (all of it when there is none).
std::optional<cpp_int> parse_whole_number(std::string_view text) {
  text = text.substr(0, text.find('/'));
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);

  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }

  std::string digits;
  digits.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      digits += c;
    } else if (c != '_' || i == 0 || !is_digit(text[i - 1]) || i + 1 == text.size() ||
               !is_digit(text[i + 1])) {
      return std::nullopt;
    }
  }
  if (digits.empty()) return std::nullopt;

  // Boost reads a leading 0 as an octal prefix, so the zeros go first.
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return cpp_int(0);
  cpp_int value(digits.substr(first));
  if (negative) value = -value;
  return value;
}

}  // namespace fakturi
