#include "core/payment_status.h"

#include "core/amounts.h"
#include "core/database.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fakturi {
namespace {

struct StatusCase {
  const char* name;
  const char* total;
  const char* paid;
  PaymentState state;
  const char* owed;
};

const StatusCase STATUS_CASES[] = {
    {"nothing paid", "118.00", "0", PaymentState::unpaid, "118.00"},
    {"a first part", "118.00", "100.00", PaymentState::partly_paid, "18.00"},
    {"one cent short", "1234567.89", "1234567.88", PaymentState::partly_paid, "0.01"},
    {"exactly paid", "118.00", "118.00", PaymentState::paid, "0.00"},
    {"paid in another form of the value", "118.00", "118", PaymentState::paid, "0.00"},
    {"paid more", "118.00", "118.01", PaymentState::overpaid, "0.00"},
    {"a correction lowered the total", "100.00", "118.00", PaymentState::overpaid, "0.00"},
    {"nothing to pay", "0.00", "0", PaymentState::paid, "0.00"},
    {"beyond double precision", "12345678901234567890123.45", "12345678901234567890123.44",
     PaymentState::partly_paid, "0.01"},
};

TEST(PaymentStatus, WorksOutTheStateAndWhatIsOwedExactly) {
  for (const StatusCase& c : STATUS_CASES) {
    SCOPED_TRACE(c.name);
    const PaymentStatus status =
        payment_status(parse_decimal(c.total), parse_decimal(c.paid), "", "2025-03-20");
    EXPECT_EQ(status.state, c.state);
    EXPECT_EQ(fmt(status.owed), fmt(parse_decimal(c.owed)));
    EXPECT_FALSE(status.overdue);
  }
}

TEST(PaymentStatus, IsOverdueFromTheDayAfterTheDueDateWhileNotFullyPaid) {
  struct Case {
    const char* due;
    const char* paid;
    bool overdue;
  };
  const Case cases[] = {
      {"2025-03-19", "0", true},       {"2025-03-19", "50.00", true},
      {"2025-03-20", "0", false},      {"2025-03-21", "0", false},
      {"2025-03-19", "118.00", false}, {"2025-03-19", "200.00", false},
      {"2024-12-31", "0", true},       {"", "0", false},
      {"19.03.2025", "0", true},       {"не е датум", "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.due) + " paid " + c.paid);
    EXPECT_EQ(
        payment_status(parse_decimal("118.00"), parse_decimal(c.paid), c.due, "2025-03-20").overdue,
        c.overdue);
  }
}

TEST(PaymentStatus, NamesEveryStateInMacedonian) {
  EXPECT_EQ(state_text(PaymentState::unpaid), "Неплатена");
  EXPECT_EQ(state_text(PaymentState::partly_paid), "Делумно платена");
  EXPECT_EQ(state_text(PaymentState::paid), "Платена");
  EXPECT_EQ(state_text(PaymentState::overpaid), "Преплатена");
}

TEST(Hundredths, ReadsTheProgramsAmountTextsAsParseDecimalDoesAndLeavesTheRestToIt) {
  for (const char* text : {"0.00", "118.00", "-2.35", "-0.00", "00012.30", "9999999999999999.99",
                           "-9999999999999999.99"}) {
    SCOPED_TRACE(text);
    const std::optional<std::int64_t> h = hundredths(std::string_view(text));
    ASSERT_TRUE(h);
    // The same value with the same digits; a zero loses its sign ("-0.00" is 0).
    EXPECT_EQ(from_hundredths(*h), parse_decimal(text));
    EXPECT_EQ(from_hundredths(*h).exponent(), parse_decimal(text).exponent());
    EXPECT_EQ(hundredths(parse_decimal(text)), h);
  }
  for (const char* text : {"", "118", "0.5", "1.005", ".50", "+1.00", " 1.00", "1 000.00", "1,00",
                           "1e2", "12a.00", "99999999999999999.99", "NaN"}) {
    EXPECT_FALSE(hundredths(std::string_view(text))) << text;
  }
  EXPECT_FALSE(hundredths(parse_decimal("1.5")));
  EXPECT_FALSE(hundredths(parse_decimal("100000000000000000.00")));
  EXPECT_EQ(from_hundredths(std::numeric_limits<std::int64_t>::min()).to_string(),
            "-92233720368547758.08");
}

InvoiceListRow row(const char* total, const char* paid) {
  InvoiceListRow r;
  r.grand_total = total;
  r.paid = parse_decimal(paid);
  return r;
}

TEST(TotalOwed, AddsWhatIsStillOwedAndNeitherOverpaymentsNorUnreadableRows) {
  std::vector<InvoiceListRow> rows = {row("118.00", "0"), row("0.30", "0.10"),
                                      row("100.00", "150.00"), row("50.00", "50.00")};
  InvoiceListRow unreadable = row("118.00", "0");
  unreadable.paid.reset();
  rows.push_back(unreadable);
  EXPECT_EQ(total_owed(rows, false).to_string(), "118.20");
  EXPECT_EQ(fmt(total_owed({}, false)), "0.00");

  // Sums past 2^63 hundredths, and amounts of other forms, stay exact.
  std::vector<InvoiceListRow> large(11, row("9999999999999999.99", "0"));
  large.push_back(row("100", "0.5"));
  EXPECT_EQ(total_owed(large, false).to_string(), "110000000000000099.39");
}

// With rounding on, what is owed is measured against the total rounded to
// the denar, in hundredths and in Decimal alike: 95 536 paid on 95 536.20
// settles it, and 0.30 owed on a total of 0.30 is nothing to pay.
TEST(TotalOwed, MeasuresAgainstTheAmountToPayWhenRounded) {
  struct Case {
    const char* total;
    const char* paid;
    bool fully_paid;
    const char* owed;
  };
  const Case cases[] = {
      {"95536.20", "95536.00", true, "0.00"},
      {"95536.20", "95535.00", false, "1.00"},
      {"95536.50", "95536.00", false, "1.00"},
      {"95536.50", "95537.00", true, "0.00"},
      {"0.30", "0", true, "0.00"},
      {"118", "117.5", false, "0.5"},                                 // not in hundredths
      {"99999999999999999.60", "0", false, "100000000000000000.00"},  // past 18 digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.total) + " paid " + c.paid);
    EXPECT_EQ(fully_paid(row(c.total, c.paid), true), c.fully_paid);
    EXPECT_EQ(fmt(total_owed({row(c.total, c.paid)}, true)), fmt(parse_decimal(c.owed)));
    const PaymentStatus status =
        payment_status(amount_to_pay(parse_decimal(c.total), true), parse_decimal(c.paid), "", "");
    EXPECT_EQ(status.state == PaymentState::paid || status.state == PaymentState::overpaid,
              c.fully_paid);
  }
  EXPECT_FALSE(fully_paid(row("95536.20", "95536.00"), false));
  EXPECT_EQ(amount_to_pay(parse_decimal("1E+26"), true), parse_decimal("1E+26"));  // kept as it is
}

// Late as at 2025-06-10: still owing part of the amount to pay, notes and a
// cancellation counted, and due before that day; what is late adds the owed
// parts of those alone, in hundredths and in Decimal alike.
TEST(Late, IsWhatIsStillOwedPastTheDueDateWithNotesAndCancellationCounted) {
  struct Case {
    const char* name;
    const char* total;
    const char* paid;
    const char* due;
    std::optional<const char*> changes;  // the notes' and cancellation's totals
    DocumentKind kind;
    bool late;
    const char* late_owed;  // what it adds to the late total
  };
  const Case cases[] = {
      {"unpaid, due the day before",
       "118.00",
       "0",
       "2025-06-09",
       {},
       DocumentKind::invoice,
       true,
       "118.00"},
      {"partly paid, due long ago",
       "1180.00",
       "1000.00",
       "2025-01-31",
       {},
       DocumentKind::invoice,
       true,
       "180.00"},
      {"due on the day itself", "118.00", "0", "2025-06-10", {}, DocumentKind::invoice, false, "0"},
      {"due date in display form",
       "118.00",
       "0",
       "09.06.2025",
       {},
       DocumentKind::invoice,
       true,
       "118.00"},
      {"no due date", "118.00", "0", "", {}, DocumentKind::invoice, false, "0"},
      {"paid in full", "118.00", "118.00", "2025-01-31", {}, DocumentKind::invoice, false, "0"},
      {"paid the rounded amount",
       "95536.20",
       "95536.00",
       "2025-01-31",
       {},
       DocumentKind::invoice,
       false,
       "0"},
      {"a credit note takes the rest away", "118.00", "59.00", "2025-01-31", "-59.00",
       DocumentKind::invoice, false, "0"},
      {"a debit note adds to it", "118.00", "118.00", "2025-01-31", "23.60", DocumentKind::invoice,
       true, "24.00"},
      {"cancelled", "118.00", "0", "2025-01-31", "-118.00", DocumentKind::invoice, false, "0"},
      {"amounts not in hundredths",
       "118",
       "17.5",
       "2025-01-31",
       {},
       DocumentKind::invoice,
       true,
       "100.5"},
      {"a pro-forma owes nothing",
       "118.00",
       "0",
       "2025-01-31",
       {},
       DocumentKind::proforma,
       false,
       "0"},
      {"a credit note owes nothing",
       "-118.00",
       "0",
       "2025-01-31",
       {},
       DocumentKind::credit_note,
       false,
       "0"},
  };
  std::vector<InvoiceListRow> rows;
  Decimal expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InvoiceListRow r = row(c.total, c.paid);
    r.due_date = c.due;
    r.kind = c.kind;
    if (c.changes) r.changes = parse_decimal(*c.changes);
    EXPECT_EQ(late(r, true, "2025-06-10"), c.late);
    EXPECT_EQ(fmt(total_late({r}, true, "2025-06-10")), fmt(parse_decimal(c.late_owed)));
    rows.push_back(r);
    expected += parse_decimal(c.late_owed);
  }
  EXPECT_EQ(fmt(total_late(rows, true, "2025-06-10")), fmt(expected));

  InvoiceListRow unreadable = row("118.00", "0");
  unreadable.due_date = "2025-01-31";
  unreadable.paid.reset();
  EXPECT_FALSE(late(unreadable, true, "2025-06-10"));
  unreadable = row("118.00", "0");
  unreadable.due_date = "2025-01-31";
  unreadable.changes_unreadable = true;
  EXPECT_FALSE(late(unreadable, true, "2025-06-10"));
  EXPECT_EQ(fmt(total_late({unreadable}, true, "2025-06-10")), "0.00");
}

}  // namespace
}  // namespace fakturi
