#include "core/vat.h"

namespace fakturi {

bool breakdown_before(const Decimal& a, const Decimal& b) {
  if (a.is_nan()) return false;
  return b.is_nan() || a < b;
}

std::string_view breakdown_rate(std::string_view rate) {
  if (!rate.empty() && rate.front() == '-' && dec(rate).is_zero()) rate.remove_prefix(1);
  return rate;
}

}  // namespace fakturi
