#include "workflows/payments.h"

#include "tests/workflows/workflow_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

constexpr std::string_view TODAY = "2025-06-30";

class Payments : public WorkflowTest {
 protected:
  // An invoice of 1 180.00 issued on 05.03.2025.
  std::int64_t invoice() { return add_invoice("012/2025"); }

  PaymentOutcome record(std::int64_t id, const std::string& date, const std::string& amount,
                        PaymentConsent consent = {}) {
    return record_payment(*store, id, {date, amount, "  по извод  ", "P12"}, consent, TODAY);
  }
  std::vector<std::string> stored(std::int64_t id) {
    std::vector<std::string> rows;
    for (const PaymentRow& p : store->payments(id)) rows.push_back(p.paid_on + " " + p.amount);
    return rows;
  }
};

TEST_F(Payments, RecordsTheTypedAmountAndDateWithTheNoteTrimmedAndThePaymentType) {
  const std::int64_t id = invoice();
  const PaymentOutcome outcome = record(id, " 5.3.2025 ", "1 000,5");
  ASSERT_EQ(outcome.kind, PaymentOutcome::recorded);
  ASSERT_EQ(store->payments(id).size(), 1u);
  EXPECT_EQ(store->payments(id)[0].note, "по извод");
  EXPECT_EQ(store->payments(id)[0].payment_type, "P12");
  EXPECT_EQ(stored(id), std::vector<std::string>{"2025-03-05 1000.50"});
  EXPECT_EQ(store->payments(id)[0].id, outcome.payment_id);
}

// An amount with three decimals is refused, not rounded: "12.500" reads as
// twelve thousand five hundred in Macedonian writing.
TEST_F(Payments, RefusesWhatIsNoPositiveAmountOfAtMostTwoDecimals) {
  const std::int64_t id = invoice();
  struct Case {
    const char* amount;
    PaymentOutcome::Kind kind;
  };
  const Case cases[] = {
      {"12.500", PaymentOutcome::too_many_decimals}, {"12,505", PaymentOutcome::too_many_decimals},
      {"0,004", PaymentOutcome::too_many_decimals},  {"1E-3", PaymentOutcome::too_many_decimals},
      {"", PaymentOutcome::bad_amount},              {"0", PaymentOutcome::bad_amount},
      {"-5", PaymentOutcome::bad_amount},            {"сто", PaymentOutcome::bad_amount},
      {"inf", PaymentOutcome::bad_amount},           {"nan", PaymentOutcome::bad_amount},
      {"1e26", PaymentOutcome::bad_amount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(record(id, "05.03.2025", c.amount).kind, c.kind);
  }
  EXPECT_EQ(record(id, "31.02.2025", "100").kind, PaymentOutcome::bad_date);
  EXPECT_TRUE(stored(id).empty());
  // Two decimals, one, none and a whole exponent all read.
  for (const char* amount : {"12.50", "12,5", "12", "1e1"}) {
    SCOPED_TRACE(amount);
    EXPECT_EQ(record(id, "05.03.2025", amount).kind, PaymentOutcome::recorded);
  }
  EXPECT_EQ(stored(id), (std::vector<std::string>{"2025-03-05 12.50", "2025-03-05 12.50",
                                                  "2025-03-05 12.00", "2025-03-05 10.00"}));
}

// A payment dated before the invoice was issued is asked about like one
// dated after today; each question goes away with its consent only.
TEST_F(Payments, AsksAboutADateAfterTodayOrBeforeTheIssueDate) {
  const std::int64_t id = invoice();
  PaymentOutcome outcome = record(id, "01.07.2025", "100");
  EXPECT_EQ(outcome.kind, PaymentOutcome::ask_after_today);
  EXPECT_EQ(outcome.paid_on, "2025-07-01");

  outcome = record(id, "04.03.2024", "100");
  EXPECT_EQ(outcome.kind, PaymentOutcome::ask_before_issue);
  EXPECT_EQ(outcome.issue_date, "2025-03-05");
  EXPECT_EQ(record(id, "04.03.2024", "100", PaymentConsent{true, false, false}).kind,
            PaymentOutcome::ask_before_issue);
  EXPECT_TRUE(stored(id).empty());

  EXPECT_EQ(record(id, "04.03.2024", "100", PaymentConsent{false, true, false}).kind,
            PaymentOutcome::recorded);
  EXPECT_EQ(record(id, "05.03.2025", "100").kind, PaymentOutcome::recorded);
  EXPECT_EQ(record(id, "01.07.2025", "100", PaymentConsent{true, false, false}).kind,
            PaymentOutcome::recorded);
  EXPECT_EQ(stored(id).size(), 3u);
}

TEST_F(Payments, AsksAboutMoreThanIsOwedCountingWhatTheOtherCopyRecorded) {
  const std::int64_t id = invoice();
  other_copy->add_payment(id, "2025-03-10", "1100.00", "");
  PaymentOutcome outcome = record(id, "10.03.2025", "100");
  EXPECT_EQ(outcome.kind, PaymentOutcome::ask_more_than_owed);
  EXPECT_EQ(outcome.owed, Decimal(false, 8000, -2));
  EXPECT_EQ(record(id, "10.03.2025", "80").kind, PaymentOutcome::recorded);
  EXPECT_EQ(record(id, "10.03.2025", "100", PaymentConsent{false, false, true}).kind,
            PaymentOutcome::recorded);

  const PaymentAccount account = read_account(*store, *store->invoice(id).first, TODAY);
  ASSERT_TRUE(account.status);
  EXPECT_EQ(account.status->state, PaymentState::overpaid);
  EXPECT_EQ(account.overpaid_by.to_string(), "100.00");
  EXPECT_EQ(account.paid->to_string(), "1280.00");
}

TEST_F(Payments, TellsAnInvoiceDeletedMeanwhile) {
  const std::int64_t id = invoice();
  const InvoiceRow known = *store->invoice(id).first;
  other_copy->delete_invoice(id);
  EXPECT_EQ(record(id, "10.03.2025", "100").kind, PaymentOutcome::gone);
  const PaymentAccount account = read_account(*store, known, TODAY);
  EXPECT_TRUE(account.invoice_gone);
  EXPECT_EQ(account.invoice.number, "012/2025");
}

TEST_F(Payments, AnAmountThatDoesNotReadLeavesTheSumsUnknown) {
  const std::int64_t id = invoice();
  store->add_payment(id, "2025-03-10", "сто", "");
  const PaymentAccount account = read_account(*store, *store->invoice(id).first, TODAY);
  EXPECT_FALSE(account.paid);
  EXPECT_FALSE(account.status);
  // Nothing is measured against an unknown sum; the payment is recorded.
  EXPECT_EQ(record(id, "10.03.2025", "5000").kind, PaymentOutcome::recorded);
}

// The payment another copy deleted first is no failure the second time, and
// the other payments and what they come to stay.
TEST_F(Payments, DeletesOnePaymentAndToleratesOneDeletedMeanwhile) {
  const std::int64_t id = invoice();
  const std::int64_t first = record(id, "10.03.2025", "100").payment_id;
  ASSERT_EQ(record(id, "11.03.2025", "200").kind, PaymentOutcome::recorded);
  delete_payment(*other_copy, first);
  EXPECT_NO_THROW(delete_payment(*store, first));
  EXPECT_EQ(stored(id), std::vector<std::string>{"2025-03-11 200.00"});
  const PaymentAccount account = read_account(*store, *store->invoice(id).first, TODAY);
  ASSERT_TRUE(account.status);
  EXPECT_EQ(account.status->owed.to_string(), "980.00");
}

// The texts come from the authority's list; a code it does not hold (from
// a later list) shows as itself, and none given as nothing.
TEST(PaymentTypes, AreTheAuthoritysListWithItsTexts) {
  ASSERT_FALSE(payment_types().empty());
  EXPECT_EQ(payment_types().front().code, "P10");
  EXPECT_EQ(payment_type_text("P10"), "Плаќање во готово");
  EXPECT_EQ(payment_type_text("P17"), "Компензација");
  EXPECT_EQ(payment_type_text("P99"), "P99");
  EXPECT_EQ(payment_type_text(""), "");
}

}  // namespace
}  // namespace fakturi::testing
