// The store's check that a file holds the program's tables, as a backup is
// checked before a restore: what it refuses, what it lets pass, and that a
// refused file is left exactly as it was.
#include "core/document_rules.h"
#include "core/items.h"
#include "core/database.h"
#include "core/paths.h"
#include "core/store.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

namespace fs = std::filesystem;

void run(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_utf8(file).c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "") << "\n" << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program's three tables with one of them replaced by `table`.
std::string tables_with(const std::string& name, const std::string& table) {
  const std::vector<std::pair<std::string, std::string>> tables = {
      {"settings", "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '')"},
      {"invoices",
       "CREATE TABLE invoices (id INTEGER PRIMARY KEY AUTOINCREMENT, number TEXT NOT NULL "
       "UNIQUE, issue_date TEXT NOT NULL, due_date TEXT NOT NULL DEFAULT '', customer_name TEXT "
       "NOT NULL, customer_address TEXT NOT NULL DEFAULT '', customer_tax_no TEXT NOT NULL "
       "DEFAULT '', note TEXT NOT NULL DEFAULT '', subtotal TEXT NOT NULL, vat_total TEXT NOT "
       "NULL, grand_total TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)"},
      {"invoice_items",
       "CREATE TABLE invoice_items (id INTEGER PRIMARY KEY AUTOINCREMENT, invoice_id INTEGER NOT "
       "NULL REFERENCES invoices(id) ON DELETE CASCADE, position INTEGER NOT NULL, description "
       "TEXT NOT NULL, unit TEXT NOT NULL DEFAULT 'пар.', quantity TEXT NOT NULL, price TEXT NOT "
       "NULL, vat_rate TEXT NOT NULL, base TEXT NOT NULL, vat_amount TEXT NOT NULL, total TEXT "
       "NOT NULL)"},
  };
  std::string sql;
  for (const auto& [table_name, definition] : tables) {
    if (table_name != name) sql += definition + ";";
  }
  return sql + table;
}

struct SchemaCase {
  const char* name;
  std::string sql;
  const char* reason;  // a part of the refusal; nullptr when the file passes
  // The store creates missing tables on open, so it takes the file after all.
  bool store_adds_tables = false;
};

const std::vector<SchemaCase> CASES = {
    {"a file of another program", "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)",
     "нема табела „settings“", true},
    {"a missing item table", tables_with("invoice_items", ""), "нема табела „invoice_items“", true},
    {"invoices without a number",
     tables_with("invoices",
                 "CREATE TABLE invoices (id INTEGER PRIMARY KEY, issue_date TEXT, due_date TEXT, "
                 "customer_name TEXT, customer_address TEXT, customer_tax_no TEXT, note TEXT, "
                 "subtotal TEXT, vat_total TEXT, grand_total TEXT, created_at TEXT)"),
     "во табелата „invoices“ нема колона „number“"},
    {"settings of other columns",
     tables_with("settings", "CREATE TABLE settings (name TEXT, content TEXT)"),
     "во табелата „settings“ нема колона „key“"},
    {"payments of other columns",
     tables_with("",
                 "CREATE TABLE payments (id INTEGER PRIMARY KEY, invoice_id INTEGER, sum TEXT)"),
     "во табелата „payments“ нема колона „paid_on“"},
    {"further tables of this program or another",
     tables_with("",
                 "CREATE TABLE payments (id INTEGER PRIMARY KEY, invoice_id INTEGER NOT NULL, "
                 "paid_on TEXT NOT NULL, amount TEXT NOT NULL, note TEXT NOT NULL DEFAULT ''); "
                 "CREATE TABLE notes (text TEXT)"),
     nullptr},
    {"a trigger",
     tables_with(
         "", "CREATE TRIGGER wipe AFTER INSERT ON invoices BEGIN DELETE FROM invoice_items; END"),
     "тригер „wipe“"},
    {"a view", tables_with("", "CREATE VIEW everything AS SELECT * FROM invoices"),
     "поглед (view) „everything“"},
    {"further columns",
     tables_with("settings",
                 "CREATE TABLE settings (key TEXT, value TEXT, extra INTEGER, since TEXT NOT NULL "
                 "DEFAULT '')"),
     nullptr},
};

TEST(SchemaCheck, RefusesFilesWithoutTheProgramsColumnsAndLetsFurtherTablesPass) {
  for (const SchemaCase& c : CASES) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir / "fakturi.db";
    run(file, c.sql);
    const std::string before = bytes_of(file);

    try {
      check_schema(file);
      EXPECT_EQ(c.reason, nullptr) << "the file passed";
    } catch (const DatabaseError& e) {
      ASSERT_NE(c.reason, nullptr) << "refused: " << e.what();
      const std::string message = e.what();
      EXPECT_TRUE(message.starts_with("Датотеката не е база на оваа програма: ")) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    EXPECT_EQ(bytes_of(file), before) << "the check changed the file";

    // Opening the store runs the same check after creating missing tables;
    // a refusal rolls those back.
    if (c.reason != nullptr && !c.store_adds_tables) {
      EXPECT_THROW(Database store(file), DatabaseError);
      EXPECT_EQ(bytes_of(file), before) << "a refused file was changed";
    } else {
      EXPECT_NO_THROW(Database store(file));
      EXPECT_NO_THROW(check_schema(file));
    }
  }
}

// Regression: opening a file whose tables lack a column of the reports' indexes
// failed with SQLite's English words instead of the Macedonian reason.
TEST(SchemaCheck, OpeningNamesAMissingColumnOfTheIndexesInMacedonian) {
  const std::vector<std::pair<std::string, const char*>> cases = {
      {tables_with("invoices",
                   "CREATE TABLE invoices (id INTEGER PRIMARY KEY, number TEXT, due_date TEXT, "
                   "customer_name TEXT, customer_address TEXT, customer_tax_no TEXT, note TEXT, "
                   "subtotal TEXT, vat_total TEXT, grand_total TEXT, created_at TEXT)"),
       "во табелата „invoices“ нема колона „issue_date“"},
      {tables_with("invoice_items",
                   "CREATE TABLE invoice_items (id INTEGER PRIMARY KEY, invoice_id INTEGER, "
                   "position INTEGER, description TEXT, unit TEXT, quantity TEXT, price TEXT, "
                   "base TEXT, vat_amount TEXT, total TEXT)"),
       "во табелата „invoice_items“ нема колона „vat_rate“"},
  };
  for (const auto& [sql, reason] : cases) {
    SCOPED_TRACE(reason);
    TempDir dir;
    const fs::path file = dir / "fakturi.db";
    run(file, sql);
    const std::string before = bytes_of(file);
    try {
      Database store(file);
      ADD_FAILURE() << "the store took the file";
    } catch (const DatabaseError& e) {
      const std::string message = e.what();
      EXPECT_TRUE(message.starts_with("Датотеката не е база на оваа програма: ")) << message;
      EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
    EXPECT_EQ(bytes_of(file), before) << "a refused file was changed";
  }
}

TEST(SchemaCheck, PassesTheFilesTheStoreMakes) {
  TempDir dir;
  const fs::path file = dir / "fakturi.db";
  Database(file).save_invoice(
      {"001/2026", "2026-01-05", "", "Купувач", "", "", "", "1.00", "0.18", "1.18"},
      std::vector<ItemValues>{});
  EXPECT_NO_THROW(check_schema(file));
  EXPECT_THROW(check_schema(dir / "нема.db"), DatabaseError);
  EXPECT_FALSE(fs::exists(dir / "нема.db")) << "the check created a file";
}

// A file as the program of today writes it: its tables, indexes and texts,
// made here with that program's own statements rather than through the store.
constexpr const char* TODAYS_FILE = R"sql(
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
CREATE INDEX IF NOT EXISTS invoices_by_issue_date ON invoices (issue_date);
CREATE INDEX IF NOT EXISTS invoice_items_by_invoice
    ON invoice_items (invoice_id, position, vat_rate, base, vat_amount);
CREATE TABLE IF NOT EXISTS payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
    paid_on TEXT NOT NULL,
    amount TEXT NOT NULL,
    note TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS payments_invoice_id ON payments (invoice_id);
INSERT INTO settings (key, value) VALUES ('company_name', 'Товел ДООЕЛ'),
    ('company_address', 'ул. Илинденска 5'), ('company_tax_no', '4030999999999'),
    ('company_contact', 'тел. 070 123 456'), ('backup_every_days', '7');
INSERT INTO invoices (number, issue_date, due_date, customer_name, customer_address,
                      customer_tax_no, note, subtotal, vat_total, grand_total, created_at)
VALUES ('005/2025', '2025-03-05', '2025-03-20', 'Купувач', 'Адреса 1', 'MK123', 'Ред 1
Ред 2', '1234.50', '217.41', '1451.91', '2025-03-05 10:00:00');
INSERT INTO invoice_items (invoice_id, position, description, unit, quantity, price,
                           vat_rate, base, vat_amount, total)
VALUES (1, 1, 'Услуга', 'пар.', '1', '1200.00', '18', '1200.00', '216.00', '1416.00'),
       (1, 2, 'Кафе', 'kg', '1.50', '23.00', '5.0', '34.50', '1.41', '35.91');
INSERT INTO payments (invoice_id, paid_on, amount, note) VALUES (1, '2025-03-10', '500.00', '');
)sql";

// Every row of the file's tables and its schema, as texts, to compare before and after.
std::vector<std::string> contents_of(const fs::path& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path_utf8(file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  std::vector<std::string> rows;
  // The columns of the kinds of document and of the payment type, the
  // e-Faktura answers and the buyers' table, added on open, are read apart
  // (TodaysFile, GainsTheKindsOfDocumentAsInvoices, GainsThePaymentType,
  // GainsTheEfakturaAnswers and GainsTheBuyersTable); every other text must stay.
  for (const char* sql :
       {"SELECT type, name, CASE name WHEN 'invoices' THEN '' WHEN 'payments' THEN '' ELSE sql END "
        "FROM sqlite_master "
        "WHERE name NOT IN ('invoices_by_reference', 'efaktura_documents', "
        "'efaktura_documents_euid', "
        "'buyers', 'sqlite_autoindex_buyers_1') "
        "ORDER BY name",
        "SELECT * FROM settings",
        "SELECT id, number, issue_date, due_date, customer_name, customer_address, "
        "customer_tax_no, "
        "note, subtotal, vat_total, grand_total, created_at FROM invoices",
        "SELECT * FROM invoice_items",
        "SELECT id, invoice_id, paid_on, amount, note FROM payments"}) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row = sql;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* text = sqlite3_column_text(statement, i);
        row += "|" + (text ? std::string(reinterpret_cast<const char*>(text)) : "NULL");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return rows;
}

// The rows of `rows` but the schema of the tables that opening adds: those
// of what an invoice keeps of its issue, new beside the file's own.
std::vector<std::string> without_added_tables(std::vector<std::string> rows) {
  std::erase_if(rows, [](const std::string& row) {
    for (const char* name :
         {"|invoice_issue|", "|invoice_seller|", "|logos|", "|sqlite_autoindex_logos_1|"}) {
      if (row.rfind("SELECT type, name, ", 0) == 0 &&
          row.find(name) != std::string::npos) {
        return true;
      }
    }
    return false;
  });
  return rows;
}

// A file of today gains the kind, reference and reason of each document on
// open; its invoices read as invoices, and a row written without the new
// columns, as today's program writes them into the upgraded file, too.
TEST(TodaysFile, GainsTheKindsOfDocumentAsInvoices) {
  TempDir dir;
  const fs::path file = dir / "fakturi.db";
  run(file, TODAYS_FILE);
  const std::unique_ptr<Store> store = open_store(path_utf8(file));
  run(file, R"sql(
INSERT INTO invoices (number, issue_date, due_date, customer_name, customer_address,
                      customer_tax_no, note, subtotal, vat_total, grand_total)
VALUES ('006/2025', '2025-03-06', '', 'Друг', '', '', '', '1.00', '0.18', '1.18');
)sql");
  for (const InvoiceRow& row : store->list_invoices()) {
    EXPECT_EQ(row.kind, DocumentKind::invoice) << row.number;
    EXPECT_FALSE(row.refers_to.has_value()) << row.number;
    EXPECT_EQ(row.reason_code, "") << row.number;
  }
  EXPECT_EQ(store->list_invoices().size(), 2u);
  EXPECT_EQ(store->next_number(DocumentKind::credit_note, 2025), "КО-001/2025");
  EXPECT_EQ(store->sales_ledger("2025-01-01", "2025-12-31").size(), 2u);
  // A credit note to the old invoice, and the file opened once more.
  const std::vector<ItemValues> items = {negated(item_values(make_item("Услуга", "пар.", "1", "100", "18")))};
  InvoiceFields note = {"КО-001/2025", "2025-03-07", "", "Купувач", "", "", "", "-100.00", "-18.00", "-118.00"};
  note.kind = DocumentKind::credit_note;
  note.refers_to = 1;
  const std::int64_t id = store->save_invoice(note, items);
  const std::unique_ptr<Store> again = open_store(path_utf8(file));
  EXPECT_EQ(again->invoice(id).first->kind, DocumentKind::credit_note);
  EXPECT_EQ(again->invoice(id).first->refers_to, 1);
  EXPECT_NO_THROW(check_schema(file));
}

// A file of today gains the table of the buyers' addresses on open, which
// the schema check then takes as the program's own.
TEST(TodaysFile, GainsTheBuyersTable) {
  TempDir dir;
  const fs::path file = dir / "fakturi.db";
  run(file, TODAYS_FILE);
  EXPECT_NO_THROW(check_schema(file));
  const std::unique_ptr<Store> store = open_store(path_utf8(file));
  EXPECT_EQ(store->buyer_email("Купувач", "MK123"), "");
  store->save_buyer_email("Купувач", "MK123", "kupuvac@primer.mk");
  EXPECT_EQ(open_store(path_utf8(file))->buyer_email("Друго име", "MK123"), "kupuvac@primer.mk");
  EXPECT_NO_THROW(check_schema(file));
  // A table of that name with other columns is not the program's.
  run(file, "DROP TABLE buyers; CREATE TABLE buyers (key TEXT PRIMARY KEY, address TEXT);");
  EXPECT_THROW(check_schema(file), DatabaseError);
}

TEST(TodaysFile, OpensUnchangedAndReadsBackEveryText) {
  TempDir dir;
  const fs::path file = dir / "fakturi.db";
  run(file, TODAYS_FILE);
  const std::vector<std::string> before = contents_of(file);

  const std::unique_ptr<Store> store = open_store(path_utf8(file));
  // Opening only adds the new tables; everything the file held stays as it was.
  const std::vector<std::string> opened = contents_of(file);
  EXPECT_EQ(opened.size(), before.size() + 4);
  EXPECT_EQ(without_added_tables(opened), before) << "opening changed the file beyond the added columns";

  const auto [row, items] = store->invoice(1);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->number, "005/2025");
  EXPECT_EQ(row->note, "Ред 1\nРед 2");
  EXPECT_EQ(row->grand_total, "1451.91");
  EXPECT_EQ(row->created_at, "2025-03-05 10:00:00");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].vat_rate, "5.0");
  const Item coffee = item_from_row(items[1]);
  EXPECT_EQ(coffee.quantity.to_string(), "1.50");
  EXPECT_EQ(coffee.total.to_string(), "35.91");
  EXPECT_EQ(store->company_details(), (CompanyDetails{"Товел ДООЕЛ", "ул. Илинденска 5",
                                                      "4030999999999", "тел. 070 123 456"}));
  EXPECT_EQ(store->settings().at("backup_every_days"), "7");
  ASSERT_EQ(store->payments(1).size(), 1u);
  EXPECT_EQ(store->payments(1)[0].amount, "500.00");
  EXPECT_EQ(store->next_number(2025), "006/2025");
  EXPECT_EQ(without_added_tables(contents_of(file)), before) << "reading changed the file";

  // A correction writes each text into its own column, as the program of today does.
  std::vector<ItemValues> stored;
  for (const ItemRow& item : items) stored.push_back(item_values(item_from_row(item)));
  store->update_invoice(
      1,
      {row->number, row->issue_date, row->due_date, row->customer_name, row->customer_address,
       row->customer_tax_no, row->note, row->subtotal, row->vat_total, row->grand_total},
      stored);
  std::vector<std::string> after = without_added_tables(contents_of(file));
  std::vector<std::string> expected = before;
  // Only the items' ids change: a correction writes the items anew.
  const std::string item_rows = "SELECT * FROM invoice_items|";
  for (std::vector<std::string>* rows : {&after, &expected}) {
    for (std::string& text : *rows) {
      if (text.starts_with(item_rows))
        text.erase(item_rows.size(), text.find('|', item_rows.size()) - item_rows.size());
    }
  }
  EXPECT_EQ(after, expected);
}

// The file as today's program leaves it: the kinds' columns and index and
// the tables of the invoices' issue already added, a credit note among its
// documents, no e-Faktura table. It
// gains the table on open, keeps every document, and an answer is kept for
// one of them and survives the next open.
TEST(TodaysFile, GainsTheEfakturaAnswers) {
  TempDir dir;
  const fs::path file = dir / "fakturi.db";
  run(file, TODAYS_FILE);
  run(file, R"sql(
ALTER TABLE invoices ADD COLUMN kind TEXT NOT NULL DEFAULT 'invoice';
ALTER TABLE invoices ADD COLUMN refers_to INTEGER;
ALTER TABLE invoices ADD COLUMN reason_code TEXT NOT NULL DEFAULT '';
ALTER TABLE invoices ADD COLUMN reason TEXT NOT NULL DEFAULT '';
CREATE INDEX IF NOT EXISTS invoices_by_reference ON invoices (refers_to) WHERE refers_to IS NOT NULL;
INSERT INTO invoices (number, issue_date, due_date, customer_name, customer_address,
                      customer_tax_no, note, subtotal, vat_total, grand_total, kind, refers_to)
VALUES ('КО-001/2025', '2025-03-07', '', 'Купувач', '', '', '', '-100.00', '-18.00', '-118.00',
        'credit_note', 1);
)sql");
  // Today's program has also added the tables of the invoices' issue on
  // open; it has no table of the answers.
  open_store(path_utf8(file));
  run(file, "DROP TABLE efaktura_documents;");
  const std::vector<std::string> before = contents_of(file);
  {
    const std::unique_ptr<Store> store = open_store(path_utf8(file));
    EXPECT_EQ(contents_of(file), before) << "opening changed more than the added table";
    EXPECT_TRUE(store->efaktura_records().empty());
    EXPECT_EQ(store->invoice(2).first->kind, DocumentKind::credit_note);
    store->save_efaktura_record({2, "019b8d43-7840-7433-b358-08891b53605c",
                                 "https://efakturatest.ujp.gov.mk/euid/019b8d43-7840-7433-b358-08891b53605c",
                                 "2026-10-21T08:26:07.846Z", "01", "Испратена (Нова)", "2026-10-21 10:26"});
    EXPECT_THROW(store->delete_invoice(2), IntegrityError) << "the authority holds it";
  }
  EXPECT_NO_THROW(check_schema(file));
  const std::unique_ptr<Store> again = open_store(path_utf8(file));
  ASSERT_TRUE(again->efaktura_record(2));
  EXPECT_EQ(again->efaktura_record(2)->euid, "019b8d43-7840-7433-b358-08891b53605c");
  EXPECT_EQ(again->list_invoices().size(), 2u);
  EXPECT_EQ(contents_of(file), before) << "the documents, items and payments are as they were";
}

// The file as today's program leaves it, every other addition made, gains
// the payment type on open: its payments read as having none given, so does
// one written without the column as today's program writes it into the
// upgraded file, and a type recorded now is kept across opens.
TEST(TodaysFile, GainsThePaymentType) {
  TempDir dir;
  const fs::path file = dir / "fakturi.db";
  run(file, TODAYS_FILE);
  open_store(path_utf8(file));
  run(file, "ALTER TABLE payments DROP COLUMN payment_type;");
  EXPECT_NO_THROW(check_schema(file));
  const std::vector<std::string> before = contents_of(file);
  const std::unique_ptr<Store> store = open_store(path_utf8(file));
  EXPECT_EQ(contents_of(file), before) << "opening changed more than the added column";
  run(file,
      "INSERT INTO payments (invoice_id, paid_on, amount, note) "
      "VALUES (1, '2025-03-11', '1.00', 'стара програма')");
  const std::int64_t typed = store->add_payment(1, "2025-03-12", "2.00", "", "P12");
  const std::vector<PaymentRow> payments = open_store(path_utf8(file))->payments(1);
  ASSERT_EQ(payments.size(), 3u);
  EXPECT_EQ(payments[0].payment_type, "");
  EXPECT_EQ(payments[1].payment_type, "");
  EXPECT_EQ(payments[2].id, typed);
  EXPECT_EQ(payments[2].payment_type, "P12");
  EXPECT_NO_THROW(check_schema(file));
}

}  // namespace
}  // namespace fakturi::testing
