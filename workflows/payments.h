// The payments of one invoice: what they come to, recording a new one from
// what the user typed (asking first about a date after today or before the
// invoice was issued, and about more than is still owed) and deleting one.
#pragma once

#include "core/amounts.h"
#include "core/payment_status.h"
#include "core/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fakturi {

// The invoice and its payments could not be read before a payment was to be
// recorded; nothing was recorded.
class PaymentReadError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// An invoice and its payments as read at one moment, with what they come to.
// The invoice and its credit and debit notes and cancellation are one debt:
// what is to pay counts the notes, and a payment recorded on a note counts
// as paid on the invoice, as in the list and the buyers' balances.
struct PaymentAccount {
  InvoiceRow invoice;
  bool invoice_gone = false;  // deleted meanwhile; `invoice` is as last known
  std::vector<InvoiceRow> notes;  // its notes and cancellation, headers only
  // Its payments and those recorded on its notes, by date, then by id.
  std::vector<PaymentRow> payments;
  // The exact sum of the payments; none when one of them is no number.
  std::optional<Decimal> paid;
  // The amount to pay: the grand total with the notes' totals added,
  // rounded to the denar while the company rounds it; none when one of the
  // totals is no number.
  std::optional<Decimal> payable;
  // With the grand total and the sum both read: the state, what is still
  // owed, whether it is overdue, and what was paid beyond the total.
  std::optional<PaymentStatus> status;
  Decimal overpaid_by;
};

// Reads invoice `known.id`, its notes and their payments anew; `today` is a
// storage date. Throws DatabaseError.
PaymentAccount read_account(Store& store, const InvoiceRow& known, std::string_view today);

// The account of `invoice`, its `notes` and `payments` as given, without
// reading; what is owed is measured against the amount to pay, the grand
// total with the notes' totals, rounded once to the denar with `round_payable`.
PaymentAccount account_of(InvoiceRow invoice, std::vector<PaymentRow> payments,
                          std::string_view today, bool round_payable = true,
                          std::vector<InvoiceRow> notes = {});

// The payment types of the tax authority's list, as the dialog offers them.
struct PaymentType {
  std::string code, text;
};
const std::vector<PaymentType>& payment_types();

// The text of payment type `code` in the tax authority's list ("Плаќање
// преку банка" for P12); the code itself for one the list does not hold, as
// from a later list; empty for the empty code, a payment with none given.
std::string payment_type_text(std::string_view code);

// A new payment as the user typed it.
struct TypedPayment {
  std::string date;  // a display or storage date
  std::string amount;
  std::string note;
  std::string payment_type;  // a code of payment_types(), or empty for none given
};

// What the user has already agreed to for this payment.
struct PaymentConsent {
  bool dated_after_today = false;
  bool dated_before_issue = false;
  bool more_than_owed = false;
};

struct PaymentOutcome {
  enum Kind {
    recorded,
    bad_date,            // `date_error` says why
    bad_amount,          // not a positive amount below 10^26
    too_many_decimals,   // more than two digits after the point: "12.500" is no 12.50
    ask_after_today,     // ask, then again with the consent
    ask_before_issue,    // dated before the invoice's issue date, `issue_date`
    ask_more_than_owed,  // more than `owed`
    gone,                // the invoice was deleted meanwhile
  } kind = recorded;
  std::string date_error;
  std::string paid_on;  // the payment's storage date, once it reads
  Decimal amount;       // the amount, once it reads
  std::string issue_date;
  Decimal owed;
  std::int64_t payment_id = 0;  // with recorded
  // The invoice and its payments as read before recording, once read: with
  // the questions it shows what they are asked against.
  std::optional<PaymentAccount> account;
};

// Records `typed` for invoice `invoice_id`, reading the invoice and its
// payments first so that what is owed is measured against what another copy
// recorded meanwhile. The questions come in the order of the outcome kinds;
// each is asked only without its consent. `today` is a storage date.
// Throws PaymentReadError when the invoice and its payments cannot be read,
// DatabaseError when the payment cannot be stored.
PaymentOutcome record_payment(Store& store, std::int64_t invoice_id, const TypedPayment& typed,
                              const PaymentConsent& consent, std::string_view today);

// Deletes payment `payment_id`, which the user agreed to delete. One that
// another copy deleted meanwhile is no failure: there is nothing left to
// delete, and the account read afterwards no longer lists it.
// Throws DatabaseError.
void delete_payment(Store& store, std::int64_t payment_id);

}  // namespace fakturi
