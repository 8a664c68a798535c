#include "core/receivables.h"

#include "core/payment_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace fakturi {
namespace {

namespace chr = std::chrono;

chr::sys_days day_of(const std::string& storage) {
  return chr::sys_days{chr::year{std::stoi(storage.substr(0, 4))} /
                       chr::month{static_cast<unsigned>(std::stoi(storage.substr(5, 2)))} /
                       chr::day{static_cast<unsigned>(std::stoi(storage.substr(8, 2)))}};
}

std::string storage_of(chr::sys_days day) {
  const chr::year_month_day ymd{day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

std::string shifted(const std::string& date, int days) {
  return storage_of(day_of(date) + chr::days{days});
}

ReceivableDocument document(std::int64_t id, const std::string& buyer, const std::string& tax,
                            const std::string& issue, const std::string& due,
                            const std::string& amount,
                            std::vector<std::pair<std::string, std::string>> payments = {}) {
  ReceivableDocument d;
  d.id = id;
  d.number = std::to_string(id);
  d.buyer_name = buyer;
  d.buyer_tax_no = tax;
  d.issue_date = issue;
  d.due_date = due;
  d.amount = parse_decimal(amount);
  for (const auto& [date, value] : payments) {
    d.payments.push_back({date, parse_decimal(value), "", ""});
    d.paid += parse_decimal(value);
    if (date > d.last_paid_on) d.last_paid_on = date;
  }
  return d;
}

// The ageing worked out another way: days by the standard calendar, amounts
// in whole hundredths, each payment checked against the date.
std::map<std::string, std::array<std::int64_t, 5>> independent_ageing(
    const std::vector<ReceivableDocument>& documents, const std::string& as_at) {
  auto cents = [](const Decimal& value) {
    return std::llround(std::stod(value.to_string()) * 100);
  };
  std::map<std::string, std::array<std::int64_t, 5>> result;
  for (const ReceivableDocument& d : documents) {
    if (day_of(d.issue_date) > day_of(as_at)) continue;
    std::int64_t open = cents(d.amount);
    for (const ReceivedPayment& p : d.payments)
      if (day_of(p.paid_on) <= day_of(as_at)) open -= cents(p.amount);
    if (open <= 0) continue;
    int band = 0;
    if (!d.due_date.empty()) {
      const auto late = (day_of(as_at) - day_of(d.due_date)).count();
      band = late <= 0 ? 0 : late <= 30 ? 1 : late <= 60 ? 2 : late <= 90 ? 3 : 4;
    }
    result[d.buyer_tax_no.empty() ? d.buyer_name : d.buyer_tax_no][band] += open;
  }
  return result;
}

TEST(AgeBand, EdgesOfEachBandCountWholeDaysAcrossMonthsAndLeapYears) {
  struct Case {
    const char* due;
    const char* as_at;
    AgeBand band;
  } cases[] = {
      {"2025-04-01", "2025-03-31", AgeBand::not_due},    // due tomorrow
      {"2025-03-31", "2025-03-31", AgeBand::not_due},    // due today
      {"2025-03-30", "2025-03-31", AgeBand::days_1_30},  // one day late
      {"2025-03-01", "2025-03-31", AgeBand::days_1_30},  // 30
      {"2025-02-28", "2025-03-31", AgeBand::days_31_60},  // 31
      {"2025-01-30", "2025-03-31", AgeBand::days_31_60},  // 60
      {"2025-01-29", "2025-03-31", AgeBand::days_61_90},  // 61
      {"2024-12-31", "2025-03-31", AgeBand::days_61_90},  // 90
      {"2024-12-30", "2025-03-31", AgeBand::over_90},     // 91
      {"2024-01-31", "2024-03-01", AgeBand::days_1_30},   // 30 over 29 February
      {"2024-01-30", "2024-03-01", AgeBand::days_31_60},  // 31 in a leap year
      {"2023-01-30", "2023-03-01", AgeBand::days_1_30},   // 30 in a common year
      {"", "2025-03-31", AgeBand::not_due},
      {"не е датум", "2025-03-31", AgeBand::not_due},
      {"30.03.2025", "2025-03-31", AgeBand::days_1_30},  // a display date reads as well
  };
  for (const Case& c : cases) {
    EXPECT_EQ(age_band(c.due, c.as_at), c.band) << c.due << " at " << c.as_at;
  }
  EXPECT_EQ(days_between("2024-02-28", "2024-03-01"), 2);
  EXPECT_EQ(days_between("2025-01-01", "2024-12-31"), -1);
  EXPECT_THROW(days_between("2025-02-30", "2025-03-01"), InvalidInput);
}

TEST(Ageing, MatchesAnIndependentComputationAtEveryBandEdge) {
  const std::string as_at = "2025-03-31";
  std::vector<ReceivableDocument> documents;
  std::int64_t id = 1;
  // One invoice per edge offset for each of three buyers, partly paid before,
  // on and after the date.
  const int offsets[] = {-5, -1, 0, 1, 29, 30, 31, 59, 60, 61, 89, 90, 91, 400};
  const char* buyers[][2] = {{"Алфа ДООЕЛ", "4030001234567"},
                             {"Алфа ДООЕЛ Скопје", "4030001234567"},  // renamed, same ЕДБ
                             {"Бета", ""}};
  for (const auto& buyer : buyers) {
    for (int offset : offsets) {
      const std::string due = shifted(as_at, -offset);
      const std::string issue = shifted(due, -15);
      documents.push_back(document(id++, buyer[0], buyer[1], issue, due, "1000.01",
                                   {{shifted(as_at, -1), "100.00"},
                                    {as_at, "0.01"},
                                    {shifted(as_at, 1), "300.00"}}));
    }
  }
  // Issued after the date: not yet owed. Issued on it: owed.
  documents.push_back(document(id++, "Бета", "", shifted(as_at, 1), shifted(as_at, 1), "50.00"));
  documents.push_back(document(id++, "Бета", "", as_at, as_at, "7.77"));
  // Paid in full before the date, overpaid, paid only after it.
  documents.push_back(document(id++, "Гама", "", "2025-01-02", "2025-01-10", "10.00",
                               {{"2025-01-05", "10.00"}}));
  documents.push_back(document(id++, "Гама", "", "2025-01-02", "2025-01-10", "10.00",
                               {{"2025-01-05", "12.00"}}));
  documents.push_back(document(id++, "Гама", "", "2025-01-02", "2025-01-10", "10.00",
                               {{"2025-04-05", "10.00"}}));
  // A payment with a date but read only as a sum (none later than the date).
  ReceivableDocument summed = document(id++, "Делта", "", "2025-03-01", "2025-03-10", "99.99");
  summed.paid = parse_decimal("9.99");
  summed.last_paid_on = "2025-03-15";
  documents.push_back(summed);

  const Ageing result = ageing(documents, as_at);
  auto expected = independent_ageing(documents, as_at);
  expected["Делта"] = {0, 9000, 0, 0, 0};  // the summed payment, which the other way cannot see

  ASSERT_EQ(result.rows.size(), expected.size());
  std::array<std::int64_t, 5> expected_totals{};
  Decimal sum_of_rows;
  for (const AgeingRow& row : result.rows) {
    const std::string key = row.tax_no.empty() ? row.name : row.tax_no;
    ASSERT_TRUE(expected.count(key)) << key;
    Decimal row_sum;
    for (int band = 0; band < 5; ++band) {
      EXPECT_EQ(row.bands[band], from_hundredths(expected[key][band])) << key << " band " << band;
      expected_totals[band] += expected[key][band];
      row_sum += row.bands[band];
    }
    EXPECT_EQ(row.total, row_sum);
    sum_of_rows += row.total;
  }
  for (int band = 0; band < 5; ++band)
    EXPECT_EQ(result.totals[band], from_hundredths(expected_totals[band]));
  EXPECT_EQ(result.total, sum_of_rows);

  // The same ЕДБ is one buyer, under the name of its latest invoice.
  EXPECT_EQ(result.rows[0].name, "Алфа ДООЕЛ Скопје");
  EXPECT_EQ(result.rows[0].tax_no, "4030001234567");
  // 1, 29 and 30 days late, 1000.01 less the 100.01 paid by the date, under both names.
  EXPECT_EQ(result.rows[0].bands[1], parse_decimal("5400.00"));
}

TEST(BuyerBalances, GatherByTaxNumberElseNameWithLateAndOverpaidApart) {
  const std::string today = "2025-03-31";
  const std::vector<ReceivableDocument> documents = {
      document(1, "Алфа", " 4030001234567 ", "2025-01-01", "2025-01-15", "100.00",
               {{"2025-01-20", "40.00"}}),                                     // 60.00 late
      document(2, "Алфа ДОО", "4030001234567", "2025-03-01", "2025-03-20", "50.50"),  // late
      document(3, "Алфа", "4030001234567", "2025-03-25", "2025-03-31", "20.00"),  // due today
      document(4, "Алфа", "4030001234567", "2025-02-01", "2025-02-10", "10.00",
               {{"2025-02-05", "15.00"}}),                                     // 5.00 overpaid
      document(5, "Алфа", "", "2025-01-01", "2025-01-02", "1.00"),  // no ЕДБ: another buyer
      document(6, "Бета", "", "2025-01-01", "", "3.00"),              // no due date: not late
  };
  const std::vector<BuyerBalance> rows = buyer_balances(documents, today);
  ASSERT_EQ(rows.size(), 3u);

  // Of two equal names, the one with the ЕДБ first (the order of the keys).
  EXPECT_EQ(rows[1].name, "Алфа");
  EXPECT_EQ(rows[1].tax_no, "");
  EXPECT_EQ(rows[1].late, parse_decimal("1.00"));
  EXPECT_EQ(rows[1].oldest_late_due, "2025-01-02");

  const BuyerBalance& alfa = rows[0];
  EXPECT_EQ(alfa.name, "Алфа");  // its latest invoice, issued 2025-03-25
  EXPECT_EQ(alfa.tax_no, "4030001234567");
  EXPECT_EQ(alfa.documents, 4);
  EXPECT_EQ(alfa.invoiced, parse_decimal("180.50"));
  EXPECT_EQ(alfa.paid, parse_decimal("55.00"));
  EXPECT_EQ(alfa.owed, parse_decimal("130.50"));  // overpaid 5.00 does not lower it
  EXPECT_EQ(alfa.late, parse_decimal("110.50"));
  EXPECT_EQ(alfa.overpaid, parse_decimal("5.00"));
  EXPECT_EQ(alfa.oldest_late_due, "2025-01-15");

  EXPECT_EQ(rows[2].name, "Бета");
  EXPECT_EQ(rows[2].owed, parse_decimal("3.00"));
  EXPECT_EQ(rows[2].late, Decimal{});
  EXPECT_EQ(rows[2].oldest_late_due, "");

  const BuyerBalance total = balance_totals(rows);
  EXPECT_EQ(total.invoiced, parse_decimal("184.50"));
  EXPECT_EQ(total.owed, parse_decimal("134.50"));
  EXPECT_EQ(total.late, parse_decimal("111.50"));
  EXPECT_EQ(total.documents, 6);
}

// A buyer's invoices with payments before, on and after a date, overpaid,
// paid after it, and issued after it; the card, the open items and the late
// items against sums worked out by hand in hundredths.
class BuyerDocuments : public ::testing::Test {
 protected:
  const std::string as_at = "2025-03-31";
  std::vector<ReceivableDocument> documents = {
      document(1, "Алфа", "4030001234567", "2025-01-10", "2025-01-30", "100.00",
               {{"2025-02-01", "30.00"},
                {"2025-04-02", "70.00"}}),  // 70.00 open at the date, 60 days late
      document(2, "Алфа ДОО", "4030001234567", "2025-03-31", "2025-04-10",
               "50.50"),  // issued on the date
      document(3, "Алфа ДОО", "4030001234567", "2025-02-01", "2025-02-10", "10.00",
               {{"2025-02-05", "15.00"}}),  // overpaid by 5.00
      document(4, "Алфа ДОО", "4030001234567", "2025-04-01", "2025-04-01", "9.99"),  // after it
      document(5, "Алфа ДОО", "4030001234567", "2025-01-01", "2025-03-30", "20.00",
               {{"2025-01-01", "20.00"}}),  // paid in full the day it was issued
      document(6, "Бета", "", "2025-03-01", "2025-03-30", "5.00"),  // another buyer
  };
  const std::string key = buyer_key("Алфа", "4030001234567");
  ReceivableDocument& first() { return documents[0]; }
};

TEST_F(BuyerDocuments, CardRunsTheBalanceInDateOrderInvoicesBeforePaymentsOfTheirDay) {
  first().payments[0].note = "прв дел";
  const BuyerCard card = buyer_card(documents, key);
  EXPECT_EQ(card.name, "Алфа ДОО");  // of the latest invoice
  struct Line {
    CardLine::Kind kind;
    const char* date;
    const char* number;
    const char* debit;
    const char* credit;
    const char* balance;
  };
  using K = CardLine::Kind;
  const Line expected[] = {
      {K::invoice, "2025-01-01", "5", "20.00", "0", "20.00"},
      {K::payment, "2025-01-01", "5", "0", "20.00", "0.00"},
      {K::invoice, "2025-01-10", "1", "100.00", "0", "100.00"},
      {K::invoice, "2025-02-01", "3", "10.00", "0", "110.00"},
      {K::payment, "2025-02-01", "1", "0", "30.00", "80.00"},
      {K::payment, "2025-02-05", "3", "0", "15.00", "65.00"},
      {K::invoice, "2025-03-31", "2", "50.50", "0", "115.50"},
      {K::invoice, "2025-04-01", "4", "9.99", "0", "125.49"},
      {K::payment, "2025-04-02", "1", "0", "70.00", "55.49"},
  };
  ASSERT_EQ(card.lines.size(), std::size(expected));
  for (std::size_t i = 0; i < card.lines.size(); ++i) {
    const CardLine& line = card.lines[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(line.kind, expected[i].kind);
    EXPECT_EQ(line.date, expected[i].date);
    EXPECT_EQ(line.number, expected[i].number);
    EXPECT_EQ(line.debit, parse_decimal(expected[i].debit));
    EXPECT_EQ(line.credit, parse_decimal(expected[i].credit));
    EXPECT_EQ(line.balance, parse_decimal(expected[i].balance));
  }
  EXPECT_EQ(card.lines[4].note, "прв дел");
  EXPECT_EQ(card.invoiced, parse_decimal("190.49"));
  EXPECT_EQ(card.paid, parse_decimal("135.00"));
  EXPECT_EQ(card.balance, parse_decimal("55.49"));
  EXPECT_EQ(card.overpaid, parse_decimal("5.00"));
  EXPECT_TRUE(buyer_card(documents, buyer_key("Нема", "")).lines.empty());
}

TEST_F(BuyerDocuments, OpenItemsAtADateCountOnlyWhatWasIssuedAndPaidByItOverpaidAsCredit) {
  const OpenItems open = open_items(documents, key, as_at);
  EXPECT_EQ(open.name, "Алфа ДОО");
  EXPECT_EQ(open.tax_no, "4030001234567");
  ASSERT_EQ(open.items.size(), 3u);  // 1, 3 and 2; 5 is settled, 4 not yet issued
  EXPECT_EQ(open.items[0].id, 1);
  EXPECT_EQ(open.items[0].paid, parse_decimal("30.00"));
  EXPECT_EQ(open.items[0].owed, parse_decimal("70.00"));
  EXPECT_EQ(open.items[0].days_late, 60);
  EXPECT_EQ(open.items[1].id, 3);
  EXPECT_EQ(open.items[1].owed, parse_decimal("-5.00"));
  EXPECT_EQ(open.items[2].id, 2);
  EXPECT_EQ(open.items[2].days_late, 0);
  EXPECT_EQ(open.balance, parse_decimal("115.50"));

  // A reminder lists only what is owed and past due.
  const OpenItems late = late_items(open);
  ASSERT_EQ(late.items.size(), 1u);
  EXPECT_EQ(late.items[0].id, 1);
  EXPECT_EQ(late.balance, parse_decimal("70.00"));

  // Once the last payment is in, only the credit and the new invoices are open.
  const OpenItems later = open_items(documents, key, "2025-04-02");
  EXPECT_EQ(later.balance, parse_decimal("55.49"));
  EXPECT_EQ(later.balance, buyer_card(documents, key).balance);
}

TEST_F(BuyerDocuments, EveryOpenItemsLeavesOutBuyersWithoutABalance) {
  documents.push_back(
      document(7, "Гама", "", "2025-01-01", "2025-01-02", "8.00", {{"2025-01-02", "8.00"}}));
  const std::vector<OpenItems> all = every_open_items(documents, as_at);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "Алфа ДОО");
  EXPECT_EQ(all[0].balance, parse_decimal("115.50"));
  EXPECT_EQ(all[1].name, "Бета");
  EXPECT_EQ(all[1].items.at(0).days_late, 1);
}

// With the amount to pay rounded to the denar, a buyer who paid what the
// invoice asks owes nothing and has paid nothing over, in the balances, the
// card, the open items and the ageing alike; the invoice and its note are
// added exactly and rounded once.
TEST(RoundedPayable, TheBuyerOwesWhatTheInvoiceAsksEverywhere) {
  struct Case {
    bool round;
    const char* paid;
    const char* owed;
    const char* overpaid;
  };
  const Case cases[] = {
      {true, "10175.00", "0", "0"},      // 10 174.80 - 0.60 + 0.30 = 10 174.50, asked 10 175
      {true, "10174.50", "0.50", "0"},   // the exact sum is short of what is asked
      {false, "10175.00", "0", "0.50"},  // not rounded: the exact sum is asked
      {false, "10174.50", "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.round ? "rounded, paid " : "exact, paid ") + c.paid);
    ReceivableDocument invoice = document(1, "Алфа", "403", "2025-01-10", "2025-01-20",
                                          "10174.80", {{"2025-01-15", c.paid}});
    invoice.notes.push_back({2, DocumentKind::credit_note, "КО-1", "2025-01-12",
                             parse_decimal("-0.60")});
    invoice.notes.push_back({3, DocumentKind::debit_note, "КЗ-1", "2025-01-13",
                             parse_decimal("0.30")});
    invoice.round_payable = c.round;
    const std::vector<ReceivableDocument> documents = {invoice};
    const std::string key = buyer_key("Алфа", "403");

    const std::vector<BuyerBalance> balances = buyer_balances(documents, "2025-03-01");
    ASSERT_EQ(balances.size(), 1u);
    EXPECT_EQ(balances[0].owed, parse_decimal(c.owed));
    EXPECT_EQ(balances[0].late, parse_decimal(c.owed));
    EXPECT_EQ(balances[0].overpaid, parse_decimal(c.overpaid));

    const BuyerCard card = buyer_card(documents, key);
    EXPECT_EQ(card.overpaid, parse_decimal(c.overpaid));
    EXPECT_EQ(card.balance, parse_decimal(c.owed) - parse_decimal(c.overpaid));
    EXPECT_EQ(card.lines.back().balance, card.balance);

    const OpenItems open = open_items(documents, key, "2025-03-01");
    EXPECT_EQ(open.balance, card.balance);
    EXPECT_EQ(ageing(documents, "2025-03-01").total, parse_decimal(c.owed));
  }
}

TEST(BuyerBalances, SortByEveryColumnBothWaysAndSearchNameOrTaxNumber) {
  const std::vector<ReceivableDocument> documents = {
      document(1, "Алфа", "403", "2025-01-01", "2025-01-15", "100.00", {{"2025-01-20", "90.00"}}),
      document(2, "Бета", "", "2025-01-01", "2025-02-15", "30.00"),
      document(3, "Гама", "401", "2025-01-01", "2025-12-15", "50.00", {{"2025-01-20", "50.00"}}),
      document(4, "Делта", "402", "2025-01-01", "2025-01-02", "20.00", {{"2025-01-03", "5.00"}}),
  };
  const std::vector<BuyerBalance> balances = buyer_balances(documents, "2025-03-31");
  struct Case {
    BalanceColumn column;
    std::vector<std::string> ascending;  // names
  } cases[] = {
      {BalanceColumn::name, {"Алфа", "Бета", "Гама", "Делта"}},
      {BalanceColumn::tax_no, {"Бета", "Гама", "Делта", "Алфа"}},
      {BalanceColumn::invoiced, {"Делта", "Бета", "Гама", "Алфа"}},
      {BalanceColumn::paid, {"Бета", "Делта", "Гама", "Алфа"}},
      {BalanceColumn::owed, {"Гама", "Алфа", "Делта", "Бета"}},
      {BalanceColumn::late, {"Гама", "Алфа", "Делта", "Бета"}},
      // Nothing late sorts after every date.
      {BalanceColumn::oldest_late_due, {"Делта", "Алфа", "Бета", "Гама"}},
  };
  for (const Case& c : cases) {
    for (const bool descending : {false, true}) {
      std::vector<BuyerBalance> rows = balances;
      sort_balances(rows, c.column, descending);
      std::vector<std::string> names;
      for (const BuyerBalance& row : rows) names.push_back(row.name);
      std::vector<std::string> expected = c.ascending;
      if (descending) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(names, expected) << static_cast<int>(c.column) << (descending ? " down" : " up");
    }
  }
  EXPECT_TRUE(buyer_matches(balances[0], ""));
  EXPECT_TRUE(buyer_matches(balances[0], "алф"));
  EXPECT_TRUE(buyer_matches(balances[0], "АЛФ"));
  EXPECT_TRUE(buyer_matches(balances[0], "03"));
  EXPECT_FALSE(buyer_matches(balances[0], "бета"));
}

TEST(Dates, PlusDaysCrossesMonthsYearsAndLeapDays) {
  EXPECT_EQ(date_plus_days("2024-02-28", 1), "2024-02-29");
  EXPECT_EQ(date_plus_days("2025-02-28", 1), "2025-03-01");
  EXPECT_EQ(date_plus_days("31.12.2025", 8), "2026-01-08");
  EXPECT_EQ(date_plus_days("2025-01-08", -8), "2024-12-31");
  EXPECT_THROW(date_plus_days("2025-02-30", 1), InvalidInput);
}

}  // namespace
}  // namespace fakturi
