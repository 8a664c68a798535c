#include "core/payment_status.h"

#include "core/amounts.h"
#include "core/database.h"

#include <gtest/gtest.h>

#include <string>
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

InvoiceListRow row(const char* total, const char* paid) {
  InvoiceListRow r;
  r.grand_total = total;
  r.total = parse_decimal(total);
  r.paid = parse_decimal(paid);
  return r;
}

TEST(TotalOwed, AddsWhatIsStillOwedAndNeitherOverpaymentsNorUnreadableRows) {
  std::vector<InvoiceListRow> rows = {row("118.00", "0"), row("0.30", "0.10"),
                                      row("100.00", "150.00"), row("50.00", "50.00")};
  InvoiceListRow unreadable = row("118.00", "0");
  unreadable.paid.reset();
  rows.push_back(unreadable);
  EXPECT_EQ(total_owed(rows).to_string(), "118.20");
  EXPECT_EQ(fmt(total_owed({})), "0.00");
}

}  // namespace
}  // namespace fakturi
