/*
 * Runs the invoice store against real SQLite files in temporary directories. Writes go through a
 * `Database`. Results are read back through the same object or through `Raw`, a second connection
 * that sees the tables themselves and can plant triggers or hold locks. `outcome_of` turns a
 * thrown error into a value, so a test can check which kind of failure came out and then go on to
 * check that nothing was half written. The fixture gives each of its tests a fresh file, while
 * tests about opening a file build their own directory and `Database`.
 */
#include "core/database.h"

#include "core/paths.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fakturi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;
using Table = std::vector<std::vector<std::string>>;

// A second, plain connection to the same file: for looking behind the store's
// back, arranging what the store cannot (triggers, old timestamps) and holding locks.
class Raw {
 public:
  // `sqlite3_open` creates a missing file, so a test can lay down tables here before a `Database`
  // has ever opened the path. It expects the name in UTF-8, hence `path_utf8`.
  explicit Raw(const fs::path& path) {
    if (sqlite3_open(path_utf8(path).c_str(), &db_) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
  }
  // Closing rolls back a transaction that is still open and lets go of its locks.
  ~Raw() { sqlite3_close(db_); }
  // Each object owns its handle; a copy would close the same one twice.
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  // Takes several statements separated by semicolons and runs them in order up to the first that
  // fails. No busy timeout is set on this connection, so a lock held by the store shows up at once
  // as an exception instead of a wait.
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      // SQLite allocated this text, so it is copied before `sqlite3_free` releases it.
      std::string message = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(message + " in " + sql);
    }
  }

  // Every row of the query, each value as text ("NULL" for NULL).
  Table rows(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement of `sql` is compiled, because the pointer to the remaining text is
    // not asked for.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in " + sql);
    }
    Table result;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      auto& row = result.emplace_back();
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        // Numbers are converted to text by SQLite, so an integer 1 is compared as "1". The pointer
        // is null for an SQL NULL and otherwise lasts only until the next step, so the text is
        // copied into the row straight away.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        row.emplace_back(text != nullptr ? text : "NULL");
      }
    }
    // An unfinished statement would keep its read lock, which can block the store's writes, and
    // would make `sqlite3_close` refuse to close the connection.
    sqlite3_finalize(stmt);
    return result;
  }

  // First column of the first row. No row at all gives "", the same as an empty text, while an SQL
  // NULL gives "NULL".
  std::string value(const std::string& sql) {
    const Table result = rows(sql);
    return result.empty() || result[0].empty() ? "" : result[0][0];
  }

 private:
  sqlite3* db_ = nullptr;
};

// A complete header whose amounts agree: 100.00 + 18.00 = 118.00. Only number, issue date and
// buyer vary between tests. The due date stays 2025-03-20 even where a test issues the invoice
// later, which the store accepts. The values are given by position, so their order must follow the
// members of `InvoiceFields`. Line breaks and Cyrillic are there to be carried through storage.
InvoiceFields fields(std::string number, std::string issue_date = "2025-03-05",
                     std::string customer = "Купувач ДООЕЛ") {
  return {std::move(number),
          std::move(issue_date),
          "2025-03-20",
          std::move(customer),
          "ул. Партизанска 1\nСкопје",
          "4030000000000",
          "Плаќање во рок од 15 дена.\nБлагодариме.",
          "100.00",
          "18.00",
          "118.00"};
}

// One line that adds up: 2 × 50.00 = 100.00, 18 % of it is 18.00, together 118.00, matching the
// totals of `fields`.
ItemValues item(std::string description) {
  return {std::move(description), "пар.", "2", "50.00", "18", "100.00", "18.00", "118.00"};
}

// `none` means that nothing was thrown.
enum class Kind { none, integrity, database, other };

// Default values describe success, which is what `outcome_of` returns when the operation finishes.
struct Outcome {
  Kind kind = Kind::none;
  std::string message;
};

// What an operation threw, told apart by the two kinds of store failure;
// anything else (a leaked SQLite::Exception, say) is `other`.
template <class Operation>
Outcome outcome_of(Operation&& operation) {
  // Handlers are tried in order, so the broad `std::exception` one has to stay last; placed
  // earlier it would catch whatever derives from it and report `other`.
  try {
    operation();
  } catch (const IntegrityError& e) {
    return {Kind::integrity, e.what()};
  } catch (const DatabaseError& e) {
    return {Kind::database, e.what()};
  } catch (const std::exception& e) {
    return {Kind::other, e.what()};
  }
  return {};
}

// Serves both `InvoiceRow` and `InvoiceSummary`, since it needs only an `id`. The order of the
// rows is kept, so comparing the result checks the sorting as well as the selection.
template <class Row>
std::vector<std::int64_t> ids(const std::vector<Row>& rows) {
  std::vector<std::int64_t> result;
  for (const Row& row : rows) result.push_back(row.id);
  return result;
}

// Binary mode keeps line ends as they are on disk, so two results are equal only if the files are
// equal byte for byte.
std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DatabaseTest : public ::testing::Test {
 protected:
  // The order of these three members matters: each is initialised from the one before it, and they
  // are destroyed in reverse, so the store closes its file before the directory object goes.
  TempDir dir_;
  fs::path file_ = dir_ / "fakturi.db";
  Database db_{file_};
};

// ---------------------------------------------------------------------------
// Schema and opening

TEST_F(DatabaseTest, CreatesItsTablesWithTheirColumnsInOrder) {
  Raw raw(file_);
  // `sqlite_master` read by rowid gives the order of creation here, so a new table belongs at its
  // own place in this list. The NOT LIKE drops SQLite's internal tables, such as the
  // `sqlite_sequence` that AUTOINCREMENT brings along.
  EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                     "'sqlite_%' ORDER BY rowid"),
            (Table{{"settings"},
                   {"invoices"},
                   {"invoice_items"},
                   {"payments"},
                   {"efaktura_documents"},
                   {"buyers"},
                   {"invoice_issue"},
                   {"invoice_seller"},
                   {"logos"}}));

  // The default is reported as the text of its expression: an empty-string default reads `''` with
  // its quotes, whereas a column without one reads NULL. `pk` is the column's place in the primary
  // key counted from 1, or 0 outside it. `notnull` is quoted because it is also an SQL keyword.
  const auto columns = [&](const std::string& table) {
    return raw.rows("SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" +
                    table + "')");
  };
  EXPECT_EQ(columns("settings"), (Table{
                                     {"0", "key", "TEXT", "0", "NULL", "1"},
                                     {"1", "value", "TEXT", "1", "''", "0"},
                                 }));
  // Amounts are TEXT so that they come back as written; a column with numeric affinity would turn
  // "100.00" into 100. The defaults of `due_date`, `kind` and the reason columns let a row be
  // inserted without naming them, which the raw INSERT of the lock test depends on.
  EXPECT_EQ(columns("invoices"), (Table{
                                     {"0", "id", "INTEGER", "0", "NULL", "1"},
                                     {"1", "number", "TEXT", "1", "NULL", "0"},
                                     {"2", "issue_date", "TEXT", "1", "NULL", "0"},
                                     {"3", "due_date", "TEXT", "1", "''", "0"},
                                     {"4", "customer_name", "TEXT", "1", "NULL", "0"},
                                     {"5", "customer_address", "TEXT", "1", "''", "0"},
                                     {"6", "customer_tax_no", "TEXT", "1", "''", "0"},
                                     {"7", "note", "TEXT", "1", "''", "0"},
                                     {"8", "subtotal", "TEXT", "1", "NULL", "0"},
                                     {"9", "vat_total", "TEXT", "1", "NULL", "0"},
                                     {"10", "grand_total", "TEXT", "1", "NULL", "0"},
                                     {"11", "created_at", "TEXT", "1", "CURRENT_TIMESTAMP", "0"},
                                     {"12", "kind", "TEXT", "1", "'invoice'", "0"},
                                     {"13", "refers_to", "INTEGER", "0", "NULL", "0"},
                                     {"14", "reason_code", "TEXT", "1", "''", "0"},
                                     {"15", "reason", "TEXT", "1", "''", "0"},
                                 }));
  EXPECT_EQ(columns("invoice_items"), (Table{
                                          {"0", "id", "INTEGER", "0", "NULL", "1"},
                                          {"1", "invoice_id", "INTEGER", "1", "NULL", "0"},
                                          {"2", "position", "INTEGER", "1", "NULL", "0"},
                                          {"3", "description", "TEXT", "1", "NULL", "0"},
                                          {"4", "unit", "TEXT", "1", "'пар.'", "0"},
                                          {"5", "quantity", "TEXT", "1", "NULL", "0"},
                                          {"6", "price", "TEXT", "1", "NULL", "0"},
                                          {"7", "vat_rate", "TEXT", "1", "NULL", "0"},
                                          {"8", "base", "TEXT", "1", "NULL", "0"},
                                          {"9", "vat_amount", "TEXT", "1", "NULL", "0"},
                                          {"10", "total", "TEXT", "1", "NULL", "0"},
                                      }));
  EXPECT_EQ(columns("payments"), (Table{
                                     {"0", "id", "INTEGER", "0", "NULL", "1"},
                                     {"1", "invoice_id", "INTEGER", "1", "NULL", "0"},
                                     {"2", "paid_on", "TEXT", "1", "NULL", "0"},
                                     {"3", "amount", "TEXT", "1", "NULL", "0"},
                                     {"4", "note", "TEXT", "1", "''", "0"},
                                     {"5", "payment_type", "TEXT", "1", "''", "0"},
                                 }));

  // This reads only the declared rule. That the items really disappear with their invoice is
  // checked in `DeletingAnInvoiceDeletesItsItemsOnly`.
  for (const char* table : {"invoice_items", "payments", "invoice_issue", "invoice_seller"}) {
    EXPECT_EQ(raw.rows(std::string("SELECT \"table\", \"from\", \"to\", on_delete FROM "
                                   "pragma_foreign_key_list('") +
                       table + "')"),
              (Table{{"invoices", "invoice_id", "id", "CASCADE"}}))
        << table;
  }
  // The indexes of the keys and of the unique number, those the reports of a
  // period read by, the one that finds an invoice's payments and the one
  // that finds the notes of an invoice.
  EXPECT_EQ(raw.rows("SELECT m.name, i.origin, c.name FROM sqlite_master m, "
                     "pragma_index_list(m.name) i, pragma_index_info(i.name) c "
                     "WHERE m.type = 'table' ORDER BY m.rowid"),
            (Table{{"settings", "pk", "key"},
                   {"invoices", "c", "refers_to"},
                   {"invoices", "c", "issue_date"},
                   {"invoices", "u", "number"},
                   {"invoice_items", "c", "invoice_id"},
                   {"invoice_items", "c", "position"},
                   {"invoice_items", "c", "vat_rate"},
                   {"invoice_items", "c", "base"},
                   {"invoice_items", "c", "vat_amount"},
                   {"payments", "c", "invoice_id"},
                   {"efaktura_documents", "c", "euid"},
                   {"buyers", "pk", "key"},
                   {"logos", "pk", "fingerprint"}}));
  // An invoice the tax authority holds keeps its answer: no cascade.
  EXPECT_EQ(raw.rows("SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('efaktura_documents')"),
            (Table{{"invoices", "invoice_id", "id", "NO ACTION"}}));
  for (const char* table : {"invoices", "invoice_items", "payments"}) {
    EXPECT_NE(raw.value(std::string("SELECT sql FROM sqlite_master WHERE name = '") + table + "'")
                  .find("AUTOINCREMENT"),
              std::string::npos)
        << table;
  }
}

// A `settings` table of another shape stands for a file that already has content. Opening must add
// the tables that are lacking without altering the one it finds, neither its definition nor its
// rows.
TEST(DatabaseOpen, LeavesExistingTablesAsTheyAre) {
  TempDir dir;
  const fs::path file = dir / "fakturi.db";
  {
    // The block closes the raw connection before the store opens the file.
    Raw raw(file);
    raw.exec(
        "CREATE TABLE settings (key TEXT, value TEXT, extra INTEGER);"
        "INSERT INTO settings VALUES ('company_name', NULL, 7);");
  }
  // Opened twice on purpose: the first opening creates the missing tables, the second finds them
  // all present. Neither may touch `settings`.
  Database db(file);
  Database again(file);

  Raw raw(file);
  // SQLite keeps the CREATE statement as it was typed, so equal text shows that the table was
  // neither altered nor built anew.
  EXPECT_EQ(raw.value("SELECT sql FROM sqlite_master WHERE name = 'settings'"),
            "CREATE TABLE settings (key TEXT, value TEXT, extra INTEGER)");
  EXPECT_EQ(raw.rows("SELECT * FROM settings"), (Table{{"company_name", "NULL", "7"}}));
  EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name IN ('invoices', "
                      "'invoice_items')"),
            "2");
}

TEST(DatabaseOpen, CreatesAMissingFileAndTakesAnEmptyOne) {
  TempDir dir;
  const fs::path missing = dir / "new.db";
  const fs::path empty = dir / "empty.db";
  // Opening for output creates the file and closing it at once leaves it at zero bytes, which
  // SQLite accepts as a database without tables.
  std::ofstream(empty).close();
  ASSERT_EQ(fs::file_size(empty), 0u);

  for (const fs::path& file : {missing, empty}) {
    Database db(file);
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    // Saving works only if the tables were created, so this checks the schema as well as the file.
    db.save_invoice(fields("001/2025"), {item("Услуга")});
    EXPECT_EQ(db.list_invoices().size(), 1u) << file;
  }
}

// Two ways in which opening fails: the parent directory does not exist, and the path is itself a
// directory.
TEST(DatabaseOpen, RefusesAPlaceWhereNoFileCanBeOpened) {
  TempDir dir;
  fs::create_directory(dir / "folder.db");
  for (const fs::path& file : {dir / "missing" / "fakturi.db", dir / "folder.db"}) {
    const Outcome outcome = outcome_of([&] { Database db(file); });
    EXPECT_EQ(outcome.kind, Kind::database) << file;
    EXPECT_NE(outcome.message.find("unable to open database file"), std::string::npos)
        << outcome.message;
    // The message has to name the path beside SQLite's own reason.
    EXPECT_NE(outcome.message.find(file.string()), std::string::npos) << outcome.message;
  }
  // A failed opening must not create the missing parent directory either.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(DatabaseOpen, RefusesAFileThatIsNotADatabaseAndLeavesItUntouched) {
  TempDir dir;
  const fs::path file = dir / "fakturi.db";
  std::string content;
  // A hundred lines of at least 33 bytes each go far beyond the 100-byte header of a database
  // file, so SQLite has a full header to read and rejects it by its content.
  for (int i = 0; i < 100; ++i) content += "Фактура " + std::to_string(i) + ": not a database\n";
  std::ofstream(file, std::ios::binary) << content;

  const Outcome outcome = outcome_of([&] { Database db(file); });
  EXPECT_EQ(outcome.kind, Kind::database);
  EXPECT_NE(outcome.message.find("file is not a database"), std::string::npos) << outcome.message;
  // Rejecting the file must not write to it, so its bytes are compared with what went in.
  EXPECT_EQ(bytes_of(file), content);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "no journal or other file is left behind";
}

TEST_F(DatabaseTest, NewFileHasNoSettingsNoInvoicesAndSuggestsTheFirstNumber) {
  // Called without a year, `next_number` is expected to take the current one in local time.
  // `tm_year` counts from 1900, so a value of 125 gives "001/2025".
  const std::time_t now = std::time(nullptr);
  const std::tm local = *std::localtime(&now);

  EXPECT_TRUE(db_.settings().empty());
  EXPECT_TRUE(db_.list_invoices().empty());
  EXPECT_EQ(db_.next_number(), "001/" + std::to_string(local.tm_year + 1900));
}

// ---------------------------------------------------------------------------
// Numbering

TEST(ParseWholeNumber, ReadsTheCountBeforeTheFirstSlash) {
  // The count is kept as text so that values beyond 64 bits can be listed too; `nullopt` marks a
  // text that has no readable count.
  struct Case {
    std::string text;
    std::optional<std::string> count;
  };
  // The part before the first slash is trimmed and may hold one sign, then decimal digits with
  // single underscores between them. " 007 /2025" is cut to " 007 ", trimmed to "007" and read as
  // 7. "1_0_0" gives 100, but "1__000", "_1" and "1_" fail because an underscore needs a digit on
  // both sides. Anything left over, as in "12a" or "5 5", makes the whole text unreadable rather
  // than giving 12 or 5.
  const Case cases[] = {
      {"12", "12"},
      {"012", "12"},  // not octal
      {"010", "10"},
      {"000", "0"},
      {"-0", "0"},
      {"  12  ", "12"},
      {"\t12\r\n", "12"},
      {"+7", "7"},
      {"-5", "-5"},
      {"1_000", "1000"},
      {"1_0_0", "100"},
      {"5/12/2025", "5"},
      {" 007 /2025", "7"},
      {"99999999999999999999999", "99999999999999999999999"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"/2025", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"--5", std::nullopt},
      {"- 5", std::nullopt},
      {"5 5", std::nullopt},
      {"A-12", std::nullopt},
      {"12a", std::nullopt},
      {"0x1F", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"1__000", std::nullopt},
      {"_1", std::nullopt},
      {"1_", std::nullopt},
      {"+_1", std::nullopt},
  };
  for (const Case& c : cases) {
    // Comparing through `str()` also covers the 23-digit case, which no built-in integer type is
    // guaranteed to hold.
    const auto count = parse_whole_number(c.text);
    EXPECT_EQ(count ? std::optional<std::string>(count->str()) : std::nullopt, c.count)
        << '"' << c.text << '"';
  }
}

TEST(NextNumber, SuggestsOneMoreThanTheLargestCountOfTheYear) {
  struct Case {
    std::vector<std::string> stored;
    std::string suggestion;
  };
  // Only numbers ending in exactly "/2025" take part, and those without a readable count are
  // passed over. Of "9/2025", "12/2025x", "20/12025" and "30/2025/1" just the first qualifies, so
  // 010 follows. "5/12/2025" does end that way and counts as 5, giving 006. The result is padded
  // with zeros to three characters, the minus sign included: -5 + 1 = -4 becomes "-04", while 999
  // + 1 grows to "1000".
  const Case cases[] = {
      {{}, "001/2025"},
      {{"001/2025", "002/2025", "010/2025"}, "011/2025"},  // the gaps stay
      {{"7/2024", "100/2024", "50/2026"}, "001/2025"},
      {{"9/2025", "12/2025x", "20/12025", "30/2025/1"}, "010/2025"},
      {{"998/2025", "999/2025"}, "1000/2025"},
      {{"A-12/2025", "/2025", "1.5/2025", "3/2025"}, "004/2025"},
      {{"012/2025"}, "013/2025"},
      {{" 12 /2025"}, "013/2025"},
      {{"1_000/2025"}, "1001/2025"},
      {{"5/12/2025"}, "006/2025"},
      {{"+7/2025", "-9/2025"}, "008/2025"},
      {{"-5/2025"}, "-04/2025"},
      {{"-1/2025"}, "000/2025"},
      {{"-200/2025"}, "-199/2025"},
      {{"99999999999999999999999/2025", "5/2025"}, "100000000000000000000000/2025"},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty store, since numbers left from the case before could raise
    // the largest count.
    TempDir dir;
    Database db(dir / "fakturi.db");
    for (const std::string& number : c.stored)
      db.save_invoice(fields(number), std::vector<ItemValues>{});
    EXPECT_EQ(db.next_number(2025), c.suggestion) << ::testing::PrintToString(c.stored);
  }
}

// The suggestion comes from the invoices now stored, not from a counter that only grows: with 002
// deleted the largest count is 1 again. Row ids behave the opposite way, as
// `IdsOfDeletedInvoicesAndItemsAreNeverGivenAgain` shows.
TEST_F(DatabaseTest, SuggestsTheNumberOfADeletedLastInvoiceAgain) {
  db_.save_invoice(fields("001/2025"), std::vector<ItemValues>{});
  const std::int64_t last = db_.save_invoice(fields("002/2025"), std::vector<ItemValues>{});
  EXPECT_EQ(db_.next_number(2025), "003/2025");
  db_.delete_invoice(last);
  EXPECT_EQ(db_.next_number(2025), "002/2025");
}

// ---------------------------------------------------------------------------
// Storing invoices

TEST_F(DatabaseTest, SavesAnInvoiceAndReadsItBackWithItsItemsByPosition) {
  const InvoiceFields header = fields("007/2025");
  // Different units, rates and a fractional quantity (1.5 × 2000.00 = 3000.00), then a line with
  // empty texts and zero amounts, which is to be stored like the others and not skipped.
  const std::vector<ItemValues> items = {
      {"Консултации", "час", "1.5", "2000.00", "18", "3000.00", "540.00", "3540.00"},
      {"Hosting", "мес.", "12", "10.50", "5", "126.00", "6.30", "132.30"},
      {"", "", "1", "0.00", "0", "0.00", "0.00", "0.00"},
  };
  const std::int64_t id = db_.save_invoice(header, items);

  // `invoice` returns a pair: the header, which is optional, and the items in order of position.
  const auto [row, item_rows] = db_.invoice(id);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->id, id);
  const std::vector<std::string> read_header = {
      row->number,           row->issue_date,      row->due_date, row->customer_name,
      row->customer_address, row->customer_tax_no, row->note,     row->subtotal,
      row->vat_total,        row->grand_total};
  EXPECT_EQ(read_header, (std::vector<std::string>{
                             header.number, header.issue_date, header.due_date,
                             header.customer_name, header.customer_address, header.customer_tax_no,
                             header.note, header.subtotal, header.vat_total, header.grand_total}));
  // Length alone would accept any 19 characters, so the next check has SQLite parse the text with
  // `datetime()` and return it unchanged; for an unreadable time the comparison would yield NULL
  // instead of 1.
  EXPECT_EQ(row->created_at.size(), 19u) << row->created_at;  // YYYY-MM-DD HH:MM:SS
  EXPECT_EQ(
      Raw(file_).value("SELECT datetime('" + row->created_at + "') = '" + row->created_at + "'"),
      "1");

  ASSERT_EQ(item_rows.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ItemRow& r = item_rows[i];
    EXPECT_EQ(r.invoice_id, id);
    // Positions are counted from 1, the vector from 0.
    EXPECT_EQ(r.position, static_cast<std::int64_t>(i + 1));
    // The stored row is put back into the input type so that all eight values are compared at
    // once, with the store's own id, invoice and position left out.
    EXPECT_EQ((ItemValues{r.description, r.unit, r.quantity, r.price, r.vat_rate, r.base,
                          r.vat_amount, r.total}),
              items[i]);
  }
  EXPECT_EQ(db_.list_invoices()[0].note, header.note);
}

TEST_F(DatabaseTest, DuplicateNumberStoresNeitherHeaderNorItems) {
  const std::int64_t first = db_.save_invoice(fields("001/2025"), {item("Прва")});
  // Date and items differ from the first invoice, so the number alone is what clashes.
  const Outcome outcome = outcome_of([&] {
    db_.save_invoice(fields("001/2025", "2025-04-01"), {item("Втора"), item("Трета")});
  });
  EXPECT_EQ(outcome.kind, Kind::integrity);
  EXPECT_NE(outcome.message.find("UNIQUE constraint failed: invoices.number"), std::string::npos)
      << outcome.message;

  EXPECT_EQ(ids(db_.list_invoices()), std::vector<std::int64_t>{first});
  // Read from the table directly: items left behind by the refused save would belong to no listed
  // invoice and stay invisible through the store.
  EXPECT_EQ(Raw(file_).rows("SELECT invoice_id, description FROM invoice_items"),
            (Table{{std::to_string(first), "Прва"}}));

  // The exact text is unique, not its reading.
  for (const char* other : {"1/2025", "001/2025 ", "a", "A"}) {
    EXPECT_EQ(outcome_of([&] { db_.save_invoice(fields(other), std::vector<ItemValues>{}); }).kind,
              Kind::none)
        << other;
  }
}

TEST_F(DatabaseTest, AFailureAfterPartOfAWriteUndoesAllOfIt) {
  struct Case {
    const char* what;
    std::string setup;
    Kind kind;
  };
  // The first trigger lets "ok" in and stops at "refused", when part of the write is already done.
  // ABORT undoes just the failing statement, so the earlier ones are gone only if the store rolls
  // back its transaction. It counts as a constraint failure, hence `integrity`. The second trigger
  // refers to a dropped table, so inserting an item fails as an ordinary SQL error, hence
  // `database`.
  const Case cases[] = {
      {"a trigger refuses the second item",
       "CREATE TRIGGER refuse BEFORE INSERT ON invoice_items WHEN NEW.description = 'refused' "
       "BEGIN SELECT RAISE(ABORT, 'item refused'); END;",
       Kind::integrity},
      {"a trigger on the items names a table that is gone",
       "CREATE TABLE gone (x); CREATE TRIGGER refuse BEFORE INSERT ON invoice_items "
       "BEGIN INSERT INTO gone VALUES (1); END; DROP TABLE gone;",
       Kind::database},
  };
  const std::int64_t kept = db_.save_invoice(fields("001/2025"), {item("Стара")});
  const auto before = db_.invoice(kept);

  for (const Case& c : cases) {
    Raw raw(file_);
    raw.exec(c.setup);
    EXPECT_EQ(outcome_of([&] {
                db_.save_invoice(fields("002/2025"), {item("ok"), item("refused")});
              }).kind,
              c.kind)
        << c.what;
    // An update has more to undo than a save: the new number 003/2025 must be taken back and the
    // old item must still be there.
    EXPECT_EQ(outcome_of([&] {
                db_.update_invoice(kept, fields("003/2025"), {item("ok"), item("refused")});
              }).kind,
              c.kind)
        << c.what;
    // Both cases use the same trigger name, so it has to be free again. This write would also
    // throw if the failed operations had left the store's transaction open, because that would
    // still hold the write lock.
    raw.exec("DROP TRIGGER refuse");

    EXPECT_EQ(ids(db_.list_invoices()), std::vector<std::int64_t>{kept}) << c.what;
    const auto after = db_.invoice(kept);
    EXPECT_EQ(after.first->number, before.first->number) << c.what;
    ASSERT_EQ(after.second.size(), 1u) << c.what;
    // Replaced items get new ids, so an unchanged id shows that the old row was restored and not
    // written again.
    EXPECT_EQ(after.second[0].id, before.second[0].id) << c.what;
    // Counts the whole table, so items without an invoice would be noticed too.
    EXPECT_EQ(raw.value("SELECT count(*) FROM invoice_items"), "1") << c.what;
  }
}

TEST_F(DatabaseTest, IdsOfDeletedInvoicesAndItemsAreNeverGivenAgain) {
  db_.save_invoice(fields("001/2025"), {item("a")});
  const std::int64_t last = db_.save_invoice(fields("002/2025"), {item("b"), item("c")});
  const std::int64_t last_item = db_.invoice(last).second.back().id;
  db_.delete_invoice(last);

  // The number may be used again while the id may not. By SQLite's plain rule, one more than the
  // largest id present, the ids 1 and 2 with 2 deleted would give 2 once more.
  const std::int64_t next = db_.save_invoice(fields("002/2025"), {item("d")});
  EXPECT_GT(next, last);
  EXPECT_GT(db_.invoice(next).second.at(0).id, last_item);
}

TEST_F(DatabaseTest, DeletingAnInvoiceDeletesItsItemsOnly) {
  const std::int64_t gone = db_.save_invoice(fields("001/2025"), {item("a"), item("b")});
  const std::int64_t kept = db_.save_invoice(fields("002/2025"), {item("c")});
  db_.delete_invoice(gone);
  db_.delete_invoice(gone);  // a missing id is no failure
  db_.delete_invoice(12345);

  // Looking up a missing invoice is no error: the header is empty and so is the list of items.
  const auto [row, items] = db_.invoice(gone);
  EXPECT_FALSE(row.has_value());
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(Raw(file_).rows("SELECT invoice_id, description FROM invoice_items"),
            (Table{{std::to_string(kept), "c"}}));
}

TEST_F(DatabaseTest, UpdateReplacesHeaderAndItemsAndKeepsIdAndCreationTime) {
  const std::int64_t id = db_.save_invoice(fields("001/2025"), {item("a"), item("b")});
  const std::int64_t other = db_.save_invoice(fields("002/2025"), {item("z")});
  Raw raw(file_);
  // Creation times have a resolution of one second, so a time renewed by the update could equal
  // the original one. An old date makes the difference visible.
  raw.exec("UPDATE invoices SET created_at = '2001-02-03 04:05:06'");
  // Every item written by the update must have an id above this one, which shows that the old rows
  // were replaced and not edited in place.
  const std::int64_t old_item_max = std::stoll(raw.value("SELECT max(id) FROM invoice_items"));

  InvoiceFields changed = fields("010/2025", "2025-06-30", "Нов купувач");
  // An empty text has to overwrite the old note, not be taken as "leave unchanged".
  changed.note = "";
  changed.grand_total = "236.00";
  db_.update_invoice(id, changed, {item("x"), item("y"), item("w")});

  const auto [row, items] = db_.invoice(id);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->id, id);
  EXPECT_EQ(row->created_at, "2001-02-03 04:05:06");
  EXPECT_EQ(row->number, "010/2025");
  EXPECT_EQ(row->issue_date, "2025-06-30");
  EXPECT_EQ(row->customer_name, "Нов купувач");
  EXPECT_EQ(row->note, "");
  EXPECT_EQ(row->grand_total, "236.00");
  ASSERT_EQ(items.size(), 3u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].position, static_cast<std::int64_t>(i + 1));
    EXPECT_GT(items[i].id, old_item_max);
    EXPECT_EQ(items[i].description, (std::array<const char*, 3>{"x", "y", "w"}[i]));
  }
  // Only the items of the updated invoice may be replaced; those of the other one stay.
  EXPECT_EQ(raw.value("SELECT group_concat(description) FROM invoice_items WHERE invoice_id = " +
                      std::to_string(other)),
            "z");

  // Keeping the invoice's own number is no violation.
  db_.update_invoice(id, changed, std::vector<ItemValues>{});
  // An empty list removes the three items and leaves the invoice without any.
  EXPECT_TRUE(db_.invoice(id).second.empty());
}

TEST_F(DatabaseTest, RenumberingToAnotherInvoicesNumberChangesNothing) {
  const std::int64_t id = db_.save_invoice(fields("001/2025"), {item("a")});
  db_.save_invoice(fields("002/2025"), {item("b")});
  const auto before = db_.invoice(id);

  // The clash comes from the header, but the test also passes new items: neither they nor the new
  // number may stay, and the old item must keep its id.
  const Outcome outcome = outcome_of([&] {
    db_.update_invoice(id, fields("002/2025"), {item("x"), item("y")});
  });
  EXPECT_EQ(outcome.kind, Kind::integrity) << outcome.message;

  const auto after = db_.invoice(id);
  EXPECT_EQ(after.first->number, "001/2025");
  ASSERT_EQ(after.second.size(), 1u);
  EXPECT_EQ(after.second[0].id, before.second[0].id);
  EXPECT_EQ(after.second[0].description, "a");
}

TEST_F(DatabaseTest, UpdatingAMissingInvoiceIsAnIntegrityViolation) {
  const std::int64_t kept = db_.save_invoice(fields("001/2025"), {item("a")});
  const std::int64_t gone = db_.save_invoice(fields("002/2025"), {item("b")});
  db_.delete_invoice(gone);

  // Without items nothing would refuse the update; it must still be reported.
  for (const auto& items : {std::vector<ItemValues>{item("x")}, std::vector<ItemValues>{}}) {
    EXPECT_EQ(outcome_of([&] { db_.update_invoice(gone, fields("003/2025"), items); }).kind,
              Kind::integrity)
        << items.size() << " items";
  }
  // The failed updates must neither bring the deleted invoice back nor leave items for it.
  EXPECT_EQ(ids(db_.list_invoices()), std::vector<std::int64_t>{kept});
  EXPECT_EQ(Raw(file_).value("SELECT count(*) FROM invoice_items"), "1");
}

// ---------------------------------------------------------------------------
// Listing

TEST_F(DatabaseTest, ListsInvoicesWhoseNumberOrBuyerMatchesUnderLike) {
  const std::int64_t i1 =
      db_.save_invoice(fields("001/2025", "2025-01-10", "Alfa DOO"), std::vector<ItemValues>{});
  const std::int64_t i2 =
      db_.save_invoice(fields("002/2025", "2025-02-01", "Бета ДООЕЛ"), std::vector<ItemValues>{});
  const std::int64_t i3 =
      db_.save_invoice(fields("A_7/2025", "2025-02-01", "Гама"), std::vector<ItemValues>{});
  const std::int64_t i4 = db_.save_invoice(fields("", "2024-12-31", ""), std::vector<ItemValues>{});
  const std::int64_t i5 =
      db_.save_invoice(fields("100%", "2025-01-10", "omega"), std::vector<ItemValues>{});
  using Ids = std::vector<std::int64_t>;
  // Latest issue date first, and the higher id first on equal dates: i3 and i2 (2025-02-01), i5
  // and i1 (2025-01-10), then i4 (2024-12-31).
  const Ids all = {i3, i2, i5, i1, i4};

  struct Case {
    std::string search;
    Ids found;
  };
  // The search text is looked for anywhere in the number or the buyer, and `%` and `_` in it keep
  // their LIKE meaning. "0_/" needs a 0, one character and a slash, which "001/2025" has in "01/"
  // and "002/2025" in "02/". "_" needs at least one character, so i4, with both texts empty, is
  // left out. LIKE ignores case for ASCII letters only: "alfa" finds "Alfa DOO", "бета" does not
  // find "Бета". Quotes and SQL words are just characters to find.
  const Case cases[] = {
      {"", all},
      {"%", all},
      {"_", {i3, i2, i5, i1}},  // every invoice with a number or buyer name
      {"alfa", {i1}},
      {"ALFA", {i1}},
      {"doo", {i1}},  // Latin letters only: ДОО is Cyrillic
      {"Бета", {i2}},
      {"бета", {}},
      {"БЕТА", {}},
      {"/2025", {i3, i2, i1}},
      {"0_/", {i2, i1}},
      {"0%/", {i2, i1}},
      {"a_7", {i3}},
      {" 001", {}},  // not trimmed
      {"001 ", {}},
      {"'; DROP TABLE invoices; --", {}},
      {"' OR '1'='1", {}},
  };
  for (const Case& c : cases) {
    // Both lists must find the same invoices in the same order, so each case is run through the
    // two of them.
    EXPECT_EQ(ids(db_.list_invoices(c.search)), c.found) << '"' << c.search << '"';
    EXPECT_EQ(ids(db_.list_invoice_summaries(c.search)), c.found) << '"' << c.search << '"';
  }
  // A default `string_view` has a null data pointer. Handed on as SQL NULL it would match nothing
  // under LIKE, but it has to work like an empty search and find everything.
  EXPECT_EQ(ids(db_.list_invoices(std::string_view())), all);
  EXPECT_EQ(db_.list_invoices("Гама").at(0).customer_address, "ул. Партизанска 1\nСкопје");

  // A summary carries exactly the listed texts of its invoice.
  const InvoiceRow whole = db_.list_invoices("Бета").at(0);
  const InvoiceSummary summary = db_.list_invoice_summaries("Бета").at(0);
  EXPECT_EQ((std::vector<std::string>{summary.number, summary.issue_date, summary.customer_name,
                                      summary.subtotal, summary.vat_total, summary.grand_total}),
            (std::vector<std::string>{whole.number, whole.issue_date, whole.customer_name,
                                      whole.subtotal, whole.vat_total, whole.grand_total}));
}

TEST_F(DatabaseTest, ListsInTheOrderOfSQLitesOrderByIssueDateThenId) {
  // Dates as stored texts, including ones no form would write, to show that
  // the comparison is SQLite's byte order: same dates, other lengths, bytes
  // above 0x7f, a zero byte, texts that agree in their first 16 bytes.
  using namespace std::string_literals;
  // The `s` suffix keeps the zero bytes, which a plain literal would lose when turned into a
  // string.
  const std::string dates[] = {"2025-03-05",
                               "2024-12-31",
                               "2025-03-05",
                               "2025-12-01",
                               "",
                               "2025-3-5",
                               "2025-03-05 ",
                               "Датум",
                               "datum",
                               "Datum",
                               "2025-03-05",
                               "2025-03-04",
                               "ДАТУМ",
                               "2025-12-01",
                               "",
                               "2025-03-05\n",
                               "2025-03-05\0"s,
                               "2025-03-05\0\0"s,
                               "2025-03-05 10:00:01",
                               "2025-03-05 10:00:00",
                               "2025-03-05 10:00:00",
                               "2025-03-05 10:00",
                               "2025-03-05 10:00:00.5",
                               "2025-03-05"};
  // Invoices are numbered from 1 in a new file, so ids follow the places in `dates`. Deleting the
  // third leaves a gap among the equal "2025-03-05" dates.
  int n = 0;
  for (const std::string& date : dates)
    db_.save_invoice(fields(std::to_string(++n), date), std::vector<ItemValues>{});
  db_.delete_invoice(3);

  std::vector<std::int64_t> expected;
  // The expected order is taken from SQLite itself instead of being written by hand, so both lists
  // are measured against its own ORDER BY.
  for (const auto& row :
       Raw(file_).rows("SELECT id FROM invoices ORDER BY issue_date DESC, id DESC")) {
    expected.push_back(std::stoll(row[0]));
  }
  // 24 dates less the deleted one make 23. This also keeps an empty query result from being
  // compared with an equally empty list.
  ASSERT_EQ(expected.size(), std::size(dates) - 1);
  EXPECT_EQ(ids(db_.list_invoices()), expected);
  EXPECT_EQ(ids(db_.list_invoice_summaries()), expected);
  // The eighteenth date ends in two zero bytes; comparing it at full length shows that it was not
  // cut at the first.
  EXPECT_EQ(db_.invoice(18).first->issue_date, "2025-03-05\0\0"s) << "zero bytes are kept";
}

// ---------------------------------------------------------------------------
// Settings

TEST_F(DatabaseTest, SettingsAreInsertedOrReplacedInTheirOrder) {
  db_.save_settings({{"company_name", "Товел ДООЕЛ"}, {"company_contact", "070 123 456"}});
  // One call may name a key twice; the pairs are applied in order, so "Нова" wins over "Стара". An
  // empty value is stored as such and does not remove the key.
  db_.save_settings({{"company_name", "Стара"}, {"company_contact", ""}, {"company_name", "Нова"}});
  EXPECT_EQ(db_.settings(), (std::map<std::string, std::string>{{"company_contact", ""},
                                                                {"company_name", "Нова"}}));
  db_.save_settings({{"company_tax_no", "4030"}});
  // Saving a new key leaves the others in place: contact, name and tax number make three.
  EXPECT_EQ(db_.settings().size(), 3u);
}

// ---------------------------------------------------------------------------
// Locks held by another connection

TEST_F(DatabaseTest, WaitsForALockThatIsReleasedWithinTheTimeout) {
  // Carries an empty text once the lock is held, or the error text if the thread fails before
  // that.
  std::promise<std::string> locked;
  auto lock_taken = locked.get_future();
  std::thread holder([&] {
    // An exception leaving a thread function ends the whole program, so it is caught and handed
    // over as text.
    try {
      Raw other(file_);
      // An exclusive transaction keeps every other connection from writing until it ends.
      other.exec("BEGIN EXCLUSIVE");
      other.exec(
          "INSERT INTO invoices (number, issue_date, customer_name, subtotal, vat_total, "
          "grand_total) VALUES ('other/2025', '2025-01-01', 'Друг', '0', '0', '0')");
      // Set only after the lock is taken, so the store's save below starts while the file is still
      // locked.
      locked.set_value("");
      std::this_thread::sleep_for(1s);
      other.exec("COMMIT");
    } catch (const std::exception& e) {
      locked.set_value(e.what());
    }
  });
  ASSERT_EQ(lock_taken.get(), "");

  // The clock starts somewhat after the holder began its one-second sleep, so the bound below is
  // 800 ms and not the full second.
  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome =
      outcome_of([&] { db_.save_invoice(fields("mine/2025"), std::vector<ItemValues>{}); });
  const auto waited = std::chrono::steady_clock::now() - start;
  // The thread uses `file_` and `locked` by reference and has to end before they go.
  holder.join();

  EXPECT_EQ(outcome.kind, Kind::none) << outcome.message;
  EXPECT_GE(waited, 800ms);
  // Both writes are there: the holder's committed row and the one that waited for it.
  EXPECT_EQ(db_.list_invoices().size(), 2u);
}

TEST_F(DatabaseTest, FailsWithDatabaseErrorWhenALockOutlastsTheTimeout) {
  const std::int64_t paid = db_.save_invoice(fields("001/2025"), {item("a")});
  struct Case {
    const char* what;
    std::function<void()> write;
  };
  // A save and a payment are different write operations, and both have to report a lasting lock in
  // the same way.
  const Case cases[] = {
      {"a save", [&] { db_.save_invoice(fields("002/2025"), {item("b")}); }},
      {"a payment", [&] { db_.add_payment(paid, "2025-03-10", "100.00", ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The lock is held by this same thread, so it cannot be released while the store waits and the
    // timeout has to run out.
    Raw other(file_);
    other.exec("BEGIN EXCLUSIVE");
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = outcome_of(c.write);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Released before the checks, because the next case takes the lock again and the reads after
    // the loop need the file free.
    other.exec("ROLLBACK");

    EXPECT_EQ(outcome.kind, Kind::database);
    // In Macedonian, not SQLite's "database is locked": the user is to try again.
    EXPECT_TRUE(
        outcome.message.starts_with("Друга копија на програмата токму запишува во базата. "
                                    "Почекајте малку и обидете се повторно"))
        << outcome.message;
    // The store must really have waited rather than given up at once; 500 ms are allowed for
    // imprecise timing.
    EXPECT_GE(waited, std::chrono::milliseconds(BUSY_TIMEOUT_MS) - 500ms);
  }
  // Neither write may have been stored late or in part: only the invoice saved before the locks
  // remains, with no payment.
  EXPECT_EQ(db_.list_invoices().size(), 1u);
  EXPECT_TRUE(db_.payments(paid).empty());
}

}  // namespace
}  // namespace fakturi
