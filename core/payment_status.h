// Whether an invoice is paid: its state, what is still owed and whether it is
// overdue, worked out exactly from its grand total and the sum of its payments.
#pragma once

#include "core/amounts.h"
#include "core/database.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace fakturi {

enum class PaymentState { unpaid, partly_paid, paid, overpaid };

struct PaymentStatus {
  PaymentState state = PaymentState::unpaid;
  Decimal owed;          // grand total less what was paid; 0 once paid in full or more
  bool overdue = false;  // not paid in full, and the due date is before today
};

// The status of an invoice to be paid `grand_total` (its amount to pay) on which `paid` has been
// paid: nothing paid (and something to pay) is unpaid, less than the total partly paid, the total
// exactly paid, more than the total (after a correction lowered it) overpaid. `due_date` and
// `today` are storage dates; a due date that is empty or no date is never overdue. Requires finite
// values.
PaymentStatus payment_status(const Decimal& grand_total, const Decimal& paid,
                             std::string_view due_date, std::string_view today);

// The state as the user reads it: "Неплатена", "Делумно платена", "Платена", "Преплатена".
std::string_view state_text(PaymentState state);

// An amount in whole hundredths, for adding up many amounts quickly and still
// exactly. A text: when it is an amount text of at most 18 digits ("-"
// optional, digits, ".", two digits), the form the program writes. A Decimal:
// when it has two digits after the point, or is 0, and fits. None otherwise;
// the caller then computes with Decimal.
std::optional<std::int64_t> hundredths(std::string_view text);
std::optional<std::int64_t> hundredths(const Decimal& value);

// The Decimal of `value` hundredths, with two digits after the point.
Decimal from_hundredths(std::int64_t value);

// What the buyer is to pay on an invoice of `grand_total`: with
// `round_payable`, rounded to the whole denar as payable_amount does, so that
// 95 536 paid on 95 536.20 settles it; else the total itself. A total that
// cannot be rounded (one of 10^26 or more, which the program never stores)
// is its own amount to pay.
Decimal amount_to_pay(const Decimal& grand_total, bool round_payable);

// amount_to_pay in hundredths, for a total of `total` hundredths as
// hundredths() gives them (at most 18 digits).
std::int64_t payable_hundredths(std::int64_t total, bool round_payable);

// What the buyer is to pay on the row's invoice: its grand total with the
// totals of its notes and cancellation added exactly (negative ones lower
// it), then taken as amount_to_pay takes it, rounded once. None for a row
// that takes no payment (a pro-forma, a note, a cancellation) and when an
// amount cannot be read.
std::optional<Decimal> payable_total(const InvoiceListRow& row, bool round_payable);

// Whether the row owes nothing more: an invoice paid its amount to pay or
// more, or a document that takes no payment; false for an invoice when an
// amount or a payment cannot be read.
bool fully_paid(const InvoiceListRow& row, bool round_payable);

// What is still owed on the rows: the sum of each invoice's amount to pay
// less its payments, where that is above zero. Rows whose amounts cannot be
// read, and those that take no payment, are left out.
Decimal total_owed(const std::vector<InvoiceListRow>& rows, bool round_payable);

// Whether the row's invoice is late as at `today` (a storage date): it still
// owes part of its amount to pay (payable_total, its notes and cancellation
// counted) and its due date is before today, as payment_status says. False
// for a row that takes no payment and when an amount cannot be read.
bool late(const InvoiceListRow& row, bool round_payable, std::string_view today);

// What is still owed on the rows that are late as at `today`.
Decimal total_late(const std::vector<InvoiceListRow>& rows, bool round_payable,
                   std::string_view today);

}  // namespace fakturi
