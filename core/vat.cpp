#include "core/vat.h"

namespace fakturi {

bool breakdown_before(const Decimal& a, const Decimal& b) {
  if (a.is_nan()) return false;
  return b.is_nan() || a < b;
}

}  // namespace fakturi
