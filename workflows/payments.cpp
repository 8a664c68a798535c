#include "workflows/payments.h"

#include "core/dates.h"

#include <utility>

namespace fakturi {

PaymentAccount account_of(InvoiceRow invoice, std::vector<PaymentRow> payments,
                          std::string_view today, bool round_payable) {
  PaymentAccount account;
  account.invoice = std::move(invoice);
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
  const std::optional<Decimal> exact_total = stored_amount(account.invoice.grand_total);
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
  const bool round_payable = store.company_details().round_payable;
  PaymentAccount account =
      account_of(gone ? known : std::move(*current), std::move(payments), today, round_payable);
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
    outcome.payment_id = store.add_payment(invoice_id, outcome.paid_on, outcome.amount.to_string(),
                                           std::string(strip_white_space(typed.note)));
  } catch (const IntegrityError&) {
    // The only rule a payment can break: its invoice is gone.
    outcome.kind = PaymentOutcome::gone;
  }
  return outcome;
}

void delete_payment(Store& store, std::int64_t payment_id) { store.delete_payment(payment_id); }

}  // namespace fakturi
