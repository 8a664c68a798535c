// Issuing notes, cancellations and invoices from pro-formas through the
// workflows, over a real file store.
#include "workflows/document_kinds.h"

#include "core/database.h"
#include "core/dates.h"
#include "core/payment_status.h"
#include "core/receivables.h"
#include "tests/support/temp_dir.h"
#include "workflows/receivables.h"

#include <gtest/gtest.h>

namespace fakturi {
namespace {

using testing::TempDir;

class DocumentKindsWorkflow : public ::testing::Test {
 protected:
  std::int64_t invoice() {
    const std::vector<ItemValues> items = {
        item_values(make_item("Чевли", "пар", "4", "1000", "18")),
        item_values(make_item("Книга", "пар.", "2", "500", "5"))};
    InvoiceFields fields{"005/2026",      "2026-12-15", "2026-12-30", "Купувач ДООЕЛ", "Адреса 1",
                         "4030000000001", "",           "5000.00",    "770.00",        "5770.00"};
    return store.save_invoice(fields, items);
  }

  TempDir dir;
  Database store{dir / "fakturi.db"};
};

TEST_F(DocumentKindsWorkflow, ACreditNoteTakesTheBuyerAndItsLimitsFromTheInvoice) {
  const std::int64_t id = invoice();
  const NoteStart start = start_note(store, id, DocumentKind::credit_note, "2027-01-10");
  ASSERT_EQ(start.kind, NoteStart::ready);
  EXPECT_EQ(start.header.customer_name, "Купувач ДООЕЛ");
  EXPECT_EQ(start.header.number, "КО-001/2027");
  EXPECT_EQ(start.header.refers_to, id);
  ASSERT_EQ(start.left.size(), 2u);
  EXPECT_EQ(start.left[1].base, parse_decimal("4000.00"));

  struct Case {
    std::vector<NoteLine> lines;
    const char* reason;
    const char* problem;  // a piece of the sentence; empty when it is stored
  };
  const Case cases[] = {
      {{{NoteLine::returned_quantity, 0, "1", "", ""}}, "", "причина"},
      {{}, "C03", "барем една ставка"},
      {{{NoteLine::returned_quantity, 0, "5", "", ""}}, "C03", "повеќе од 4"},
      {{{NoteLine::price_reduction, 1, "600", "", ""}}, "C01", "за повеќе од 500.00"},
      {{{NoteLine::returned_quantity, 0, "0", "", ""}}, "C03", "Ставката не е исправна"},
      {{{NoteLine::amount_at_rate, 0, "1000.01", "5", ""}}, "C06", "остануваат 1 000.00 ден."},
      {{{NoteLine::amount_at_rate, 0, "10", "10", ""}}, "C06", "стапка 10"},
      {{{NoteLine::returned_quantity, 0, "1", "", ""},
        {NoteLine::amount_at_rate, 0, "100", "5", "Попуст"}},
       "C03",
       ""},
  };
  for (const Case& c : cases) {
    const NoteDraft draft = build_note(start, c.reason, "", c.lines);
    if (*c.problem == '\0') {
      ASSERT_EQ(draft.problem, "");
      EXPECT_EQ(draft.fields.grand_total, "-1285.00");
      EXPECT_EQ(draft.items[0].quantity, "-1");
      EXPECT_EQ(draft.items[0].price, "1000.00");
      const IssueOutcome issued = issue_document(store, draft.fields, draft.items);
      EXPECT_EQ(issued.kind, IssueOutcome::issued);
      // The note keeps the seller as at its issue, as an invoice does.
      EXPECT_EQ(store.issue_record(issued.id).seller, store.company_details());
    } else {
      EXPECT_NE(draft.problem.find(c.problem), std::string::npos) << draft.problem;
    }
  }
  // What is left follows the stored note.
  const NoteStart again = start_note(store, id, DocumentKind::credit_note, "2027-01-10");
  EXPECT_EQ(again.header.number, "КО-002/2027");
  EXPECT_EQ(again.left[0].base, parse_decimal("900.00"));
  EXPECT_EQ(referring_status(store.referring_documents(id)), "КО-001/2027");
  EXPECT_NE(correction_refusal(store, id).find("КО-001/2027"), std::string::npos);
}

TEST_F(DocumentKindsWorkflow, ACancellationNegatesEveryItemInTheInvoiceSeries) {
  const std::int64_t id = invoice();
  EXPECT_EQ(cancel_invoice(store, id, "S-5", " ", "2026-12-20").kind, IssueOutcome::refused)
      << "Друго needs a comment";
  const IssueOutcome outcome = cancel_invoice(store, id, "S-1", "", "2026-12-20");
  ASSERT_EQ(outcome.kind, IssueOutcome::issued) << outcome.refusal;
  const auto [storno, items] = store.invoice(outcome.id);
  EXPECT_EQ(storno->number, "006/2026");
  EXPECT_EQ(storno->kind, DocumentKind::storno);
  EXPECT_EQ(storno->grand_total, "-5770.00");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].quantity, "-4");
  EXPECT_EQ(items[0].price, "1000.00");
  EXPECT_EQ(referring_status(store.referring_documents(id)), "Сторнирана: 006/2026");
  EXPECT_EQ(start_note(store, id, DocumentKind::debit_note, "2026-12-21").kind, NoteStart::refused);
  EXPECT_EQ(cancel_invoice(store, id, "S-1", "", "2026-12-21").kind, IssueOutcome::refused);
}

TEST_F(DocumentKindsWorkflow, AProformaBecomesAnInvoiceWithTodaysDateAndTheNextNumber) {
  invoice();
  const std::vector<ItemValues> items = {item_values(make_item("Понуда", "пар.", "3", "10", "18"))};
  InvoiceFields fields{"ПФ-001/2026",  "2026-11-01", "",     "Нов купувач", "", "",
                       "Важи 30 дена", "30.00",      "5.40", "35.40"};
  fields.kind = DocumentKind::proforma;
  const std::int64_t proforma = store.save_invoice(fields, items);
  const std::optional<ProformaInvoice> issued =
      invoice_from_proforma(store, proforma, "2026-12-20");
  ASSERT_TRUE(issued.has_value());
  EXPECT_EQ(issued->fields.number, "006/2026");
  EXPECT_EQ(issued->fields.issue_date, "2026-12-20");
  EXPECT_EQ(issued->fields.kind, DocumentKind::invoice);
  EXPECT_EQ(issued->fields.refers_to, proforma);
  EXPECT_EQ(issued->fields.grand_total, "35.40");
  ASSERT_EQ(issued->items.size(), 1u);
  EXPECT_EQ(issue_document(store, issued->fields, item_values(issued->items)).kind,
            IssueOutcome::issued);
  EXPECT_EQ(referring_status(store.referring_documents(proforma)), "Фактурирана: 006/2026");
  const IssueOutcome twice = issue_document(
      store,
      [&] {
        InvoiceFields f = issued->fields;
        f.number = "007/2026";
        return f;
      }(),
      item_values(issued->items));
  EXPECT_EQ(twice.kind, IssueOutcome::refused);
  EXPECT_NE(twice.refusal.find("веќе е фактурирана"), std::string::npos) << twice.refusal;
}

// A sent invoice is corrected by a new invoice that replaces it: what is
// owed, in the list and by the buyer, is the correction's total, paid by
// what was paid on the invoice it replaces.
TEST_F(DocumentKindsWorkflow, ASentInvoiceIsCorrectedByANewInvoiceThatReplacesIt) {
  const std::int64_t id = invoice();
  const std::string today = "2027-01-10";
  CorrectionCopy start = start_correction_copy(store, id, "C01", "", today);
  ASSERT_EQ(start.kind, CorrectionCopy::refused);
  EXPECT_NE(start.refusal.find("не е испратена во е-Фактура"), std::string::npos) << start.refusal;
  store.save_efaktura_record(
      {id, "019b8d43-7840-7433-b358-08891b53605c", "https://x/1", "", "03", "", ""});
  start = start_correction_copy(store, id, "C08", "  ", today);
  ASSERT_EQ(start.kind, CorrectionCopy::refused);
  EXPECT_NE(start.refusal.find("опишете"), std::string::npos) << start.refusal;
  EXPECT_EQ(start_correction_copy(store, 999, "C01", "", today).kind, CorrectionCopy::gone);

  start = start_correction_copy(store, id, "C01", "", today);
  ASSERT_EQ(start.kind, CorrectionCopy::ready) << start.refusal;
  EXPECT_EQ(start.fields.kind, DocumentKind::invoice);
  EXPECT_EQ(start.fields.number, "001/2027");
  EXPECT_EQ(start.fields.issue_date, today);
  EXPECT_EQ(start.fields.refers_to, id);
  EXPECT_EQ(start.fields.reason_code, "C01");
  EXPECT_EQ(start.fields.customer_name, "Купувач ДООЕЛ");
  EXPECT_EQ(start.fields.grand_total, "5770.00");
  ASSERT_EQ(start.items.size(), 2u);

  // The price of the shoes was wrong: 900 instead of 1000.
  start.items[0] = make_item("Чевли", "пар", "4", "900", "18");
  const InvoiceSums sums = invoice_sums(start.items);
  start.fields.subtotal = sums.subtotal.to_string();
  start.fields.vat_total = sums.vat_total.to_string();
  start.fields.grand_total = sums.grand_total.to_string();
  ASSERT_EQ(fmt(sums.grand_total), "5 298.00");
  const std::int64_t correction = store.save_invoice(start.fields, item_values(start.items));
  store.add_payment(id, "2026-12-20", "1000.00", "");

  InvoiceList list = store.list_invoices_with_payments("", false, today);
  const auto row = [&](std::int64_t of) -> const InvoiceListRow& {
    return *std::find_if(list.rows.begin(), list.rows.end(),
                         [of](const InvoiceListRow& r) { return r.id == of; });
  };
  EXPECT_EQ(row(id).referring, "Корегирана: 001/2027");
  EXPECT_FALSE(row(id).correction);
  EXPECT_TRUE(row(correction).correction);
  EXPECT_EQ(payable_total(row(id), list.round_payable), parse_decimal("5298"));
  EXPECT_FALSE(payable_total(row(correction), list.round_payable).has_value())
      << "the correction owes nothing of its own";
  EXPECT_EQ(fmt(total_owed(list.rows, list.round_payable)), "4 298.00");
  EXPECT_EQ(store.list_invoices_with_payments("", true, today).rows.size(), 1u)
      << "only the corrected invoice is still to be paid";
  const std::vector<BuyerBalance> buyers = buyer_balances(read_receivables(store).documents, today);
  ASSERT_EQ(buyers.size(), 1u);
  EXPECT_EQ(fmt(buyers[0].invoiced), "5 298.00");
  EXPECT_EQ(fmt(buyers[0].owed), "4 298.00");
  EXPECT_NE(
      payment_refusal(store, correction).find("плаќањето евидентирајте го на фактурата 005/2026"),
      std::string::npos);

  // Replaced once: neither the invoice again nor the correction itself, and
  // no note to the correction.
  const std::pair<std::int64_t, const char*> refused[] = {{id, "веќе корегирана"},
                                                          {correction, "е корекција"}};
  for (const auto& [target, why] : refused) {
    if (!store.efaktura_record(target)) {
      store.save_efaktura_record(
          {target, "euid-" + std::to_string(target) + "-x", "", "", "03", "", ""});
    }
    const CorrectionCopy again = start_correction_copy(store, target, "C02", "", today);
    EXPECT_EQ(again.kind, CorrectionCopy::refused) << target;
    EXPECT_NE(again.refusal.find(why), std::string::npos) << again.refusal;
  }
  InvoiceFields note = start.fields;
  note.number = "КО-001/2027";
  note.kind = DocumentKind::credit_note;
  note.refers_to = correction;
  note.reason_code = "C01";
  note.subtotal = "-100.00";
  note.vat_total = "-18.00";
  note.grand_total = "-118.00";
  const IssueOutcome to_correction = issue_document(
      store, note, {{"Попуст", "", "1", "-100.00", "18", "-100.00", "-18.00", "-118.00"}});
  EXPECT_EQ(to_correction.kind, IssueOutcome::refused);
  EXPECT_NE(to_correction.refusal.find("е корекција"), std::string::npos) << to_correction.refusal;
}

// Once corrected, an invoice stands at its correction's items: a credit
// note takes from those, and its cancellation negates them, so that the
// book and the debt of the three come to nothing.
TEST_F(DocumentKindsWorkflow, ACorrectedInvoiceIsCreditedAndCancelledAsItsCorrectionHasIt) {
  const std::int64_t id = invoice();
  store.save_efaktura_record({id, "euid-original", "", "", "03", "", ""});
  CorrectionCopy copy = start_correction_copy(store, id, "C01", "", "2027-01-10");
  ASSERT_EQ(copy.kind, CorrectionCopy::ready) << copy.refusal;
  copy.items[0] = make_item("Чевли", "пар", "4", "900", "18");  // 3600 instead of 4000
  const InvoiceSums sums = invoice_sums(copy.items);
  copy.fields.subtotal = sums.subtotal.to_string();
  copy.fields.vat_total = sums.vat_total.to_string();
  copy.fields.grand_total = sums.grand_total.to_string();
  store.save_invoice(copy.fields, item_values(copy.items));

  const NoteStart note = start_note(store, id, DocumentKind::credit_note, "2027-01-12");
  ASSERT_EQ(note.kind, NoteStart::ready);
  ASSERT_EQ(note.state.target_items.size(), 2u);
  EXPECT_EQ(note.state.target_items[0].price, "900.00") << "the items as corrected";
  EXPECT_NE(build_note(note, "C01", "", {{NoteLine::amount_at_rate, 0, "3600.01", "18", ""}})
                .problem.find("остануваат 3 600.00 ден."),
            std::string::npos);

  const IssueOutcome storno = cancel_invoice(store, id, "S-1", "", "2027-01-15");
  ASSERT_EQ(storno.kind, IssueOutcome::issued) << storno.refusal;
  EXPECT_EQ(store.invoice(storno.id).first->grand_total, "-5298.00");
  for (const VatBreakdownRow& rate : store.vat_summary("2026-01-01", "2027-12-31")) {
    EXPECT_TRUE(rate.base.is_zero() && rate.vat.is_zero()) << rate.rate;
  }
  const InvoiceList list = store.list_invoices_with_payments("", true, "2027-01-20");
  EXPECT_TRUE(list.rows.empty()) << "nothing is owed on a cancelled corrected invoice";
}

// A sent note is voided through the list's storno and issued again; the
// buyer then owes the invoice with the new note only.
TEST_F(DocumentKindsWorkflow, ASentNoteIsVoidedByStornoAndIssuedAgain) {
  const std::int64_t id = invoice();  // 5770.00
  NoteStart start = start_note(store, id, DocumentKind::credit_note, "2027-01-10");
  NoteDraft draft = build_note(start, "C03", "", {{NoteLine::returned_quantity, 0, "1", "", ""}});
  ASSERT_TRUE(draft.problem.empty()) << draft.problem;
  const std::int64_t note = issue_document(store, draft.fields, draft.items).id;
  store.save_efaktura_record({note, "euid-note", "", "", "03", "", ""});
  EXPECT_EQ(start_cancellation(store, note).kind, CancellationStart::ready);
  const IssueOutcome voided = cancel_invoice(store, note, "S-4", "", "2027-01-11");
  ASSERT_EQ(voided.kind, IssueOutcome::issued) << voided.refusal;
  EXPECT_EQ(store.invoice(voided.id).first->grand_total, "1180.00");
  EXPECT_EQ(cancel_invoice(store, note, "S-4", "", "2027-01-11").kind, IssueOutcome::refused);
  EXPECT_EQ(start_cancellation(store, voided.id).kind, CancellationStart::not_an_invoice);

  start = start_note(store, id, DocumentKind::credit_note, "2027-01-12");
  ASSERT_EQ(start.kind, NoteStart::ready);
  EXPECT_EQ(start.left[1].base, parse_decimal("4000.00")) << "the voided note took nothing";
  draft = build_note(start, "C03", "", {{NoteLine::returned_quantity, 0, "2", "", ""}});
  ASSERT_TRUE(draft.problem.empty()) << draft.problem;
  ASSERT_EQ(issue_document(store, draft.fields, draft.items).kind, IssueOutcome::issued);

  const std::vector<BuyerBalance> buyers =
      buyer_balances(read_receivables(store).documents, "2027-01-20");
  ASSERT_EQ(buyers.size(), 1u);
  EXPECT_EQ(fmt(buyers[0].invoiced), "3 410.00");
  const InvoiceList list = store.list_invoices_with_payments("", true, "2027-01-20");
  ASSERT_EQ(list.rows.size(), 1u);
  EXPECT_EQ(fmt(*payable_total(list.rows[0], false)), "3 410.00");
}

// A cancelled invoice and one with notes are not corrected: the correction
// would replace what the notes already changed.
TEST_F(DocumentKindsWorkflow, ACancelledInvoiceOrOneWithNotesIsNotCorrected) {
  const std::int64_t cancelled = invoice();
  ASSERT_EQ(cancel_invoice(store, cancelled, "S-1", "", "2026-12-21").kind, IssueOutcome::issued);
  const std::int64_t with_note =
      store.save_invoice(InvoiceFields{"007/2026", "2026-12-15", "2026-12-30", "Купувач", "", "",
                                       "", "100.00", "18.00", "118.00"},
                         {item_values(make_item("Услуга", "пар.", "1", "100", "18"))});
  NoteStart start = start_note(store, with_note, DocumentKind::debit_note, "2026-12-21");
  const NoteDraft draft =
      build_note(start, "C06", "", {{NoteLine::amount_at_rate, 0, "10", "18", "Доплата"}});
  ASSERT_TRUE(draft.problem.empty()) << draft.problem;
  ASSERT_EQ(issue_document(store, draft.fields, draft.items).kind, IssueOutcome::issued);
  for (const std::int64_t id : {cancelled, with_note}) {
    store.save_efaktura_record({id, "euid-" + std::to_string(id), "", "", "03", "", ""});
    const CorrectionCopy c = start_correction_copy(store, id, "C01", "", "2026-12-22");
    EXPECT_EQ(c.kind, CorrectionCopy::refused) << id;
    EXPECT_NE(c.refusal.find("книжни документи или сторно"), std::string::npos) << c.refusal;
  }
}

// What each action of the list finds for each kind of document, read anew.
TEST_F(DocumentKindsWorkflow, TellsWhatTheListMayDoWithEachKindOfDocument) {
  const std::int64_t plain = invoice();
  InvoiceFields fields{"006/2026", "2026-12-16", "",      "Друг купувач", "",
                       "",         "",           "10.00", "1.80",         "11.80"};
  const std::vector<ItemValues> items = {item_values(make_item("Услуга", "", "1", "10", "18"))};
  const std::int64_t noted = store.save_invoice(fields, items);
  const NoteDraft draft =
      build_note(start_note(store, noted, DocumentKind::credit_note, "2026-12-20"), "C03", "",
                 {{NoteLine::returned_quantity, 0, "1", "", ""}});
  ASSERT_EQ(draft.problem, "");
  const std::int64_t note = issue_document(store, draft.fields, draft.items).id;
  fields.number = "007/2026";
  const std::int64_t cancelled = store.save_invoice(fields, items);
  ASSERT_EQ(cancel_invoice(store, cancelled, "S-1", "", "2026-12-20").kind, IssueOutcome::issued);
  fields.number = "ПФ-001/2026";
  fields.kind = DocumentKind::proforma;
  const std::int64_t proforma = store.save_invoice(fields, items);
  fields.number = "ПФ-002/2026";
  const std::int64_t invoiced = store.save_invoice(fields, items);
  const std::optional<ProformaInvoice> from = invoice_from_proforma(store, invoiced, "2026-12-20");
  ASSERT_TRUE(from);
  ASSERT_EQ(issue_document(store, from->fields, item_values(from->items)).kind,
            IssueOutcome::issued);

  struct Case {
    const char* what;
    std::int64_t id;
    CorrectionStart::Kind correction;
    CancellationStart::Kind cancellation;
    ProformaStart::Kind from_proforma;
    PaymentStart::Kind payment;
  };
  const Case cases[] = {
      {"invoice", plain, CorrectionStart::allowed, CancellationStart::ready,
       ProformaStart::not_a_proforma, PaymentStart::ready},
      {"invoice with a note", noted, CorrectionStart::notes_offered, CancellationStart::ready,
       ProformaStart::not_a_proforma, PaymentStart::ready},
      {"credit note", note, CorrectionStart::allowed, CancellationStart::ready,
       ProformaStart::not_a_proforma, PaymentStart::refused},
      {"cancelled invoice", cancelled, CorrectionStart::refused, CancellationStart::ready,
       ProformaStart::not_a_proforma, PaymentStart::refused},
      {"pro-forma", proforma, CorrectionStart::allowed, CancellationStart::not_an_invoice,
       ProformaStart::ready, PaymentStart::refused},
      {"invoiced pro-forma", invoiced, CorrectionStart::allowed, CancellationStart::not_an_invoice,
       ProformaStart::already_invoiced, PaymentStart::refused},
      {"gone", 9999, CorrectionStart::allowed, CancellationStart::gone, ProformaStart::gone,
       PaymentStart::gone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CorrectionStart correction = start_correction(store, c.id);
    EXPECT_EQ(correction.kind, c.correction);
    EXPECT_EQ(correction.refusal.empty(), c.correction == CorrectionStart::allowed);
    EXPECT_EQ(start_cancellation(store, c.id).kind, c.cancellation);
    EXPECT_EQ(start_from_proforma(store, c.id).kind, c.from_proforma);
    const PaymentStart payment = start_payment(store, c.id);
    EXPECT_EQ(payment.kind, c.payment);
    EXPECT_EQ(payment.refusal.empty(), c.payment != PaymentStart::refused);
    if (c.payment != PaymentStart::gone) {
      EXPECT_EQ(payment.stored.id, c.id);
    }
  }
  EXPECT_EQ(start_from_proforma(store, invoiced).status, "Фактурирана: 009/2026");
}

// The series follows the typed issue date's year; a date that does not read
// leaves this year's.
TEST_F(DocumentKindsWorkflow, SuggestsTheNextNumberOfTheTypedDatesYear) {
  invoice();
  EXPECT_EQ(suggested_number(store, DocumentKind::invoice, "20.12.2026"), "006/2026");
  EXPECT_EQ(suggested_number(store, DocumentKind::invoice, "2025-01-02"), "001/2025");
  EXPECT_EQ(suggested_number(store, DocumentKind::proforma, "20.12.2026"), "ПФ-001/2026");
  EXPECT_EQ(suggested_number(store, DocumentKind::invoice, "31.02.2026"),
            store.next_number(DocumentKind::invoice, current_year()));
}

TEST(NoteAmount, ReadsAsAnAmountAboveZeroAtARate) {
  struct Case {
    const char* value;
    const char* rate;
    bool valid;
  };
  const Case cases[] = {
      {"100", "18", true}, {"0,01", "0", true}, {"1 000,50", "5", true}, {"0", "18", false},
      {"0.001", "18", false}, {"-5", "18", false}, {"", "18", false},  {"100", "", false},
      {"100", "-1", false},  {"сто", "18", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valid_note_amount(c.value, c.rate), c.valid) << c.value << " at " << c.rate;
  }
}

}  // namespace
}  // namespace fakturi
