// Sums of the payments of listed invoices, shared by the store engines: each
// reads the rows and payments its own way and adds them up here, exactly.
#pragma once

#include "core/document_rules.h"
#include "core/payment_status.h"
#include "core/store.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace fakturi::store {

// Finds the row of an invoice by its id: through a table indexed by id where
// the ids lie close together, as they do (AUTOINCREMENT from 1, a few
// deleted), and by binary search otherwise.
class RowsById {
 public:
  explicit RowsById(const std::vector<InvoiceListRow>& rows) {
    if (rows.empty()) return;
    const auto [low, high] = std::minmax_element(
        rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    first_ = low->id;
    const auto span = static_cast<std::uint64_t>(high->id) - static_cast<std::uint64_t>(first_);
    if (span < 4 * static_cast<std::uint64_t>(rows.size()) + 1024) {
      dense_.assign(static_cast<std::size_t>(span) + 1, NONE);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        dense_[static_cast<std::size_t>(rows[i].id - first_)] = i;
      }
    } else {
      sparse_.reserve(rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) sparse_.emplace_back(rows[i].id, i);
      std::sort(sparse_.begin(), sparse_.end());
    }
  }

  // The index of the row of invoice `id`, or NONE.
  std::size_t find(std::int64_t id) const {
    if (!dense_.empty()) {
      if (id < first_) return NONE;
      const auto at = static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(first_);
      return at < dense_.size() ? dense_[static_cast<std::size_t>(at)] : NONE;
    }
    const auto found =
        std::lower_bound(sparse_.begin(), sparse_.end(), std::pair{id, std::size_t{0}});
    return found != sparse_.end() && found->first == id ? found->second : NONE;
  }

  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

 private:
  std::int64_t first_ = 0;
  std::vector<std::size_t> dense_;
  std::vector<std::pair<std::int64_t, std::size_t>> sparse_;
};

// How far a row's sum of payments has come: none yet, kept in hundredths
// while every amount is an amount text that fits, in Decimal once one is
// not, or unreadable once one is no number.
enum class PaidSum : std::uint8_t { none, in_hundredths, in_decimal, unreadable };

// Adds the payment `amount` to a row's sum: `paid` and `sum` are the row's,
// `in_hundredths` its sum while `sum` says it is kept there.
inline void add_paid(std::optional<Decimal>& paid, PaidSum& sum, std::int64_t& in_hundredths,
                     std::string_view amount) {
  if (sum == PaidSum::unreadable) return;
  if (sum == PaidSum::none || sum == PaidSum::in_hundredths) {
    std::int64_t next = 0;
    if (const std::optional<std::int64_t> h = hundredths(amount);
        h && !__builtin_add_overflow(in_hundredths, *h, &next)) {
      in_hundredths = next;
      sum = PaidSum::in_hundredths;
      return;
    }
    paid = sum == PaidSum::in_hundredths ? from_hundredths(in_hundredths) : Decimal{};
    sum = PaidSum::in_decimal;
  }
  if (const std::optional<Decimal> value = stored_amount(amount)) {
    *paid += *value;
  } else {
    paid.reset();
    sum = PaidSum::unreadable;
  }
}

// Adds payments to the rows of their invoices: the exact sum, and the latest
// date, of those dated up to `today` (a storage date); the sum and the
// earliest date of those dated later. The sums are kept in hundredths while
// the amounts are amount texts that fit, and move to Decimal for a row where
// one is not.
class PaidSums {
 public:
  PaidSums(InvoiceList& list, std::string_view today)
      : list_(list),
        today_(today),
        sums_(list.rows.size(), Sum::none),
        hundredths_(list.rows.size(), 0) {}

  // Adds a payment to row `at`.
  void add(std::size_t at, std::string_view paid_on, std::string_view amount) {
    InvoiceListRow& row = list_.rows[at];
    Sum& sum = sums_[at];
    if (paid_on > today_) {
      if (row.next_expected_on.empty() || paid_on < row.next_expected_on) {
        row.next_expected_on = list_.keep(paid_on);
      }
      if (const std::optional<Decimal> value = stored_amount(amount)) {
        row.expected += *value;
      } else {
        row.paid.reset();
        sum = Sum::unreadable;
      }
      return;
    }
    if (paid_on > row.last_paid_on) row.last_paid_on = list_.keep(paid_on);
    add_paid(row.paid, sum, hundredths_[at], amount);
  }

  // Gives every row its sum, 0 for a row without payments; with
  // `only_unpaid`, first removes the rows paid in full or more. Decides in
  // hundredths where it can, so that a Decimal is made only for a row kept.
  // What is paid in full is measured against the amount to pay, rounded to
  // the denar with `round_payable`.
  void finish(bool only_unpaid, bool round_payable) {
    std::vector<InvoiceListRow>& rows = list_.rows;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      InvoiceListRow& row = rows[i];
      std::optional<bool> paid_in_full;
      if (sums_[i] == Sum::none || sums_[i] == Sum::in_hundredths) {
        // Only an invoice owes; one with notes is decided in Decimal below.
        if (only_unpaid && (row.kind != DocumentKind::invoice || row.correction)) continue;
        if (only_unpaid && !row.changes && !row.changes_unreadable) {
          if (const std::optional<std::int64_t> total = hundredths(row.grand_total)) {
            paid_in_full = hundredths_[i] >= payable_hundredths(*total, round_payable);
          }
        }
        if (paid_in_full.value_or(false)) continue;
        row.paid = sums_[i] == Sum::none ? Decimal{} : from_hundredths(hundredths_[i]);
      }
      if (only_unpaid && !paid_in_full && fully_paid(row, round_payable)) continue;
      if (kept != i) rows[kept] = std::move(row);
      ++kept;
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
  }

 private:
  using Sum = PaidSum;
  InvoiceList& list_;
  std::string_view today_;
  std::vector<Sum> sums_;
  std::vector<std::int64_t> hundredths_;
};

// Adds to the listed documents what refers to them: to an invoice the sum of
// the grand totals of its notes and its cancellation, and to every document
// the names of those that refer to it, for the list. Runs before PaidSums
// finishes, which drops and moves rows.
//
// It also says where a payment counts: an invoice and its notes are one
// debt, so a payment recorded on a credit or debit note (or, in a book
// written elsewhere, on a cancellation) counts on the row of the invoice it
// refers to, as the buyers' balances count it, whether or not the note is
// listed itself; so does a payment recorded on a correction, which replaces
// the invoice it refers to.
class ReferringSums {
 public:
  explicit ReferringSums(InvoiceList& list) : list_(list), rows_by_id_(list.rows) {}

  // Document `id` of `kind` numbered `number` with `grand_total` and
  // `reason_code` refers to document `refers_to`; given in id order.
  void add(std::int64_t id, std::int64_t refers_to, DocumentKind kind, std::string_view number,
           std::string_view grand_total, std::string_view reason_code = {}) {
    const bool correction = is_correction(kind, reason_code);
    if (correction) {
      if (const std::size_t self = rows_by_id_.find(id); self != RowsById::NONE) {
        list_.rows[self].correction = true;
      }
    }
    // A storno of a note takes the note back from its invoice's debt.
    if (kind == DocumentKind::storno) {
      if (const auto note = notes_.find(refers_to); note != notes_.end()) {
        InvoiceListRow& invoice = list_.rows[note->second];
        notes_.emplace(id, note->second);
        if (const std::optional<Decimal> total = stored_amount(grand_total)) {
          invoice.changes = invoice.changes ? *invoice.changes + *total : *total;
        } else {
          invoice.changes_unreadable = true;
        }
      }
    }
    const std::size_t at = rows_by_id_.find(refers_to);
    if (at == RowsById::NONE) return;
    InvoiceListRow& row = list_.rows[at];
    names_[at].push_back({kind, list_.keep(number), correction});
    if (correction) {
      // The invoice now comes to the correction's total, and a payment
      // recorded on the correction counts on it.
      notes_.emplace(id, at);
      const std::optional<Decimal> replaced = stored_amount(row.grand_total);
      const std::optional<Decimal> total = stored_amount(grand_total);
      if (!replaced || !total) {
        row.changes_unreadable = true;
        return;
      }
      const Decimal difference = *total - *replaced;
      row.changes = row.changes ? *row.changes + difference : difference;
      return;
    }
    if (!refers_to_invoice(kind)) return;
    if (row.kind == DocumentKind::invoice) notes_.emplace(id, at);
    if (kind == DocumentKind::storno) row.cancelled = true;
    const std::optional<Decimal> total = stored_amount(grand_total);
    if (!total) {
      row.changes_unreadable = true;
      return;
    }
    row.changes = row.changes ? *row.changes + *total : *total;
  }

  // Writes the names into the rows.
  void finish() {
    for (const auto& [at, names] : names_) {
      list_.rows[at].referring = list_.keep(referring_status(names));
    }
  }

  // The row on which a payment recorded on document `id` counts: its
  // invoice's for a note or cancellation of a listed invoice, else its own;
  // RowsById::NONE when neither is listed. Valid until PaidSums finishes.
  std::size_t payment_row(std::int64_t id) const {
    if (const auto note = notes_.find(id); note != notes_.end()) return note->second;
    return rows_by_id_.find(id);
  }

  // The notes and cancellations of listed invoices, by id, with the row of
  // their invoice.
  const std::map<std::int64_t, std::size_t>& notes() const { return notes_; }

 private:
  InvoiceList& list_;
  RowsById rows_by_id_;
  std::map<std::size_t, std::vector<ReferringName>> names_;
  std::map<std::int64_t, std::size_t> notes_;
};

// The payments of the rows of list_receivables, summed as ReferringSums and
// PaidSums sum those of the whole list for the same day: a payment on a note
// or cancellation of an invoice, or on a correction, counts on the row of the
// invoice it refers to; those dated up to `today` are paid, a later one
// counts only when it is no number (the row's sum is then none). Reads the
// rows straight into the list, without a list row per document.
class ReceivableSums {
 public:
  // `list` holds every document, pro-formas included, in id order; each
  // reason code is that of the row at the same index.
  ReceivableSums(ReceivableList& list, std::string_view today,
                 const std::vector<std::string_view>& reason_codes)
      : list_(list),
        today_(today),
        sums_(list.rows.size(), Sum::none),
        hundredths_(list.rows.size(), 0),
        payment_row_(list.rows.size()) {
    std::vector<ReceivableRow>& rows = list_.rows;
    for (std::size_t i = 0; i < rows.size(); ++i) payment_row_[i] = i;
    if (!rows.empty()) {
      first_ = rows.front().id;
      const auto span =
          static_cast<std::uint64_t>(rows.back().id) - static_cast<std::uint64_t>(first_);
      if (span < 4 * static_cast<std::uint64_t>(rows.size()) + 1024) {
        dense_.assign(static_cast<std::size_t>(span) + 1, NONE);
        for (std::size_t i = 0; i < rows.size(); ++i) {
          dense_[static_cast<std::size_t>(rows[i].id - first_)] = i;
        }
      }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      ReceivableRow& row = rows[i];
      if (!row.refers_to) continue;
      const bool correction = is_correction(row.kind, reason_codes[i]);
      if (correction) row.correction = true;
      const std::size_t target = find(*row.refers_to);
      if (target == NONE) continue;
      // A storno of a note (or of a correction) counts where that document does.
      if (row.kind == DocumentKind::storno && payment_row_[target] != target) {
        payment_row_[i] = payment_row_[target];
        continue;
      }
      if (correction ||
          (refers_to_invoice(row.kind) && rows[target].kind == DocumentKind::invoice)) {
        payment_row_[i] = target;
      }
    }
  }

  // Adds a payment recorded on document `document_id`.
  void add(std::int64_t document_id, std::string_view paid_on, std::string_view amount) {
    const std::size_t own = find(document_id);
    if (own == NONE) return;
    const std::size_t at = payment_row_[own];
    ReceivableRow& row = list_.rows[at];
    Sum& sum = sums_[at];
    if (paid_on > today_) {
      if (!stored_amount(amount)) {
        row.paid.reset();
        sum = Sum::unreadable;
      }
      return;
    }
    if (paid_on > row.last_paid_on) row.last_paid_on = list_.texts.keep(paid_on);
    add_paid(row.paid, sum, hundredths_[at], amount);
  }

  // Gives every row its sum, 0 for a row without payments, and drops the pro-formas.
  void finish() {
    std::vector<ReceivableRow>& rows = list_.rows;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (sums_[i] == Sum::none) rows[i].paid = Decimal{};
      if (sums_[i] == Sum::in_hundredths) rows[i].paid = from_hundredths(hundredths_[i]);
      if (!is_tax_document(rows[i].kind)) continue;
      if (kept != i) rows[kept] = std::move(rows[i]);
      ++kept;
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
  }

 private:
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  using Sum = PaidSum;

  // The index of the row of document `id`, or NONE; the rows are in id order.
  std::size_t find(std::int64_t id) const {
    if (!dense_.empty()) {
      if (id < first_) return NONE;
      const auto at = static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(first_);
      return at < dense_.size() ? dense_[static_cast<std::size_t>(at)] : NONE;
    }
    const std::vector<ReceivableRow>& rows = list_.rows;
    const auto found =
        std::lower_bound(rows.begin(), rows.end(), id,
                         [](const ReceivableRow& row, std::int64_t v) { return row.id < v; });
    return found != rows.end() && found->id == id ? static_cast<std::size_t>(found - rows.begin())
                                                  : NONE;
  }

  ReceivableList& list_;
  std::string_view today_;
  std::vector<Sum> sums_;
  std::vector<std::int64_t> hundredths_;
  std::vector<std::size_t> payment_row_;  // by row: where its payments count
  std::int64_t first_ = 0;
  std::vector<std::size_t> dense_;
};

}  // namespace fakturi::store
