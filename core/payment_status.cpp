#include "core/payment_status.h"

#include "core/dates.h"

namespace fakturi {
namespace {

Decimal negated(const Decimal& value) {
  return Decimal(!value.is_negative(), value.coefficient(), value.exponent());
}

// grand_total − paid where that is above zero, else zero.
Decimal owed_on(const Decimal& grand_total, const Decimal& paid) {
  if (paid >= grand_total) return Decimal{};
  return grand_total + negated(paid);
}

bool due_before(std::string_view due_date, std::string_view today) {
  if (due_date.empty()) return false;
  try {
    return date_to_storage(due_date) < today;
  } catch (const InvalidInput&) {
    return false;
  }
}

}  // namespace

PaymentStatus payment_status(const Decimal& grand_total, const Decimal& paid,
                             std::string_view due_date, std::string_view today) {
  PaymentStatus status;
  if (paid > grand_total) {
    status.state = PaymentState::overpaid;
  } else if (paid == grand_total) {
    status.state = PaymentState::paid;
  } else {
    status.state = paid > Decimal{} ? PaymentState::partly_paid : PaymentState::unpaid;
    status.owed = owed_on(grand_total, paid);
    status.overdue = due_before(due_date, today);
  }
  return status;
}

std::string_view state_text(PaymentState state) {
  switch (state) {
    case PaymentState::unpaid:
      return "Неплатена";
    case PaymentState::partly_paid:
      return "Делумно платена";
    case PaymentState::paid:
      return "Платена";
    case PaymentState::overpaid:
      return "Преплатена";
  }
  return {};
}

Decimal total_owed(const std::vector<InvoiceListRow>& rows) {
  Decimal sum;
  for (const InvoiceListRow& row : rows) {
    if (row.total && row.paid) sum += owed_on(*row.total, *row.paid);
  }
  return sum;
}

}  // namespace fakturi
