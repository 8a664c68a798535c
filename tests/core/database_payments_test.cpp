#include "core/database.h"
#include "core/payment_status.h"

#include "core/paths.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fakturi {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The three tables as the program wrote them before it kept payments.
constexpr const char* SCHEMA_WITHOUT_PAYMENTS = R"sql(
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
)sql";

// Runs `sql` on the file through a plain connection of its own and returns
// the first column of every row, "NULL" for NULL.
std::vector<std::string> sql(const fs::path& file, const std::string& statements) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path_utf8(file).c_str(), &db) != SQLITE_OK)
    throw std::runtime_error("cannot open");
  std::vector<std::string> values;
  char* error = nullptr;
  const int rc = sqlite3_exec(
      db, ("PRAGMA foreign_keys=ON;" + statements).c_str(),
      [](void* out, int, char** row, char**) {
        static_cast<std::vector<std::string>*>(out)->emplace_back(row[0] != nullptr ? row[0]
                                                                                    : "NULL");
        return 0;
      },
      &values, &error);
  const std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(message + " in " + statements);
  return values;
}

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

InvoiceFields fields(std::string number, std::string grand_total = "118.00",
                     std::string customer = "Купувач ДООЕЛ") {
  return {std::move(number), "2025-03-05", "2025-03-20",          std::move(customer), "", "", "",
          "100.00",          "18.00",      std::move(grand_total)};
}

const ItemValues ITEM = {"Услуга", "пар.", "2", "50.00", "18", "100.00", "18.00", "118.00"};

std::vector<std::int64_t> payment_ids(Database& db, std::int64_t invoice) {
  std::vector<std::int64_t> ids;
  for (const PaymentRow& row : db.payments(invoice)) ids.push_back(row.id);
  return ids;
}

class PaymentsTest : public ::testing::Test {
 protected:
  TempDir dir_;
  fs::path file_ = dir_ / "fakturi.db";
  Database db_{file_};
};

TEST(PaymentsOpen, AFileWithoutPaymentsGetsTheTableAndKeepsItsOwnTablesAsTheyWere) {
  TempDir dir;
  const fs::path file = dir / "fakturi.db";
  sql(file, std::string(SCHEMA_WITHOUT_PAYMENTS) +
                "INSERT INTO invoices (number, issue_date, due_date, customer_name, subtotal, "
                "vat_total, grand_total) VALUES ('001/2025', '2025-03-05', '2025-03-20', 'Стар "
                "купувач', '100.00', '18.00', '118.00');"
                "INSERT INTO invoice_items (invoice_id, position, description, quantity, price, "
                "vat_rate, base, vat_amount, total) VALUES (1, 1, 'Услуга', '2', '50.00', '18', "
                "'100.00', '18.00', '118.00');");
  const std::string definitions =
      "SELECT sql FROM sqlite_master WHERE name IN ('settings', "
      "'invoices', 'invoice_items') ORDER BY rowid";
  const std::vector<std::string> before = sql(file, definitions);

  Database db(file);
  // The invoices gain only the columns of the kinds of document, and the
  // items only their tax indicator, at their end.
  std::vector<std::string> expected = before;
  expected[1].insert(expected[1].rfind(')'),
                     ", kind TEXT NOT NULL DEFAULT 'invoice', refers_to INTEGER, reason_code TEXT "
                     "NOT NULL DEFAULT '', reason TEXT NOT NULL DEFAULT ''");
  expected[2].insert(expected[2].rfind(')'), ", tax_indicator TEXT NOT NULL DEFAULT ''");
  EXPECT_EQ(sql(file, definitions), expected);
  EXPECT_EQ(sql(file, "SELECT name FROM sqlite_master WHERE tbl_name = 'payments' ORDER BY name"),
            (std::vector<std::string>{"payments", "payments_invoice_id"}));

  // The invoice stored before takes payments, and deleting it deletes them
  // with its items.
  const std::int64_t kept = db.save_invoice(fields("002/2025"), {ITEM});
  db.add_payment(1, "2025-03-10", "100.00", "");
  db.add_payment(1, "2025-03-12", "18.00", "остаток");
  const std::int64_t other = db.add_payment(kept, "2025-03-12", "50.00", "");
  ASSERT_EQ(db.payments(1).size(), 2u);
  db.delete_invoice(1);
  EXPECT_TRUE(db.payments(1).empty());
  EXPECT_EQ(sql(file, "SELECT count(*) FROM invoice_items WHERE invoice_id = 1"),
            (std::vector<std::string>{"0"}));
  EXPECT_EQ(payment_ids(db, kept), (std::vector<std::int64_t>{other}));

  // Opening again changes nothing more.
  const std::string opened = bytes_of(file);
  Database again(file);
  EXPECT_EQ(bytes_of(file), opened);
}

TEST_F(PaymentsTest, DeletingAnInvoiceElsewhereDeletesItsPaymentsToo) {
  // A copy of the program that knows nothing of payments deletes with
  // foreign keys on, as every copy does; the cascade is the table's own.
  const std::int64_t id = db_.save_invoice(fields("001/2025"), {ITEM});
  db_.add_payment(id, "2025-03-10", "118.00", "");
  sql(file_, "DELETE FROM invoices WHERE id = " + std::to_string(id));
  EXPECT_TRUE(db_.payments(id).empty());
  EXPECT_EQ(sql(file_, "SELECT count(*) FROM payments"), (std::vector<std::string>{"0"}));
}

TEST_F(PaymentsTest, APaymentForAMissingOrDeletedInvoiceIsRefused) {
  const std::int64_t deleted = db_.save_invoice(fields("001/2025"), {ITEM});
  db_.delete_invoice(deleted);
  for (const std::int64_t id : {deleted, std::int64_t{999}}) {
    EXPECT_THROW(db_.add_payment(id, "2025-03-10", "10.00", ""), IntegrityError) << id;
  }
  EXPECT_EQ(sql(file_, "SELECT count(*) FROM payments"), (std::vector<std::string>{"0"}));
}

TEST_F(PaymentsTest, StoresTheTextsAsGivenAndListsThemByDateThenId) {
  const std::int64_t id = db_.save_invoice(fields("001/2025"), {ITEM});
  const std::int64_t other = db_.save_invoice(fields("002/2025"), {ITEM});
  const std::int64_t late = db_.add_payment(id, "2025-04-01", "18.00", "втор дел\nготовина");
  const std::int64_t first = db_.add_payment(id, "2025-03-10", "50.00", "");
  const std::int64_t same_day = db_.add_payment(id, "2025-03-10", "50.00", "");
  db_.add_payment(other, "2025-03-01", "1.00", "");

  const std::vector<PaymentRow> rows = db_.payments(id);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(payment_ids(db_, id), (std::vector<std::int64_t>{first, same_day, late}));
  EXPECT_EQ(rows[2].invoice_id, id);
  EXPECT_EQ(rows[2].paid_on, "2025-04-01");
  EXPECT_EQ(rows[2].amount, "18.00");
  EXPECT_EQ(rows[2].note, "втор дел\nготовина");

  db_.delete_payment(same_day);
  db_.delete_payment(same_day);  // a missing id is no failure
  EXPECT_EQ(payment_ids(db_, id), (std::vector<std::int64_t>{first, late}));
  EXPECT_EQ(db_.payments(other).size(), 1u);

  // Ids are never given again, as for invoices.
  db_.delete_payment(late);
  EXPECT_GT(db_.add_payment(id, "2025-04-02", "18.00", ""), late);
}

// Files that are no database of this program, each made from a fresh one.
struct OtherColumns {
  const char* name;
  const char* sql;
};
const OtherColumns OTHER_COLUMNS[] = {
    {"payments without an amount",
     "CREATE TABLE payments (id INTEGER PRIMARY KEY, invoice_id INTEGER, paid_on TEXT, note TEXT)"},
    {"payments of another program", "CREATE TABLE payments (payment_no TEXT, sum REAL)"},
    {"settings without a value", "CREATE TABLE settings (key TEXT PRIMARY KEY, content TEXT)"},
    {"invoices without a due date",
     "CREATE TABLE invoices (id INTEGER PRIMARY KEY, number TEXT, issue_date TEXT, "
     "customer_name TEXT, customer_address TEXT, customer_tax_no TEXT, note TEXT, subtotal TEXT, "
     "vat_total TEXT, grand_total TEXT, created_at TEXT)"},
};

TEST(PaymentsOpen, RefusesATableWithOtherColumnsAndLeavesTheFileAsItWas) {
  for (const OtherColumns& other : OTHER_COLUMNS) {
    SCOPED_TRACE(other.name);
    TempDir dir;
    const fs::path file = dir / "fakturi.db";
    sql(file, other.sql);
    const std::string before = bytes_of(file);
    try {
      Database db(file);
      ADD_FAILURE() << "opened";
    } catch (const IntegrityError& e) {
      ADD_FAILURE() << "an integrity violation: " << e.what();
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("нема колона"), std::string::npos) << e.what();
    }
    EXPECT_EQ(bytes_of(file), before);
  }
}

TEST(PaymentsOpen, TakesTablesWithColumnsBeyondTheProgramsOwn) {
  TempDir dir;
  const fs::path file = dir / "fakturi.db";
  sql(file,
      std::string(SCHEMA_WITHOUT_PAYMENTS) +
          "CREATE TABLE payments (id INTEGER PRIMARY KEY AUTOINCREMENT, invoice_id INTEGER "
          "NOT NULL REFERENCES invoices(id) ON DELETE CASCADE, paid_on TEXT NOT NULL, "
          "amount TEXT NOT NULL, note TEXT NOT NULL DEFAULT '', method TEXT DEFAULT 'банка')");
  Database db(file);
  const std::int64_t id = db.save_invoice(fields("001/2025"), {ITEM});
  db.add_payment(id, "2025-03-10", "118.00", "");
  EXPECT_EQ(db.payments(id).size(), 1u);
}

// ---------------------------------------------------------------------------
// The listing with payments

std::vector<std::int64_t> list_ids(const std::vector<InvoiceListRow>& rows) {
  std::vector<std::int64_t> ids;
  for (const InvoiceListRow& row : rows) ids.push_back(row.id);
  return ids;
}

std::vector<std::int64_t> summary_ids(Database& db, std::string_view search) {
  std::vector<std::int64_t> ids;
  for (const InvoiceSummary& row : db.list_invoice_summaries(search)) ids.push_back(row.id);
  return ids;
}

const InvoiceListRow& row_of(const std::vector<InvoiceListRow>& rows, std::int64_t id) {
  for (const InvoiceListRow& row : rows) {
    if (row.id == id) return row;
  }
  throw std::runtime_error("no row " + std::to_string(id));
}

TEST_F(PaymentsTest, ListsTheSameInvoicesInTheSameOrderAsTheSummaries) {
  const std::int64_t a = db_.save_invoice(fields("001/2025", "118.00", "Alfa Trade"), {ITEM});
  db_.save_invoice(fields("002/2025", "118.00", "Бета ДОО"), {ITEM});
  db_.save_invoice(fields("003/2025", "118.00", "alfa servis"), {ITEM});
  db_.add_payment(a, "2025-03-10", "118.00", "");
  sql(file_, "UPDATE invoices SET issue_date = '2025-01-01' WHERE id = 2");
  for (const char* search : {"", "alfa", "Бета", "00_/", "бета", "нема"}) {
    EXPECT_EQ(list_ids(db_.list_invoices_with_payments(search).rows), summary_ids(db_, search))
        << search;
  }
}

TEST_F(PaymentsTest, SumsThePaymentsExactlyAndTakesTheLatestDate) {
  const std::int64_t cents = db_.save_invoice(fields("001/2025", "0.30"), {ITEM});
  const std::int64_t large =
      db_.save_invoice(fields("002/2025", "12345678901234567890123.45"), {ITEM});
  const std::int64_t none = db_.save_invoice(fields("003/2025"), {ITEM});
  // 0.1 + 0.2 is not 0.3 in floating point.
  db_.add_payment(cents, "2025-03-20", "0.10", "");
  db_.add_payment(cents, "2025-04-02", "0.20", "");
  db_.add_payment(cents, "2025-03-01", "0.00", "");
  db_.add_payment(large, "2025-03-10", "12345678901234567890123.44", "");
  db_.add_payment(large, "2025-03-09", "0.01", "");

  const InvoiceList list = db_.list_invoices_with_payments();
  const std::vector<InvoiceListRow>& rows = list.rows;
  const InvoiceListRow& c = row_of(rows, cents);
  ASSERT_TRUE(c.paid);
  EXPECT_EQ(c.paid->to_string(), "0.30");
  EXPECT_EQ(c.last_paid_on, "2025-04-02");
  EXPECT_EQ(c.due_date, "2025-03-20");
  const InvoiceListRow& l = row_of(rows, large);
  ASSERT_TRUE(l.paid);
  EXPECT_EQ(l.paid->to_string(), "12345678901234567890123.45");
  EXPECT_EQ(l.last_paid_on, "2025-03-10");
  const InvoiceListRow& n = row_of(rows, none);
  ASSERT_TRUE(n.paid);
  EXPECT_TRUE(n.paid->is_zero());
  EXPECT_EQ(n.last_paid_on, "");
}

TEST_F(PaymentsTest, SumsBeyondSixtyFourBitsAndAmountsOfOtherFormsExactly) {
  const std::int64_t big = db_.save_invoice(fields("001/2025", "99999999999999999.90"), {ITEM});
  const std::int64_t mixed = db_.save_invoice(fields("002/2025", "15.50"), {ITEM});
  // Ten amounts of eighteen digits: their sum in hundredths passes 2^63.
  for (int i = 0; i < 10; ++i) db_.add_payment(big, "2025-03-10", "9999999999999999.99", "");
  db_.add_payment(mixed, "2025-03-10", "10.00", "");
  db_.add_payment(mixed, "2025-03-11", "5", "");
  db_.add_payment(mixed, "2025-03-12", "0.5", "");

  const InvoiceList list = db_.list_invoices_with_payments();
  ASSERT_TRUE(row_of(list.rows, big).paid);
  EXPECT_EQ(row_of(list.rows, big).paid->to_string(), "99999999999999999.90");
  ASSERT_TRUE(row_of(list.rows, mixed).paid);
  EXPECT_EQ(row_of(list.rows, mixed).paid->to_string(), "15.50");
  // Paid exactly, the total is settled; rounded to the denar, it would be
  // 100000000000000000.00 to pay.
  db_.save_settings({{std::string(ROUND_PAYABLE_KEY), "0"}});
  EXPECT_TRUE(db_.list_invoices_with_payments("", true).rows.empty());
}

TEST_F(PaymentsTest, AFewInvoicesFoundBySearchGetTheSameSumsAsTheWholeList) {
  // With many payments and one invoice found, the payments are looked up per
  // invoice instead of read all; both ways must agree.
  std::vector<std::int64_t> ids;
  for (const char* number : {"001/2025", "002/2025", "003/2025"}) {
    ids.push_back(db_.save_invoice(fields(number, "1000.00"), {ITEM}));
  }
  for (int i = 1; i <= 30; ++i) {
    const std::string day = "2025-03-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    db_.add_payment(ids[static_cast<std::size_t>(i) % 3], day, "10.01", "");
  }
  const InvoiceList all = db_.list_invoices_with_payments();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const InvoiceList one = db_.list_invoices_with_payments("00" + std::to_string(i + 1) + "/");
    ASSERT_EQ(one.rows.size(), 1u);
    const InvoiceListRow& found = one.rows[0];
    const InvoiceListRow& listed = row_of(all.rows, ids[i]);
    ASSERT_TRUE(found.paid && listed.paid);
    EXPECT_EQ(found.paid->to_string(), "100.10");
    EXPECT_EQ(found.paid->to_string(), listed.paid->to_string());
    EXPECT_EQ(found.last_paid_on, listed.last_paid_on);
  }
  EXPECT_EQ(row_of(all.rows, ids[0]).last_paid_on, "2025-03-30");
}

TEST_F(PaymentsTest, TheRowsKeepTheirTextsWhenTheListIsMoved) {
  const std::int64_t id =
      db_.save_invoice(fields("001/2025", "118.00", "Купувач со долго име ДООЕЛ Скопје"), {ITEM});
  db_.add_payment(id, "2025-03-10", "18.00", "");
  InvoiceList moved;
  {
    InvoiceList list = db_.list_invoices_with_payments();
    moved = std::move(list);
  }
  ASSERT_EQ(moved.rows.size(), 1u);
  EXPECT_EQ(moved.rows[0].customer_name, "Купувач со долго име ДООЕЛ Скопје");
  EXPECT_EQ(moved.rows[0].number, "001/2025");
  EXPECT_EQ(moved.rows[0].last_paid_on, "2025-03-10");
}

TEST_F(PaymentsTest, OnlyUnpaidKeepsWhatIsNotFullyPaidTogetherWithTheSearch) {
  const std::int64_t unpaid = db_.save_invoice(fields("001/2025", "118.00", "Alfa"), {ITEM});
  const std::int64_t partly = db_.save_invoice(fields("002/2025", "118.00", "Alfa"), {ITEM});
  const std::int64_t paid = db_.save_invoice(fields("003/2025", "118.00", "Alfa"), {ITEM});
  const std::int64_t over = db_.save_invoice(fields("004/2025", "100.00", "Alfa"), {ITEM});
  const std::int64_t other = db_.save_invoice(fields("005/2025", "118.00", "Бета"), {ITEM});
  const std::int64_t broken = db_.save_invoice(fields("006/2025", "118.00", "Alfa"), {ITEM});
  db_.add_payment(partly, "2025-03-10", "117.99", "");
  db_.add_payment(paid, "2025-03-10", "118", "");  // another form of the same value
  db_.add_payment(over, "2025-03-10", "118.00", "");
  db_.add_payment(broken, "2025-03-10", "сто", "");  // written by another program

  EXPECT_EQ(list_ids(db_.list_invoices_with_payments("", true).rows),
            (std::vector<std::int64_t>{broken, other, partly, unpaid}));
  EXPECT_EQ(list_ids(db_.list_invoices_with_payments("Alfa", true).rows),
            (std::vector<std::int64_t>{broken, partly, unpaid}));
  EXPECT_EQ(list_ids(db_.list_invoices_with_payments("Alfa", false).rows),
            (std::vector<std::int64_t>{broken, over, paid, partly, unpaid}));
  const InvoiceList list = db_.list_invoices_with_payments("006");
  const std::vector<InvoiceListRow>& rows = list.rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].paid);
  EXPECT_EQ(rows[0].last_paid_on, "2025-03-10");
}

// What is owed is measured against the total rounded to the denar while the
// company rounds it, which it does until its setting says otherwise.
TEST_F(PaymentsTest, OnlyUnpaidMeasuresAgainstTheAmountToPay) {
  const std::int64_t rounded = db_.save_invoice(fields("001/2025", "95536.20", "Alfa"), {ITEM});
  db_.add_payment(rounded, "2025-03-10", "95536.00", "");
  InvoiceList list = db_.list_invoices_with_payments("", true);
  EXPECT_TRUE(list.round_payable);
  EXPECT_TRUE(list.rows.empty());

  db_.save_settings({{std::string(ROUND_PAYABLE_KEY), "0"}});
  list = db_.list_invoices_with_payments("", true);
  EXPECT_FALSE(list.round_payable);
  EXPECT_EQ(list_ids(list.rows), (std::vector<std::int64_t>{rounded}));
  EXPECT_EQ(total_owed(list.rows, list.round_payable).to_string(), "0.20");
}

// Regression: a payment dated 05.01.2027 made an invoice due 10.12.2026 paid
// as soon as it was recorded, hid it from "Само неплатени" and took it out
// of what is owed.
TEST_F(PaymentsTest, APaymentCountsFromItsDateAndIsExpectedBefore) {
  const std::int64_t later = db_.save_invoice(fields("001/2026", "1390.00"), {ITEM});
  const std::int64_t part = db_.save_invoice(fields("002/2026", "1390.00"), {ITEM});
  db_.add_payment(later, "2027-01-05", "1390.00", "");
  db_.add_payment(part, "2026-12-01", "1000.00", "");
  db_.add_payment(part, "2027-02-01", "90.00", "");
  db_.add_payment(part, "2027-01-15", "300.00", "");

  const InvoiceList before = db_.list_invoices_with_payments("", false, "2026-12-21");
  const InvoiceListRow& l = row_of(before.rows, later);
  ASSERT_TRUE(l.paid);
  EXPECT_TRUE(l.paid->is_zero());
  EXPECT_EQ(l.last_paid_on, "");
  EXPECT_EQ(l.expected.to_string(), "1390.00");
  EXPECT_EQ(l.next_expected_on, "2027-01-05");
  const InvoiceListRow& p = row_of(before.rows, part);
  EXPECT_EQ(p.paid->to_string(), "1000.00");
  EXPECT_EQ(p.last_paid_on, "2026-12-01");
  EXPECT_EQ(p.expected.to_string(), "390.00");
  EXPECT_EQ(p.next_expected_on, "2027-01-15");
  EXPECT_EQ(total_owed(before.rows, before.round_payable).to_string(), "1780.00");
  EXPECT_EQ(list_ids(db_.list_invoices_with_payments("", true, "2026-12-21").rows),
            (std::vector<std::int64_t>{part, later}));

  // On the day of the payment it counts.
  const InvoiceList on_the_day = db_.list_invoices_with_payments("", false, "2027-01-05");
  EXPECT_EQ(row_of(on_the_day.rows, later).paid->to_string(), "1390.00");
  EXPECT_EQ(row_of(on_the_day.rows, later).last_paid_on, "2027-01-05");
  EXPECT_TRUE(row_of(on_the_day.rows, later).next_expected_on.empty());
  EXPECT_EQ(list_ids(db_.list_invoices_with_payments("", true, "2027-02-01").rows),
            std::vector<std::int64_t>{});
}

}  // namespace
}  // namespace fakturi
