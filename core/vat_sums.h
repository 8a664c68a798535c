// The VAT of items summed by rate, exactly, as the reports group them:
// shared by the store engines.
#pragma once

#include "core/amounts.h"
#include "core/store.h"
#include "core/vat.h"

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
  std::vector<VatBreakdownRow> rows() && { return std::move(breakdown_).rows(); }

 private:
  VatBreakdown breakdown_{RateGrouping::value};
};

}  // namespace fakturi::store
