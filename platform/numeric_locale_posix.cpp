#include "platform/numeric_locale.h"

#include <locale.h>
#include <clocale>

namespace fakturi {

// uselocale changes the calling thread's locale only, so other threads go on
// formatting as before.
ClassicNumbers::ClassicNumbers() {
  locale_t classic = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  if (classic == static_cast<locale_t>(nullptr)) return;
  classic_ = classic;
  saved_ = uselocale(classic);
}

ClassicNumbers::~ClassicNumbers() {
  if (classic_ == nullptr) return;
  uselocale(static_cast<locale_t>(saved_));
  freelocale(static_cast<locale_t>(classic_));
}

}  // namespace fakturi
