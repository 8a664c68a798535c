#include "core/payment_status.h"

#include "core/amount_words.h"
#include "core/dates.h"

#include <cstddef>
#include <limits>

namespace fakturi {
namespace {

// grand_total − paid where that is above zero, else zero.
Decimal owed_on(const Decimal& grand_total, const Decimal& paid) {
  if (paid >= grand_total) return Decimal{};
  return grand_total - paid;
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

std::optional<std::int64_t> hundredths(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // 18 digits stay below 2^63 whatever they are.
  if (text.size() < 4 || text.size() > 19 || text[text.size() - 3] != '.') return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == text.size() - 3) continue;
    const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (digit > 9) return std::nullopt;
    value = value * 10 + static_cast<std::int64_t>(digit);
  }
  return negative ? -value : value;
}

std::optional<std::int64_t> hundredths(const Decimal& value) {
  if (value.is_zero()) return 0;
  static const Decimal::Coefficient LIMIT = std::numeric_limits<std::int64_t>::max();
  if (!value.is_finite() || value.exponent() != -2 || value.coefficient() > LIMIT) {
    return std::nullopt;
  }
  const auto magnitude = value.coefficient().convert_to<std::int64_t>();
  return value.is_negative() ? -magnitude : magnitude;
}

Decimal from_hundredths(std::int64_t value) {
  // The magnitude of the most negative value does not fit its own type.
  const auto magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                   : static_cast<std::uint64_t>(value);
  return Decimal(value < 0, magnitude, -2);
}

std::int64_t payable_hundredths(std::int64_t total, bool round_payable) {
  if (!round_payable) return total;
  const std::int64_t magnitude = total < 0 ? -total : total;
  const std::int64_t rounded = (magnitude + 50) / 100 * 100;
  return total < 0 ? -rounded : rounded;
}

Decimal amount_to_pay(const Decimal& grand_total, bool round_payable) {
  try {
    return round_payable ? payable_amount(grand_total, true) : grand_total;
  } catch (const InvalidInput&) {
    return grand_total;
  }
}

std::optional<Decimal> payable_total(const InvoiceListRow& row, bool round_payable) {
  if (row.kind != DocumentKind::invoice || row.correction || row.changes_unreadable) {
    return std::nullopt;
  }
  const std::optional<Decimal> total = stored_amount(row.grand_total);
  if (!total) return std::nullopt;
  // The invoice and its notes are added exactly and rounded once.
  return amount_to_pay(row.changes ? *total + *row.changes : *total, round_payable);
}

bool fully_paid(const InvoiceListRow& row, bool round_payable) {
  if (row.kind != DocumentKind::invoice || row.correction) return true;
  if (!row.paid) return false;
  if (row.changes || row.changes_unreadable) {
    const std::optional<Decimal> total = payable_total(row, round_payable);
    return total && *row.paid >= *total;
  }
  const std::optional<std::int64_t> total = hundredths(row.grand_total);
  const std::optional<std::int64_t> paid = hundredths(*row.paid);
  if (total && paid) return *paid >= payable_hundredths(*total, round_payable);
  const std::optional<Decimal> exact_total = stored_amount(row.grand_total);
  return exact_total && *row.paid >= amount_to_pay(*exact_total, round_payable);
}

Decimal total_owed(const std::vector<InvoiceListRow>& rows, bool round_payable) {
  // In hundredths where the amounts allow it, in Decimal where not.
  std::int64_t fast = 0;
  Decimal exact;
  for (const InvoiceListRow& row : rows) {
    if (!row.paid || row.kind != DocumentKind::invoice || row.correction) continue;
    if (row.changes || row.changes_unreadable) {
      if (const std::optional<Decimal> total = payable_total(row, round_payable))
        exact += owed_on(*total, *row.paid);
      continue;
    }
    std::optional<std::int64_t> total = hundredths(row.grand_total);
    if (total) total = payable_hundredths(*total, round_payable);
    const std::optional<std::int64_t> paid = hundredths(*row.paid);
    std::int64_t owed = 0;
    if (total && paid && !__builtin_sub_overflow(*total, *paid, &owed)) {
      if (owed <= 0) continue;
      if (std::int64_t sum = 0; !__builtin_add_overflow(fast, owed, &sum)) {
        fast = sum;
      } else {
        exact += from_hundredths(fast);
        fast = owed;
      }
      continue;
    }
    if (const std::optional<Decimal> exact_total = stored_amount(row.grand_total)) {
      exact += owed_on(amount_to_pay(*exact_total, round_payable), *row.paid);
    }
  }
  return fast == 0 ? exact : exact + from_hundredths(fast);
}

namespace {

// What the row of an invoice due before `today` still owes, in hundredths
// where its amounts allow it; none when it must be worked out in Decimal.
std::optional<std::int64_t> late_hundredths(const InvoiceListRow& row, bool round_payable) {
  if (row.changes || row.changes_unreadable) return std::nullopt;
  const std::optional<std::int64_t> total = hundredths(row.grand_total);
  const std::optional<std::int64_t> paid = hundredths(*row.paid);
  std::int64_t owed = 0;
  if (!total || !paid ||
      __builtin_sub_overflow(payable_hundredths(*total, round_payable), *paid, &owed)) {
    return std::nullopt;
  }
  return owed > 0 ? owed : 0;
}

}  // namespace

bool late(const InvoiceListRow& row, bool round_payable, std::string_view today) {
  if (row.kind != DocumentKind::invoice || row.correction || !row.paid ||
      !due_before(row.due_date, today))
    return false;
  if (const std::optional<std::int64_t> owed = late_hundredths(row, round_payable))
    return *owed > 0;
  const std::optional<Decimal> total = payable_total(row, round_payable);
  return total && payment_status(*total, *row.paid, row.due_date, today).overdue;
}

Decimal total_late(const std::vector<InvoiceListRow>& rows, bool round_payable,
                   std::string_view today) {
  std::int64_t fast = 0;
  Decimal exact;
  for (const InvoiceListRow& row : rows) {
    if (row.kind != DocumentKind::invoice || row.correction || !row.paid ||
        !due_before(row.due_date, today))
      continue;
    if (const std::optional<std::int64_t> owed = late_hundredths(row, round_payable)) {
      if (std::int64_t sum = 0; !__builtin_add_overflow(fast, *owed, &sum)) {
        fast = sum;
      } else {
        exact += from_hundredths(fast);
        fast = *owed;
      }
      continue;
    }
    if (const std::optional<Decimal> total = payable_total(row, round_payable)) {
      const PaymentStatus status = payment_status(*total, *row.paid, row.due_date, today);
      if (status.overdue) exact += status.owed;
    }
  }
  return fast == 0 ? exact : exact + from_hundredths(fast);
}

}  // namespace fakturi
