#include "workflows/payments.h"

#include "core/dates.h"
#include "core/document_kinds.h"
#include "efaktura/code_lists.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace fakturi {

const std::vector<PaymentType>& payment_types() {
  static const std::vector<PaymentType> types = [] {
    std::vector<PaymentType> read;
    for (const efaktura::CodedText& type : efaktura::code_lists().payment_types) {
      read.push_back({type.code, type.text});
    }
    return read;
  }();
  return types;
}

std::string payment_type_text(std::string_view code) {
  if (code.empty()) return {};
  const efaktura::CodedText* type =
      efaktura::CodeLists::find(efaktura::code_lists().payment_types, code);
  return type != nullptr ? type->text : std::string(code);
}

PaymentAccount account_of(InvoiceRow invoice, std::vector<PaymentRow> payments,
                          std::string_view today, bool round_payable,
                          std::vector<InvoiceRow> notes) {
  PaymentAccount account;
  account.invoice = std::move(invoice);
  account.notes = std::move(notes);
  account.payments = std::move(payments);
  account.paid = Decimal{};
  for (const PaymentRow& payment : account.payments) {
    const std::optional<Decimal> amount = stored_amount(payment.amount);
    if (!amount) {
      account.paid.reset();
      break;
    }
    *account.paid += *amount;
  }
  std::optional<Decimal> exact_total = stored_amount(account.invoice.grand_total);
  for (const InvoiceRow& note : account.notes) {
    const std::optional<Decimal> change = stored_amount(note.grand_total);
    if (!change || !exact_total) {
      exact_total.reset();
      break;
    }
    *exact_total += *change;
  }
  // The invoice and its notes are added exactly and rounded once.
  if (exact_total) account.payable = amount_to_pay(*exact_total, round_payable);
  const std::optional<Decimal>& total = account.payable;
  if (total && account.paid) {
    account.status = payment_status(*total, *account.paid, account.invoice.due_date, today);
    if (account.status->state == PaymentState::overpaid) {
      account.overpaid_by = *account.paid - *total;
    }
  }
  return account;
}

PaymentAccount read_account(Store& store, const InvoiceRow& known, std::string_view today) {
  std::optional<InvoiceRow> current = store.invoice(known.id).first;
  const bool gone = !current;
  std::vector<PaymentRow> payments = store.payments(known.id);
  std::vector<InvoiceRow> notes;
  if (!gone && current->kind == DocumentKind::invoice) {
    for (InvoiceRow& note : store.referring_documents(known.id)) {
      if (!refers_to_invoice(note.kind)) continue;
      for (PaymentRow& payment : store.payments(note.id)) payments.push_back(std::move(payment));
      notes.push_back(std::move(note));
    }
    std::stable_sort(payments.begin(), payments.end(),
                     [](const PaymentRow& a, const PaymentRow& b) {
                       return std::tie(a.paid_on, a.id) < std::tie(b.paid_on, b.id);
                     });
  }
  const bool round_payable = store.company_details().round_payable;
  PaymentAccount account = account_of(gone ? known : std::move(*current), std::move(payments),
                                      today, round_payable, std::move(notes));
  account.invoice_gone = gone;
  return account;
}

PaymentOutcome record_payment(Store& store, std::int64_t invoice_id, const TypedPayment& typed,
                              const PaymentConsent& consent, std::string_view today) {
  PaymentOutcome outcome;
  try {
    outcome.paid_on = date_to_storage(typed.date);
  } catch (const InvalidInput& e) {
    outcome.kind = PaymentOutcome::bad_date;
    outcome.date_error = e.what();
    return outcome;
  }
  try {
    const Decimal amount = parse_typed_number(typed.amount);
    if (!amount.is_finite()) {
      outcome.kind = PaymentOutcome::bad_amount;
      return outcome;
    }
    if (amount.exponent() < MONEY.exponent()) {
      outcome.kind = PaymentOutcome::too_many_decimals;
      return outcome;
    }
    outcome.amount = money(amount);
  } catch (const InvalidInput&) {
    outcome.kind = PaymentOutcome::bad_amount;
    return outcome;
  }
  if (outcome.amount.is_negative() || outcome.amount.is_zero()) {
    outcome.kind = PaymentOutcome::bad_amount;
    return outcome;
  }
  // A later date is most often a slip of the keyboard (2062 for 2026); an
  // agreed payment that has not come yet is recorded when it comes.
  if (outcome.paid_on > today && !consent.dated_after_today) {
    outcome.kind = PaymentOutcome::ask_after_today;
    return outcome;
  }
  InvoiceRow known;
  known.id = invoice_id;
  try {
    outcome.account = read_account(store, known, today);
  } catch (const DatabaseError& e) {
    throw PaymentReadError(e.what());
  }
  const PaymentAccount& account = *outcome.account;
  if (account.invoice_gone) {
    outcome.kind = PaymentOutcome::gone;
    return outcome;
  }
  // Money is not received for an invoice not yet issued; most often the
  // year is mistyped.
  try {
    outcome.issue_date = date_to_storage(account.invoice.issue_date);
  } catch (const InvalidInput&) {
    // A stored date that does not read is compared with nothing.
  }
  if (!outcome.issue_date.empty() && outcome.paid_on < outcome.issue_date &&
      !consent.dated_before_issue) {
    outcome.kind = PaymentOutcome::ask_before_issue;
    return outcome;
  }
  if (account.status && outcome.amount > account.status->owed && !consent.more_than_owed) {
    outcome.kind = PaymentOutcome::ask_more_than_owed;
    outcome.owed = account.status->owed;
    return outcome;
  }
  try {
    outcome.payment_id =
        store.add_payment(invoice_id, outcome.paid_on, outcome.amount.to_string(),
                          std::string(strip_white_space(typed.note)), typed.payment_type);
  } catch (const IntegrityError&) {
    // The only rule a payment can break: its invoice is gone.
    outcome.kind = PaymentOutcome::gone;
  }
  return outcome;
}

void delete_payment(Store& store, std::int64_t payment_id) { store.delete_payment(payment_id); }

}  // namespace fakturi
