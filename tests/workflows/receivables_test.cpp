#include "workflows/receivables.h"

#include "core/payment_status.h"
#include "tests/workflows/workflow_fixture.h"
#include "workflows/payments.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fakturi::testing {
namespace {

class ReceivablesReading : public WorkflowTest {
 protected:
  std::int64_t invoice(const std::string& number, const std::string& buyer, const std::string& tax,
                       const std::string& issue, const std::string& due, const std::string& total) {
    return store->save_invoice({number, issue, due, buyer, "", tax, "", total, "0.00", total}, {});
  }
};

TEST_F(ReceivablesReading, BalancesAndAgeingFromTheStoreCountOnlyPaymentsByTheDate) {
  const auto first = invoice("001/2025", "Алфа", "4030001234567", "2025-01-01", "2025-01-31", "500.00");
  invoice("002/2025", "Алфа ДОО", "4030001234567", "2025-03-01", "2025-04-15", "200.00");
  const auto third = invoice("003/2025", "Бета", "", "2025-02-01", "2025-02-10", "80.00");
  store->add_payment(first, "2025-02-10", "100.00", "");
  store->add_payment(first, "2025-04-10", "150.00", "");  // after the ageing's date
  store->add_payment(third, "2025-03-01", "80.00", "");

  const std::vector<BuyerBalance> balances = read_buyer_balances(*store, "2025-04-20");
  ASSERT_EQ(balances.size(), 2u);
  EXPECT_EQ(balances[0].name, "Алфа ДОО");
  EXPECT_EQ(balances[0].owed, parse_decimal("450.00"));
  EXPECT_EQ(balances[0].late, parse_decimal("450.00"));
  EXPECT_EQ(balances[0].oldest_late_due, "2025-01-31");
  EXPECT_EQ(balances[1].owed, Decimal{});

  const Ageing at = read_ageing(*store, "2025-03-31");
  ASSERT_EQ(at.rows.size(), 1u);  // Бета paid in full by then
  EXPECT_EQ(at.rows[0].bands[static_cast<int>(AgeBand::not_due)], parse_decimal("200.00"));
  EXPECT_EQ(at.rows[0].bands[static_cast<int>(AgeBand::days_31_60)], parse_decimal("400.00"));
  EXPECT_EQ(at.total, parse_decimal("600.00"));
}

TEST_F(ReceivablesReading, NotesCountWithTheirInvoiceFromTheirDatesAndProFormasNotAtAll) {
  const ItemValues service{"Услуга", "пар.", "1", "100.00", "0", "100.00", "0.00", "100.00"};
  const auto invoice = store->save_invoice(
      {"001/2025", "2025-01-10", "2025-01-20", "Алфа", "", "4030001234567", "", "100.00", "0.00",
       "100.00"},
      {service});
  InvoiceFields credit{store->next_number(DocumentKind::credit_note, 2025), "2025-02-15",
                       "2025-02-15", "Алфа", "", "4030001234567", "", "-30.00", "0.00", "-30.00"};
  credit.kind = DocumentKind::credit_note;
  credit.refers_to = invoice;
  credit.reason_code = "C01";
  store->save_invoice(credit, {{"Услуга", "пар.", "-1", "30.00", "0", "-30.00", "0.00", "-30.00"}});
  InvoiceFields offer{store->next_number(DocumentKind::proforma, 2025), "2025-01-05", "2025-01-05",
                      "Алфа", "", "4030001234567", "", "500.00", "0.00", "500.00"};
  offer.kind = DocumentKind::proforma;
  store->save_invoice(offer, {{"Понуда", "пар.", "1", "500.00", "0", "500.00", "0.00", "500.00"}});
  store->add_payment(invoice, "2025-02-01", "20.00", "");

  const std::vector<BuyerBalance> balances = read_buyer_balances(*store, "2025-03-01");
  ASSERT_EQ(balances.size(), 1u);
  EXPECT_EQ(balances[0].invoiced, parse_decimal("70.00"));
  EXPECT_EQ(balances[0].owed, parse_decimal("50.00"));
  EXPECT_EQ(balances[0].late, parse_decimal("50.00"));

  // Before the note was issued the invoice owed its whole amount.
  EXPECT_EQ(read_ageing(*store, "2025-02-14").total, parse_decimal("80.00"));
  EXPECT_EQ(read_ageing(*store, "2025-02-15").total, parse_decimal("50.00"));
  EXPECT_EQ(read_open_items(*store, balances[0].key, "2025-02-15").items.at(0).amount,
            parse_decimal("70.00"));

  const BuyerCard card = read_buyer_card(*store, balances[0].key);
  ASSERT_EQ(card.lines.size(), 3u);
  EXPECT_EQ(card.lines[2].kind, CardLine::Kind::note);
  EXPECT_EQ(card.lines[2].reference, "001/2025");
  EXPECT_EQ(card.lines[2].credit, parse_decimal("30.00"));
  EXPECT_EQ(card.lines[2].balance, parse_decimal("50.00"));
}

// An invoice and its debit note are one debt, and a payment recorded on the
// note pays it: the list, the payments dialog's account, the buyers'
// balances, the card and the ageing all count it so, each from its date.
// Regression: a payment on a note dated before the invoice's own later
// payment was left out of what the invoice had been paid by a date between them.
TEST_F(ReceivablesReading, APaymentOnANoteBeforeTheInvoicesLastPaymentCountsByTheDate) {
  const ItemValues service{"Услуга", "пар.", "1", "100.00", "0", "100.00", "0.00", "100.00"};
  const auto invoice = store->save_invoice({"001/2025", "2025-01-10", "2025-01-20", "Алфа", "",
                                            "4030001234567", "", "100.00", "0.00", "100.00"},
                                           {service});
  InvoiceFields debit{"КЗ-001/2025",   "2025-01-12", "2025-01-20", "Алфа", "",
                      "4030001234567", "",           "20.00",      "0.00", "20.00"};
  debit.kind = DocumentKind::debit_note;
  debit.refers_to = invoice;
  debit.reason_code = "C01";
  const auto note = store->save_invoice(
      debit, {{"Доплата", "пар.", "1", "20.00", "0", "20.00", "0.00", "20.00"}});
  store->add_payment(note, "2025-01-15", "20.00", "");
  store->add_payment(invoice, "2025-02-10", "100.00", "");
  const struct {
    const char* as_at;
    const char* open;
  } ages[] = {{"2025-01-14", "120.00"}, {"2025-01-31", "100.00"}, {"2025-02-10", "0.00"}};
  for (const auto& age : ages) {
    SCOPED_TRACE(age.as_at);
    EXPECT_EQ(read_ageing(*store, age.as_at).total, parse_decimal(age.open));
    const OpenItems open = read_open_items(*store, "ЕДБ 4030001234567", age.as_at);
    EXPECT_EQ(open.balance, parse_decimal(age.open));
  }
}

TEST_F(ReceivablesReading, APaymentOnADebitNoteCountsTowardItsInvoiceEverywhere) {
  const ItemValues service{"Услуга", "пар.", "1", "100.00", "0", "100.00", "0.00", "100.00"};
  const auto invoice = store->save_invoice({"001/2025", "2025-01-10", "2025-01-20", "Алфа", "",
                                            "4030001234567", "", "100.00", "0.00", "100.00"},
                                           {service});
  InvoiceFields debit{"КЗ-001/2025",   "2025-02-15", "2025-02-25", "Алфа", "",
                      "4030001234567", "",           "20.00",      "0.00", "20.00"};
  debit.kind = DocumentKind::debit_note;
  debit.refers_to = invoice;
  debit.reason_code = "C01";
  const auto note = store->save_invoice(
      debit, {{"Доплата", "пар.", "1", "20.00", "0", "20.00", "0.00", "20.00"}});
  store->add_payment(invoice, "2025-02-01", "100.00", "");
  store->add_payment(note, "2025-02-20", "25.00", "по задолжението", "P12");

  // What is open, by the ageing's date: nothing once the invoice is paid,
  // the note's 20.00 from its issue (30 days after the due date still in
  // the first band), nothing, 5.00 beyond, from the note's payment on.
  const struct {
    const char* as_at;
    const char* open;
    AgeBand band;
  } ages[] = {
      {"2025-02-14", "0.00", AgeBand::not_due},
      {"2025-02-15", "20.00", AgeBand::days_1_30},
      {"2025-02-19", "20.00", AgeBand::days_1_30},
      {"2025-02-20", "0.00", AgeBand::not_due},
  };
  for (const auto& age : ages) {
    SCOPED_TRACE(age.as_at);
    const Ageing at = read_ageing(*store, age.as_at);
    EXPECT_EQ(at.total, parse_decimal(age.open));
    EXPECT_EQ(at.totals[static_cast<std::size_t>(age.band)], parse_decimal(age.open));
  }

  const std::string today = "2025-03-01";
  const std::vector<BuyerBalance> balances = read_buyer_balances(*store, today);
  ASSERT_EQ(balances.size(), 1u);
  EXPECT_EQ(balances[0].invoiced, parse_decimal("120.00"));
  EXPECT_EQ(balances[0].paid, parse_decimal("125.00"));
  EXPECT_EQ(balances[0].owed, Decimal{});
  EXPECT_EQ(balances[0].overpaid, parse_decimal("5.00"));

  const InvoiceList list = store->list_invoices_with_payments("", false, today);
  const auto row = std::find_if(list.rows.begin(), list.rows.end(),
                                [&](const InvoiceListRow& r) { return r.id == invoice; });
  ASSERT_NE(row, list.rows.end());
  EXPECT_EQ(*row->paid, parse_decimal("125.00"));
  EXPECT_EQ(payment_status(*payable_total(*row, true), *row->paid, row->due_date, today).state,
            PaymentState::overpaid);
  EXPECT_EQ(total_owed(list.rows, true), Decimal{});
  EXPECT_TRUE(store->list_invoices_with_payments("", true, today).rows.empty());

  InvoiceRow known;
  known.id = invoice;
  const PaymentAccount account = read_account(*store, known, today);
  ASSERT_EQ(account.payments.size(), 2u);
  EXPECT_EQ(account.payments[1].payment_type, "P12");
  EXPECT_EQ(*account.payable, parse_decimal("120.00"));
  EXPECT_EQ(account.status->state, PaymentState::overpaid);
  EXPECT_EQ(account.overpaid_by, parse_decimal("5.00"));

  const BuyerCard card = read_buyer_card(*store, balances[0].key);
  ASSERT_EQ(card.lines.size(), 4u);
  EXPECT_EQ(card.lines[3].kind, CardLine::Kind::payment);
  EXPECT_EQ(card.lines[3].number, "001/2025");
  EXPECT_EQ(card.lines[3].payment_type, "Плаќање преку банка");
  EXPECT_EQ(card.lines[3].balance, parse_decimal("-5.00"));
  EXPECT_EQ(card.overpaid, parse_decimal("5.00"));
}

TEST_F(ReceivablesReading, LeavesOutAndCountsAnInvoiceWhoseAmountIsNoNumber) {
  invoice("001/2025", "Алфа", "", "2025-01-01", "2025-01-31", "пет");
  invoice("002/2025", "Бета", "", "2025-01-01", "2025-01-31", "5.00");
  const Receivables read = read_receivables(*store);
  EXPECT_EQ(read.unreadable, 1);
  ASSERT_EQ(read.documents.size(), 1u);
  EXPECT_EQ(read.documents[0].buyer_name, "Бета");
}

}  // namespace
}  // namespace fakturi::testing
