/*
 * Keeps invoices, their items and the settings in one SQLite file, through SQL constants at the
 * top and small helpers that move values between rows and structs. The public methods run inside
 * guarded and open a Connection to path_, the only state a Database holds, so calls share nothing
 * but the file. Saving checks the document first, then writes the header, the items and any issue
 * details in one write transaction. Reading builds a reader that looks up column positions once
 * and then fills row after row. The page reader is the exception: it keeps one connection open for
 * many pages.
 */
#include "core/database.h"

#include "core/dates.h"
#include "core/document_rules.h"
#include "core/store_internal.h"
#include "core/utf8.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <cstddef>
#include <new>

namespace fakturi {
namespace {

namespace fs = std::filesystem;
using boost::multiprecision::cpp_int;
using store::BEGIN_READ;
using store::BEGIN_WRITE;
using store::Connection;
using store::guarded;
using store::Query;
using store::sort_newest_first;
using store::Transaction;

// ---------------------------------------------------------------------------
// SQL

constexpr const char* SELECT_SETTINGS = R"sql(SELECT key, value FROM settings)sql";

// REPLACE acts through the uniqueness of key: a stored key gets the new value instead of a second
// row.
constexpr const char* SAVE_SETTING = R"sql(
INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)
)sql";

// The numbers of a series (its prefix, then anything) ending in "/" and the year.
constexpr const char* SELECT_NUMBERS_OF_YEAR = R"sql(
SELECT number FROM invoices WHERE number LIKE ?1 || '%/' || ?2
)sql";

// A file restored from a backup keeps the numbers that the restore took away
// (see core/backup.h); they were given out and count as taken.
constexpr const char* HAS_LOST_NUMBERS = R"sql(
SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'lost_numbers'
)sql";

// ?1 and ?2 are numbered, so one binding of each serves both halves. UNION ALL leaves duplicates
// in, which does no harm because next_number only looks for the largest count.
constexpr const char* SELECT_NUMBERS_OF_YEAR_AND_LOST = R"sql(
SELECT number FROM invoices WHERE number LIKE ?1 || '%/' || ?2
UNION ALL
SELECT number FROM lost_numbers WHERE number LIKE ?1 || '%/' || ?2
)sql";

// The placeholders are positional, so this column order has to stay the order in which bind_fields
// binds: ten texts, then kind, refers_to, reason_code and reason.
constexpr const char* INSERT_INVOICE = R"sql(
INSERT INTO invoices (number, issue_date, due_date, customer_name, customer_address,
                      customer_tax_no, note, subtotal, vat_total, grand_total,
                      kind, refers_to, reason_code, reason)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
)sql";

// The first fourteen placeholders stand in the same order as in INSERT_INVOICE, so bind_fields
// serves both; the id is the fifteenth. created_at is left out of the SET list, which is how it
// survives an update.
constexpr const char* UPDATE_INVOICE = R"sql(
UPDATE invoices
SET number = ?, issue_date = ?, due_date = ?, customer_name = ?, customer_address = ?,
    customer_tax_no = ?, note = ?, subtotal = ?, vat_total = ?, grand_total = ?,
    kind = ?, refers_to = ?, reason_code = ?, reason = ?
WHERE id = ?
)sql";

// The parameters are named here, so ItemBinder does not depend on their order; a renamed parameter
// has to be renamed there too.
constexpr const char* INSERT_ITEM = R"sql(
INSERT INTO invoice_items (invoice_id, position, description, unit, quantity, price,
                           vat_rate, base, vat_amount, total, tax_indicator)
VALUES (:invoice_id, :position, :description, :unit, :quantity, :price,
        :vat_rate, :base, :vat_amount, :total, :tax_indicator)
)sql";

// An update replaces the items as a whole: this removes the old set before insert_items writes the
// new one.
constexpr const char* DELETE_ITEMS_OF_INVOICE = R"sql(
DELETE FROM invoice_items WHERE invoice_id = ?
)sql";

// Names only the invoice; its items leave through the foreign key's cascade.
constexpr const char* DELETE_INVOICE = R"sql(DELETE FROM invoices WHERE id = ?)sql";

// An upper bound of the rows a list can return, to size the result once.
constexpr const char* COUNT_INVOICES = R"sql(SELECT count(*) FROM invoices)sql";

// No ORDER BY: the rows are sorted in memory by sort_newest_first, which is faster
// than SQLite's sorter for the whole table.
constexpr const char* SELECT_MATCHING_INVOICES = R"sql(
SELECT id, number, issue_date, due_date, customer_name, customer_address, customer_tax_no,
       note, subtotal, vat_total, grand_total, created_at, kind, refers_to, reason_code, reason
FROM invoices
WHERE number LIKE '%' || ?1 || '%' OR customer_name LIKE '%' || ?1 || '%'
)sql";

// The WHERE clause has to stay equal to the one in SELECT_MATCHING_INVOICES, or the two lists
// would show different invoices for the same search.
constexpr const char* SELECT_MATCHING_SUMMARIES = R"sql(
SELECT id, number, issue_date, customer_name, subtotal, vat_total, grand_total, kind, refers_to
FROM invoices
WHERE number LIKE '%' || ?1 || '%' OR customer_name LIKE '%' || ?1 || '%'
)sql";

// Selects a constant, as has_invoice only asks whether a row comes back.
constexpr const char* SELECT_INVOICE_EXISTS = R"sql(SELECT 1 FROM invoices WHERE id = ?)sql";

// Gives the same columns as SELECT_MATCHING_INVOICES, so that InvoiceReader can read either.
constexpr const char* SELECT_INVOICE = R"sql(
SELECT id, number, issue_date, due_date, customer_name, customer_address, customer_tax_no,
       note, subtotal, vat_total, grand_total, created_at, kind, refers_to, reason_code, reason
FROM invoices
WHERE id = ?
)sql";

// The positions are those insert_items numbered from 1, so this order gives the items back as they
// were saved.
constexpr const char* SELECT_ITEMS_OF_INVOICE = R"sql(
SELECT id, invoice_id, position, description, unit, quantity, price, vat_rate, base,
       vat_amount, total, tax_indicator
FROM invoice_items
WHERE invoice_id = ?
ORDER BY position
)sql";

// Reads invoice rows from a query over the twelve columns of `invoices`.
class InvoiceReader {
 public:
  // Looks up each column's index by name once, so the loop over the rows needs no name lookups and
  // the order of the SELECT list is free. A query used with this reader has to return every column
  // named here.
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
        created_at_(query.column("created_at")),
        kind_(query.column("kind")),
        refers_to_(query.column("refers_to")),
        reason_code_(query.column("reason_code")),
        reason_(query.column("reason")) {}

  // Fills a row the caller owns, which lets list_matching read straight into the vector's new
  // element. The reference's number, date and kind are not set here; read_invoice adds them from a
  // second lookup.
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
    // The kind is stored as its key text, written by kind_key in bind_fields, and turned back into
    // the enum here.
    row.kind = kind_from_key(query.view(kind_));
    // NULL means that the document refers to no other, and gives an empty optional.
    row.refers_to = query.optional_integer(refers_to_);
    query.text(reason_code_, row.reason_code);
    query.text(reason_, row.reason);
  }

 private:
  int id_, number_, issue_date_, due_date_, customer_name_, customer_address_, customer_tax_no_,
      note_, subtotal_, vat_total_, grand_total_, created_at_, kind_, refers_to_, reason_code_,
      reason_;
};

// Reads item rows from a query over the eleven columns of `invoice_items`.
class ItemReader {
 public:
  // Works as InvoiceReader does: the names are resolved once per query, and the query has to
  // return all of them.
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
        total_(query.column("total")),
        tax_indicator_(query.column("tax_indicator")) {}

  // Amounts, quantities and rates are read as the texts they were stored as, with no conversion to
  // numbers.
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
    query.text(tax_indicator_, row.tax_indicator);
  }

 private:
  int id_, invoice_id_, position_, description_, unit_, quantity_, price_, vat_rate_, base_,
      vat_amount_, total_, tax_indicator_;
};

// Reads the listed columns of an invoice from a query over them.
class SummaryReader {
 public:
  // Asks only for the columns of SELECT_MATCHING_SUMMARIES; a column added here has to be added to
  // that query too.
  explicit SummaryReader(const Query& query)
      : id_(query.column("id")),
        number_(query.column("number")),
        issue_date_(query.column("issue_date")),
        customer_name_(query.column("customer_name")),
        subtotal_(query.column("subtotal")),
        vat_total_(query.column("vat_total")),
        grand_total_(query.column("grand_total")),
        kind_(query.column("kind")),
        refers_to_(query.column("refers_to")) {}

  // Sets kind and refers_to just as InvoiceReader does, so both lists agree on them.
  void read(const Query& query, InvoiceSummary& row) const {
    row.id = query.integer(id_);
    query.text(number_, row.number);
    query.text(issue_date_, row.issue_date);
    query.text(customer_name_, row.customer_name);
    query.text(subtotal_, row.subtotal);
    query.text(vat_total_, row.vat_total);
    query.text(grand_total_, row.grand_total);
    row.kind = kind_from_key(query.view(kind_));
    row.refers_to = query.optional_integer(refers_to_);
  }

 private:
  int id_, number_, issue_date_, customer_name_, subtotal_, vat_total_, grand_total_, kind_,
      refers_to_;
};

// Binds the ten header texts to parameters 1..10, the kind, reference and
// reason to 11..14.
void bind_fields(SQLite::Statement& statement, const InvoiceFields& f) {
  // SQLite counts parameters from 1, so i is raised before each use: number gets 1, grand_total
  // 10, kind 11, refers_to 12, reason_code 13 and reason 14.
  int i = 0;
  for (const std::string* text :
       {&f.number, &f.issue_date, &f.due_date, &f.customer_name, &f.customer_address,
        &f.customer_tax_no, &f.note, &f.subtotal, &f.vat_total, &f.grand_total}) {
    statement.bind(++i, *text);
  }
  // bind copies a std::string, so the temporary may end with this statement.
  statement.bind(++i, std::string(kind_key(f.kind)));
  if (f.refers_to) {
    statement.bind(++i, *f.refers_to);
  } else {
    // bind with an index alone stores NULL. Both branches raise i once, which keeps reason_code at
    // 13 whether or not there is a reference.
    statement.bind(++i);
  }
  statement.bind(++i, f.reason_code);
  statement.bind(++i, f.reason);
}

// The parameters of INSERT_ITEM, looked up by name once per statement.
class ItemBinder {
 public:
  // Keeps a reference to the statement, which therefore has to outlive the binder.
  explicit ItemBinder(SQLite::Statement& statement)
      : statement_(statement),
        invoice_id_(statement.getIndex(":invoice_id")),
        position_(statement.getIndex(":position")),
        description_(statement.getIndex(":description")),
        unit_(statement.getIndex(":unit")),
        quantity_(statement.getIndex(":quantity")),
        price_(statement.getIndex(":price")),
        vat_rate_(statement.getIndex(":vat_rate")),
        base_(statement.getIndex(":base")),
        vat_amount_(statement.getIndex(":vat_amount")),
        total_(statement.getIndex(":total")),
        tax_indicator_(statement.getIndex(":tax_indicator")) {}

  // Sets every parameter on each call. A reset statement keeps its old bindings, so a parameter
  // skipped here would carry over the previous item's value.
  void bind(std::int64_t invoice_id, std::int64_t position, const ItemValues& item) {
    statement_.bind(invoice_id_, invoice_id);
    statement_.bind(position_, position);
    statement_.bind(description_, item.description);
    statement_.bind(unit_, item.unit);
    statement_.bind(quantity_, item.quantity);
    statement_.bind(price_, item.price);
    statement_.bind(vat_rate_, item.vat_rate);
    statement_.bind(base_, item.base);
    statement_.bind(vat_amount_, item.vat_amount);
    statement_.bind(total_, item.total);
    statement_.bind(tax_indicator_, item.tax_indicator);
  }

 private:
  SQLite::Statement& statement_;
  int invoice_id_, position_, description_, unit_, quantity_, price_, vat_rate_, base_, vat_amount_,
      total_, tax_indicator_;
};

// Inserts the items through one prepared statement, numbering them by their order in the vector:
// three items get positions 1, 2 and 3, and an empty vector inserts nothing. It opens no
// transaction, so the caller's has to cover it together with the header.
void insert_items(Connection& connection, std::int64_t invoice_id,
                  const std::vector<ItemValues>& items) {
  SQLite::Statement insert(connection.db(), INSERT_ITEM);
  ItemBinder binder(insert);
  std::int64_t position = 0;
  for (const ItemValues& item : items) {
    binder.bind(invoice_id, ++position, item);
    insert.exec();
    // A statement that has run must be reset before it can be bound and run again for the next
    // item.
    insert.reset();
  }
}

// Reads the invoices matching `search` with `Reader` over `sql` and sorts them.
// The rows are read into one vector sized by a count beforehand, and sorted
// there: a growing vector would move every row at each reallocation, and a
// second, sorted vector would touch as much fresh memory again.
template <class Row, class Reader>
std::vector<Row> list_matching(const std::filesystem::path& path, const char* sql,
                               std::string_view search) {
  // Declared outside the guarded block, so the connection is already closed when the rows are
  // sorted.
  std::vector<Row> rows;
  guarded(path, [&] {
    Connection connection(path);
    {
      // The count only sizes the vector and ignores the search: with 1000 invoices and 3 matches,
      // room for 1000 is reserved. An invoice added between the two queries just makes the vector
      // grow. The inner block finishes this query before the next begins.
      Query count(connection, COUNT_INVOICES);
      if (count.step()) rows.reserve(static_cast<std::size_t>(count.integer(0)));
    }
    Query query(connection, sql);
    // The search is bound as a value, so quotes in it cannot alter the SQL, while % and _ still
    // act as wildcards.
    query.bind(1, search);
    const Reader reader(query);
    while (query.step()) reader.read(query, rows.emplace_back());
  });
  sort_newest_first(rows);
  return rows;
}

// The invoice `id` (none when missing), with the number and date of the
// document it refers to, and its items by position.
std::pair<std::optional<InvoiceRow>, std::vector<ItemRow>> read_invoice(Connection& connection,
                                                                        std::int64_t id) {
  // Runs several queries, so callers hold a read transaction around it; otherwise a writer could
  // change the items after the header was read.
  std::pair<std::optional<InvoiceRow>, std::vector<ItemRow>> result;
  {
    Query query(connection, SELECT_INVOICE);
    query.bind(1, id);
    const InvoiceReader reader(query);
    if (query.step()) reader.read(query, result.first.emplace());
  }
  // The reference is looked up only when the invoice exists and names one. If that document is not
  // found, the three reference fields keep their defaults.
  if (result.first && result.first->refers_to) {
    if (const auto reference = store::invoice_header(connection, *result.first->refers_to)) {
      result.first->reference_number = reference->number;
      result.first->reference_date = reference->issue_date;
      result.first->reference_kind = reference->kind;
    }
  }
  {
    // Runs even when no header was found, so a missing invoice needs no separate path.
    Query query(connection, SELECT_ITEMS_OF_INVOICE);
    query.bind(1, id);
    const ItemReader reader(query);
    while (query.step()) reader.read(query, result.second.emplace_back());
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------

Database::Database(std::filesystem::path path) : path_(std::move(path)) { init(); }

std::string Database::location() const { return path_utf8(path_); }

// Copies this object, which holds just the path, so the new store opens connections of its own.
// The copy constructor does not call init, so the tables are not checked again.
std::unique_ptr<Store> Database::reopen() const { return std::make_unique<Database>(*this); }

// Also called from the constructor. Both steps share one write transaction, so a failure in the
// second undoes what the first created.
void Database::init() {
  guarded(path_, [&] {
    Connection connection(path_);
    Transaction transaction(connection, BEGIN_WRITE);
    store::ensure_schema(connection);
    store::ensure_issue_tables(connection);
    transaction.commit();
  });
}

// Every key is returned, known or not; company_details picks out the ones it needs.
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

// The pairs are written in order, so when a key occurs twice the later value stays. A failure at
// any pair leaves all the stored settings as they were.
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

std::string Database::next_number(int year) { return next_number(DocumentKind::invoice, year); }

// Finds the largest count in the kind's series for the year and formats the one after it: with
// 009/2025 and 010/2025 stored, the result is 011/2025. The number is not reserved, so two callers
// may be offered the same one; saving then refuses the second with IntegrityError.
std::string Database::next_number(DocumentKind kind, int year) {
  const std::string year_text = std::to_string(year);
  const std::string_view prefix = number_prefix(kind);
  const cpp_int largest = guarded(path_, [&] {
    Connection connection(path_);
    // One read transaction covers both queries, so lost_numbers cannot appear or vanish between
    // the check and the read.
    Transaction transaction(connection, BEGIN_READ);
    // The table has to be looked for first, because SQLite cannot prepare a statement that names a
    // missing table.
    bool lost = false;
    {
      Query exists(connection, HAS_LOST_NUMBERS);
      lost = exists.step();
    }
    Query query(connection, lost ? SELECT_NUMBERS_OF_YEAR_AND_LOST : SELECT_NUMBERS_OF_YEAR);
    query.bind(1, prefix);
    query.bind(2, std::string_view(year_text));
    const int number = query.column("number");
    // Counts are compared as whole numbers of any length: 100 beats 99, which a comparison of
    // texts would get wrong, and a very long run of digits does not overflow.
    std::optional<cpp_int> best;
    std::string text;
    while (query.step()) {
      query.text(number, text);
      // LIKE is only a rough filter. A number from which no count can be parsed for this prefix is
      // skipped.
      if (auto count = parse_series_count(text, prefix); count && (!best || *count > *best)) {
        best = std::move(count);
      }
    }
    // With no usable number the largest counts as 0, so a year's series starts at 001.
    return best.value_or(0);
  });
  return std::string(prefix) + number_after(largest, year);
}

std::int64_t Database::save_invoice(const InvoiceFields& fields,
                                    const std::vector<ItemValues>& items) {
  // The null pointers mean that no issue details are stored with the invoice.
  return insert_invoice(fields, items, nullptr, nullptr);
}

std::int64_t Database::save_invoice(const InvoiceFields& fields,
                                    const std::vector<ItemValues>& items,
                                    const IssueDetails& details, const CompanyDetails& seller) {
  return insert_invoice(fields, items, &details, &seller);
}

void Database::update_invoice(std::int64_t id, const InvoiceFields& fields,
                              const std::vector<ItemValues>& items) {
  replace_invoice(id, fields, items, nullptr, nullptr);
}

void Database::update_invoice(std::int64_t id, const InvoiceFields& fields,
                              const std::vector<ItemValues>& items, const IssueDetails& details,
                              const CompanyDetails* seller) {
  replace_invoice(id, fields, items, &details, seller);
}

// Both forms of save_invoice end here. The id is returned only after the commit, so a caller that
// receives one can rely on the invoice being stored.
std::int64_t Database::insert_invoice(const InvoiceFields& fields,
                                      const std::vector<ItemValues>& items,
                                      const IssueDetails* details, const CompanyDetails* seller) {
  return guarded(path_, [&] {
    Connection connection(path_);
    Transaction transaction(connection, BEGIN_WRITE);
    // Checked inside the write transaction, so the referenced document cannot change between this
    // check and the insert.
    check_document(fields, items, std::nullopt, store::reference_state(connection, fields.refers_to));
    SQLite::Statement insert(connection.db(), INSERT_INVOICE);
    bind_fields(insert, fields);
    insert.exec();
    // Has to be read before insert_items, since each inserted item replaces the connection's last
    // row id.
    const std::int64_t id = connection.db().getLastInsertRowid();
    insert_items(connection, id, items);
    // Belongs to the same transaction: if it fails, the header and the items are undone as well.
    if (details != nullptr) store::save_issue(connection, id, *details, seller);
    transaction.commit();
    return id;
  });
}

// Both forms of update_invoice end here. The header row is updated in place, which keeps its id,
// while the items are deleted and inserted anew and so become new rows.
void Database::replace_invoice(std::int64_t id, const InvoiceFields& fields,
                               const std::vector<ItemValues>& items, const IssueDetails* details,
                               const CompanyDetails* seller) {
  guarded(path_, [&] {
    Connection connection(path_);
    Transaction transaction(connection, BEGIN_WRITE);
    // Comes before any change and under the write lock, so what it checks still holds when the
    // update runs.
    store::check_update(connection, id, fields, items);
    SQLite::Statement update(connection.db(), UPDATE_INVOICE);
    bind_fields(update, fields);
    // Follows the fourteen parameters set by bind_fields; a field added there moves this index.
    update.bind(15, id);
    // SQLite counts a matched row as changed even when its values stay the same, so a count of
    // zero can only mean that the id was not found.
    update.exec();
    // The foreign key refuses items of a missing invoice, but an update
    // without items would otherwise succeed silently; the caller has to
    // learn that the invoice is gone either way.
    if (connection.db().getChanges() == 0) {
      throw IntegrityError("no invoice has the id " + std::to_string(id));
    }
    // The old items have to go before the new ones are inserted, or this DELETE would remove both
    // sets.
    SQLite::Statement remove(connection.db(), DELETE_ITEMS_OF_INVOICE);
    remove.bind(1, id);
    remove.exec();
    insert_items(connection, id, items);
    if (details != nullptr) store::save_issue(connection, id, *details, seller);
    transaction.commit();
  });
}

// Looks up the header first, because check_deletion needs the number and the documents that refer
// to this one. For a missing id the check is skipped and the DELETE matches nothing.
void Database::delete_invoice(std::int64_t id) {
  guarded(path_, [&] {
    Connection connection(path_);
    Transaction transaction(connection, BEGIN_WRITE);
    // The lookup shares the write transaction with the DELETE, so no other connection can add a
    // referring document in between.
    if (const std::optional<InvoiceRow> row = store::invoice_header(connection, id)) {
      check_deletion(row->number, store::referring_documents(connection, id, false));
    }
    SQLite::Statement remove(connection.db(), DELETE_INVOICE);
    remove.bind(1, id);
    remove.exec();
    transaction.commit();
  });
}

std::vector<InvoiceRow> Database::list_invoices(std::string_view search) {
  // The row type, reader and query have to be chosen together: the reader asks for its columns by
  // name.
  return list_matching<InvoiceRow, InvoiceReader>(path_, SELECT_MATCHING_INVOICES, search);
}

std::vector<InvoiceSummary> Database::list_invoice_summaries(std::string_view search) {
  return list_matching<InvoiceSummary, SummaryReader>(path_, SELECT_MATCHING_SUMMARIES, search);
}

std::pair<std::optional<InvoiceRow>, std::vector<ItemRow>> Database::invoice(std::int64_t id) {
  return guarded(path_, [&] {
    Connection connection(path_);
    // Gives the header, its reference and the items from one state of the file, even while another
    // connection is saving.
    Transaction transaction(connection, BEGIN_READ);
    auto result = read_invoice(connection, id);
    transaction.commit();
    return result;
  });
}

namespace {

// Pages read through one connection kept open, each page in a read
// transaction of its own: opening a connection parses the schema anew, which
// costs more than reading an invoice, while a transaction held for a whole
// batch would keep every writer waiting for it.
// A page touches a few pages of the file besides the tree's inner ones, and
// each of up to eight threads keeps a connection: SQLite's default cache of
// 2 MB each would hold most of what a batch ever read. 64 KB keeps the inner
// pages; a batch of 1 000 PDFs on eight threads draws as fast with it as with
// 256 KB and peaks 1 MB lower.
constexpr const char* SMALL_PAGE_CACHE = R"sql(PRAGMA cache_size = -64)sql";

// All calls on one reader use its single connection, so a page's transaction has to end before the
// next page begins.
class DatabasePageReader : public PageReader {
 public:
  // The connection is opened and its cache limited inside guarded, so a failure of either is
  // handled as in the other operations, and no half-prepared reader is left.
  explicit DatabasePageReader(const fs::path& path)
      : path_(path), connection_(guarded(path, [&] {
          auto connection = std::make_unique<Connection>(path);
          connection->db().exec(SMALL_PAGE_CACHE);
          return connection;
        })) {}

  // Returns the invoice, its items and its issue record from one snapshot, or nothing when the id
  // is missing. The return type is spelled out because the lambda returns both nullopt and a
  // PageRecord.
  std::optional<PageRecord> page(std::int64_t id) override {
    return guarded(path_, [&]() -> std::optional<PageRecord> {
      Transaction transaction(*connection_, BEGIN_READ);
      auto [row, items] = read_invoice(*connection_, id);
      // Leaves without a commit; nothing was written, and the transaction ends with its scope.
      if (!row) return std::nullopt;
      PageRecord record{std::move(*row), std::move(items), store::read_issue(*connection_, id)};
      transaction.commit();
      return record;
    });
  }

  // Uses the connection already open for the pages instead of opening another for the logo.
  std::optional<std::string> logo(std::string_view fingerprint) override {
    return guarded(path_, [&] { return store::read_logo(*connection_, fingerprint); });
  }

 private:
  fs::path path_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace

// Each call opens a new connection. The reader keeps its own copy of the path, so it may outlive
// this Database.
std::unique_ptr<PageReader> Database::page_reader() {
  return std::make_unique<DatabasePageReader>(path_);
}

bool Database::has_invoice(std::int64_t id) {
  return guarded(path_, [&] {
    Connection connection(path_);
    Query query(connection, SELECT_INVOICE_EXISTS);
    query.bind(1, id);
    // step is true when a row was found; the row's content is not read.
    return query.step();
  });
}

}  // namespace fakturi
