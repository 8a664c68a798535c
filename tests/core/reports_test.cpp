// The book of issued invoices and the VAT by rate of a period, against the
// PDF's own breakdown of each invoice.
#include "core/database.h"
#include "core/paths.h"
#include "core/periods.h"
#include "document/invoice_pdf.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fakturi {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Texts = std::vector<std::vector<std::string>>;

// An item as the form computes it: base = quantity × price, VAT = base × rate
// / 100, each rounded half up to 0.01.
ItemValues item(const std::string& quantity, const std::string& price, const std::string& rate) {
  const Decimal base = money(parse_typed_number(quantity) * parse_typed_number(price));
  const Decimal vat = money((base * parse_typed_number(rate)).divided_by_100());
  return {"Ставка", "пар.",           quantity,        price,
          rate,     base.to_string(), vat.to_string(), (base + vat).to_string()};
}

struct Sample {
  std::string number, date;
  std::vector<ItemValues> items;
};

InvoiceFields fields_of(const Sample& sample) {
  Decimal bases, vats, totals;
  for (const ItemValues& v : sample.items) {
    bases += parse_decimal(v.base);
    vats += parse_decimal(v.vat_amount);
    totals += parse_decimal(v.total);
  }
  return {sample.number,
          sample.date,
          "2030-01-01",
          "Купувач " + sample.number,
          "Скопје",
          "MK40" + sample.number,
          "",
          bases.to_string(),
          vats.to_string(),
          totals.to_string()};
}

// The rows as (rate, base, VAT) texts.
Texts texts(const std::vector<VatBreakdownRow>& rows) {
  Texts out;
  for (const auto& row : rows) out.push_back({row.rate, row.base.to_string(), row.vat.to_string()});
  return out;
}
// The page's breakdown of a stored invoice's items, grouped by `grouping`.
std::vector<VatBreakdownRow> page_groups(const std::vector<ItemRow>& rows,
                                         RateGrouping grouping = RateGrouping::stored_text) {
  std::vector<Item> items;
  for (const ItemRow& row : rows) items.push_back(item_from_row(row));
  return vat_groups(items, grouping);
}

std::vector<std::string> numbers(const std::vector<LedgerRow>& rows) {
  std::vector<std::string> out;
  for (const LedgerRow& row : rows) out.push_back(row.number);
  return out;
}

void exec(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_utf8(file).c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error != nullptr ? error : "") << " in " << sql;
  sqlite3_free(error);
  sqlite3_close(db);
}

class ReportsTest : public ::testing::Test {
 protected:
  std::int64_t save(const Sample& sample) {
    return db_.save_invoice(fields_of(sample), sample.items);
  }

  TempDir dir_;
  fs::path file_ = dir_ / "fakturi.db";
  Database db_{file_};
};

// Amounts whose VAT rounds: 0.05 at 18 % is 0.009, 0.10 at 5 % is 0.005,
// 0.15 at 10 % is 0.015, 3 × 0.333 is 0.999. Added up per item they differ
// from the VAT of the summed base (3 × 0.10 at 5 % is 0.03 per item, 0.02
// as one sum), and ten 0.10 bases give 1.00, never 0.9999999.
TEST_F(ReportsTest, SumsPerRateAreTheInvoicesBreakdownsAddedUp) {
  const std::vector<Sample> samples = {
      {"001/2025", "2025-03-01", {item("1", "0.05", "18"), item("3", "0.333", "10")}},
      {"002/2025",
       "2025-03-04",
       {item("1", "0.10", "5"), item("1", "0.10", "5"), item("1", "0.10", "5"),
        item("2", "12.35", "0")}},
      {"003/2025",
       "2025-03-04",
       {item("1", "0.15", "10"), item("7", "19.99", "18"), item("1.5", "1234.565", "18"),
        item("1", "0.01", "5")}},
      {"004/2025", "2025-03-17", {item("10", "0.10", "0")}},
      {"005/2025",
       "2025-03-31",
       {item("1", "0.05", "18"), item("0.125", "99.99", "10"), item("1", "1.01", "5"),
        item("1", "1", "18")}},
      {"006/2025", "2025-04-01", {item("1", "1000", "18")}},  // after the period
  };
  std::vector<std::vector<ItemRow>> stored;
  for (const Sample& s : samples) stored.push_back(db_.invoice(save(s)).second);

  // The PDF's breakdown of each invoice of March, added up rate by rate.
  std::map<std::string, std::pair<Decimal, Decimal>> expected;
  for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
    for (const VatBreakdownRow& g : page_groups(stored[i])) {
      expected[g.rate].first += g.base;
      expected[g.rate].second += g.vat;
    }
  }
  Texts added_up;
  for (const char* rate : {"0", "5", "10", "18"}) {
    added_up.push_back({rate, expected[rate].first.to_string(), expected[rate].second.to_string()});
  }
  EXPECT_EQ(texts(db_.vat_summary("2025-03-01", "2025-03-31")), added_up);
  EXPECT_EQ(texts(vat_summary_of(db_.sales_ledger("2025-03-01", "2025-03-31"))), added_up);
  // 5 %: 0.10 four times and 1.01; the VAT 0.01 per 0.10, 0.05 on 1.01.
  EXPECT_EQ(added_up[1], (std::vector<std::string>{"5", "1.32", "0.08"}));
  EXPECT_EQ(added_up[0], (std::vector<std::string>{"0", "25.70", "0.00"}));

  const std::vector<LedgerRow> ledger = db_.sales_ledger("2025-03-01", "2025-03-31");
  ASSERT_EQ(ledger.size(), samples.size() - 1);
  for (std::size_t i = 0; i < ledger.size(); ++i) {
    SCOPED_TRACE(samples[i].number);
    const LedgerRow& row = ledger[i];
    const InvoiceFields f = fields_of(samples[i]);
    EXPECT_EQ(row.number, f.number);
    EXPECT_EQ(row.issue_date, f.issue_date);
    EXPECT_EQ(row.due_date, f.due_date);
    EXPECT_EQ(row.customer_name, f.customer_name);
    EXPECT_EQ(row.customer_tax_no, f.customer_tax_no);
    EXPECT_EQ(texts(row.by_rate), texts(page_groups(stored[i])));
    EXPECT_EQ(row.subtotal.to_string(), f.subtotal);
    EXPECT_EQ(row.vat_total.to_string(), f.vat_total);
    EXPECT_EQ(row.grand_total.to_string(), f.grand_total);
  }
}

TEST_F(ReportsTest, TakesBothEndsOfThePeriodAsStoredDates) {
  for (const char* date : {"2025-01-01", "2023-12-31", "2024-02-29", "2024-01-01", "2024-02-28",
                           "2024-03-01", "2024-12-31"}) {
    save({date, date, {item("1", "10", "18")}});
  }
  struct Case {
    const char* from;
    const char* to;
    std::vector<std::string> dates;
  };
  const Case cases[] = {
      {"2024-01-01",
       "2024-12-31",
       {"2024-01-01", "2024-02-28", "2024-02-29", "2024-03-01", "2024-12-31"}},
      {"2024-02-01", "2024-02-29", {"2024-02-28", "2024-02-29"}},  // a leap February
      {"2024-02-29", "2024-02-29", {"2024-02-29"}},
      {"2024-02-29", "2024-03-01", {"2024-02-29", "2024-03-01"}},
      {"2023-12-31", "2024-01-01", {"2023-12-31", "2024-01-01"}},  // across the new year
      {"2024-12-31", "2025-01-01", {"2024-12-31", "2025-01-01"}},
      {"2023-12-01", "2023-12-30", {}},
      {"2024-03-01", "2024-02-01", {}},  // the ends swapped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " – " + c.to);
    EXPECT_EQ(numbers(db_.sales_ledger(c.from, c.to)), c.dates);
    Decimal base, vat;
    for (std::size_t i = 0; i < c.dates.size(); ++i) {
      base += parse_decimal("10.00");
      vat += parse_decimal("1.80");
    }
    const Texts summary =
        c.dates.empty() ? Texts{} : Texts{{"18", base.to_string(), vat.to_string()}};
    EXPECT_EQ(texts(db_.vat_summary(c.from, c.to)), summary);
  }
}

TEST_F(ReportsTest, ListsOldestFirstThenByIdAndKeepsInvoicesWithoutItems) {
  const std::int64_t late = save({"late", "2025-06-30", {item("1", "3", "5")}});
  const std::int64_t first = save({"first", "2025-06-02", {item("1", "1", "18")}});
  const std::int64_t empty = save({"empty", "2025-06-02", {item("1", "7", "10")}});
  const std::int64_t second = save({"second", "2025-06-02", {item("1", "2", "0")}});
  // An invoice whose items are gone, possible only behind the program's back.
  exec(file_, "DELETE FROM invoice_items WHERE invoice_id = " + std::to_string(empty));

  const std::vector<LedgerRow> ledger = db_.sales_ledger("2025-06-01", "2025-06-30");
  ASSERT_EQ(numbers(ledger), (std::vector<std::string>{"first", "empty", "second", "late"}));
  EXPECT_EQ(ledger[0].id, first);
  EXPECT_EQ(ledger[3].id, late);
  EXPECT_EQ(texts(ledger[0].by_rate), (Texts{{"18", "1.00", "0.18"}}));
  EXPECT_TRUE(ledger[1].by_rate.empty());
  EXPECT_EQ(texts(ledger[2].by_rate), (Texts{{"0", "2.00", "0.00"}}));
  EXPECT_EQ(ledger[2].id, second);
  EXPECT_EQ(texts(ledger[3].by_rate), (Texts{{"5", "3.00", "0.15"}}));
  EXPECT_EQ(texts(db_.vat_summary("2025-06-01", "2025-06-30")),
            (Texts{{"0", "2.00", "0.00"}, {"5", "3.00", "0.15"}, {"18", "1.00", "0.18"}}));
}

// Regression: a rate stored as 18.0 (as the form kept "18,0") made a row of its
// own beside 18 in the reports, the book and their exports. Rates equal as
// numbers are one row, named by the shortest form, while the page of each
// invoice keeps the rows it was issued with.
TEST_F(ReportsTest, RatesEqualAsNumbersAreOneRowUnderTheShortestForm) {
  save({"1",
        "2025-02-01",
        {item("1", "10", "18.0"), item("1", "1", "5.50"), item("1", "4", "1E+1")}});
  save(
      {"2", "2025-02-02", {item("1", "20", "18"), item("1", "30", "18.00"), item("1", "6", "10")}});
  const Texts summary = {
      {"5.5", "1.00", "0.06"}, {"10", "10.00", "1.00"}, {"18", "60.00", "10.80"}};
  EXPECT_EQ(texts(db_.vat_summary("2025-02-01", "2025-02-28")), summary);
  const std::vector<LedgerRow> ledger = db_.sales_ledger("2025-02-01", "2025-02-28");
  ASSERT_EQ(ledger.size(), 2U);
  EXPECT_EQ(texts(ledger[1].by_rate), (Texts{{"10", "6.00", "0.60"}, {"18", "50.00", "9.00"}}));
  EXPECT_EQ(ledger_rates(ledger), (std::vector<std::string>{"5.5", "10", "18"}));
  EXPECT_EQ(texts(vat_summary_of(ledger)), summary);

  EXPECT_EQ(texts(page_groups(db_.invoice(ledger[1].id).second)),
            (Texts{{"10", "6.00", "0.60"}, {"18", "20.00", "3.60"}, {"18.00", "30.00", "5.40"}}));
}

// Regression: a zero rate stored with a minus sign (-0, -0.0) made report rows of its own.
TEST_F(ReportsTest, AZeroRateStoredWithAMinusSignJoinsItsZero) {
  save({"1",
        "2025-02-01",
        {item("1", "10", "-0"), item("1", "5", "18"), item("1", "20", "0"),
         item("1", "30", "-0.0")}});
  save({"2", "2025-02-02", {item("1", "40", "0.0"), item("1", "2", "-0")}});
  const std::vector<LedgerRow> ledger = db_.sales_ledger("2025-02-01", "2025-02-28");
  ASSERT_EQ(ledger.size(), 2U);
  for (const LedgerRow& row : ledger) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(texts(row.by_rate),
              texts(page_groups(db_.invoice(row.id).second, RateGrouping::value)));
  }
  EXPECT_EQ(ledger_rates(ledger), (std::vector<std::string>{"0", "18"}));
  const Texts summary = {{"0", "102.00", "0.00"}, {"18", "5.00", "0.90"}};
  EXPECT_EQ(texts(db_.vat_summary("2025-02-01", "2025-02-28")), summary);
  EXPECT_EQ(texts(vat_summary_of(ledger)), summary);
}

// A file as the program wrote it before the reports: the same three tables,
// no indexes. Opening it adds the indexes and changes nothing else.
TEST(ReportsUpgrade, AFileWithoutTheIndexesIsUpgradedOnOpen) {
  TempDir dir;
  const fs::path file = dir / "fakturi.db";
  exec(file, R"sql(
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '');
CREATE TABLE invoices (
    id INTEGER PRIMARY KEY AUTOINCREMENT, number TEXT NOT NULL UNIQUE,
    issue_date TEXT NOT NULL, due_date TEXT NOT NULL DEFAULT '',
    customer_name TEXT NOT NULL, customer_address TEXT NOT NULL DEFAULT '',
    customer_tax_no TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '',
    subtotal TEXT NOT NULL, vat_total TEXT NOT NULL, grand_total TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE invoice_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
    position INTEGER NOT NULL, description TEXT NOT NULL, unit TEXT NOT NULL DEFAULT 'пар.',
    quantity TEXT NOT NULL, price TEXT NOT NULL, vat_rate TEXT NOT NULL, base TEXT NOT NULL,
    vat_amount TEXT NOT NULL, total TEXT NOT NULL);
INSERT INTO invoices (number, issue_date, customer_name, subtotal, vat_total, grand_total)
VALUES ('001/2024', '2024-05-05', 'Стар купувач', '10.00', '1.80', '11.80');
INSERT INTO invoice_items (invoice_id, position, description, quantity, price, vat_rate, base,
                           vat_amount, total)
VALUES (1, 1, 'Стара ставка', '1', '10.00', '18', '10.00', '1.80', '11.80');
)sql");
  const auto schema = [&] {
    sqlite3* db = nullptr;
    sqlite3_open(path_utf8(file).c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name", -1, &stmt,
                       nullptr);
    Texts rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      auto& row = rows.emplace_back();
      for (int i = 0; i < 3; ++i) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        row.push_back(t != nullptr ? t : "");
      }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  };
  Texts before = schema();

  Database db(file);
  Texts after = schema();
  // Opening adds only new objects: the reports' indexes and the payments
  // table with its index, the index of the documents' references, the
  // e-Faktura answers' table with its index, the tables of the invoices'
  // issue, the buyers' table with the index of its key; what the file held
  // stays exactly as it was.
  const std::set<std::string> added{"invoices_by_issue_date", "invoice_items_by_invoice",
                                    "payments",               "payments_invoice_id",
                                    "invoices_by_reference",  "efaktura_documents",
                                    "efaktura_documents_euid", "invoice_issue",
                                    "invoice_seller",         "logos",
                                    "sqlite_autoindex_logos_1", "buyers",
                                    "sqlite_autoindex_buyers_1"};
  const std::size_t before_size = before.size();
  // The invoices gain the columns of the kinds of document at their end, and nothing else.
  const std::string kind_columns =
      ", kind TEXT NOT NULL DEFAULT 'invoice', refers_to INTEGER, reason_code TEXT NOT NULL "
      "DEFAULT '', reason TEXT NOT NULL DEFAULT ''";
  for (auto& row : after) {
    if (row[1] != "invoices") continue;
    const std::size_t at = row[2].find(kind_columns);
    ASSERT_NE(at, std::string::npos) << row[2];
    row[2].erase(at, kind_columns.size());
  }
  std::erase_if(after, [&](const auto& row) {
    if (before.end() != std::find(before.begin(), before.end(), row)) return false;
    EXPECT_TRUE(added.count(row[1]) == 1) << row[1];
    return true;
  });
  EXPECT_EQ(after, before);
  EXPECT_EQ(schema().size(), before_size + added.size());

  const std::vector<LedgerRow> ledger = db.sales_ledger("2024-01-01", "2024-12-31");
  ASSERT_EQ(numbers(ledger), (std::vector<std::string>{"001/2024"}));
  EXPECT_EQ(texts(ledger[0].by_rate), (Texts{{"18", "10.00", "1.80"}}));
}

TEST(ReportsFailure, AFileThatIsNoDatabaseIsADatabaseError) {
  TempDir dir;
  const fs::path file = dir / "fakturi.db";
  Database db(file);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
  EXPECT_THROW(db.sales_ledger("2025-01-01", "2025-12-31"), DatabaseError);
  EXPECT_THROW(db.vat_summary("2025-01-01", "2025-12-31"), DatabaseError);
}

TEST(PresetPeriod, GivesTheMonthQuarterOrYearAroundToday) {
  struct Case {
    const char* today;
    PeriodPreset preset;
    Period period;
  };
  using P = PeriodPreset;
  const Case cases[] = {
      {"2025-01-15", P::this_month, {"2025-01-01", "2025-01-31"}},
      {"2025-01-15", P::last_month, {"2024-12-01", "2024-12-31"}},  // back over the new year
      {"2025-01-15", P::this_quarter, {"2025-01-01", "2025-03-31"}},
      {"2025-01-15", P::last_quarter, {"2024-10-01", "2024-12-31"}},
      {"2025-01-15", P::this_year, {"2025-01-01", "2025-12-31"}},
      {"2024-02-10", P::this_month, {"2024-02-01", "2024-02-29"}},  // leap year
      {"2023-03-31", P::last_month, {"2023-02-01", "2023-02-28"}},
      {"2025-05-31", P::last_month, {"2025-04-01", "2025-04-30"}},
      {"2025-05-31", P::this_quarter, {"2025-04-01", "2025-06-30"}},
      {"2025-05-31", P::last_quarter, {"2025-01-01", "2025-03-31"}},
      {"2025-12-31", P::this_quarter, {"2025-10-01", "2025-12-31"}},
      {"2025-12-31", P::last_quarter, {"2025-07-01", "2025-09-30"}},
      {"2025-09-30", P::this_quarter, {"2025-07-01", "2025-09-30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.today) + " preset " + std::to_string(static_cast<int>(c.preset)));
    EXPECT_EQ(preset_period(c.preset, c.today), c.period);
  }
  EXPECT_THROW(preset_period(P::this_month, "15.01.2025"), InvalidInput);
  EXPECT_THROW(preset_period(P::this_month, "2025-02-30"), InvalidInput);
}

}  // namespace
}  // namespace fakturi
