// The VAT of items summed by rate, exactly, as the reports group them:
// shared by the store engines.
#pragma once

#include "core/amounts.h"
#include "core/store.h"
#include "core/vat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakturi::store {

// The VAT by rate of a report, from the stored texts: rates equal as
// numbers are one row (RateGrouping::value).
class VatSums {
 public:
  void add(std::string_view rate, std::string_view base, std::string_view vat) {
    breakdown_.add(rate, stored_number(base), stored_number(vat));
  }
  void add(const VatBreakdownRow& row) { breakdown_.add(row); }
  // Takes an item away: what a correction's replaced invoice leaves the book.
  void subtract(std::string_view rate, std::string_view base, std::string_view vat) {
    breakdown_.add(rate, -stored_number(base), -stored_number(vat));
  }
  std::vector<VatBreakdownRow> rows() && { return std::move(breakdown_).rows(); }

 private:
  VatBreakdown breakdown_{RateGrouping::value};
};

// Turns the ledger rows of corrections into what they change: fed, in
// ledger order, the items of the invoices that the period's corrections
// replace, it takes each from its correction's VAT by rate. The rows' sums
// are left to the engine, which reads them with the row.
class CorrectionDifferences {
 public:
  explicit CorrectionDifferences(std::vector<LedgerRow>& rows) : rows_(rows) {}

  // Takes an item of the invoice that `correction` replaces from that
  // correction's row. Corrections come in ledger order.
  void subtract(std::int64_t correction, std::string_view rate, std::string_view base,
                std::string_view vat) {
    if (!open_ || rows_.at(at_).id != correction) {
      close();
      while (rows_.at(at_).id != correction) ++at_;
      for (const VatBreakdownRow& row : rows_[at_].by_rate) sums_.add(row);
      open_ = true;
    }
    sums_.subtract(rate, base, vat);
  }

  // Writes the last correction's VAT by rate back to its row.
  void finish() { close(); }

 private:
  void close() {
    if (!open_) return;
    rows_[at_].by_rate = std::move(sums_).rows();
    sums_ = VatSums();
    open_ = false;
  }

  std::vector<LedgerRow>& rows_;
  std::size_t at_ = 0;
  bool open_ = false;
  VatSums sums_;
};

}  // namespace fakturi::store
