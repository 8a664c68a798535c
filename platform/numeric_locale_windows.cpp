#include "platform/numeric_locale.h"

#include <locale.h>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fakturi {

// With a per-thread locale, setlocale changes the calling thread's only.
// saved_ holds whether the thread had one before; classic_ the LC_NUMERIC
// name to restore.
ClassicNumbers::ClassicNumbers() {
  const int before = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  saved_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(before));
  if (const char* name = std::setlocale(LC_NUMERIC, nullptr); name != nullptr) {
    classic_ = _strdup(name);
  }
  std::setlocale(LC_NUMERIC, "C");
}

ClassicNumbers::~ClassicNumbers() {
  if (classic_ != nullptr) {
    std::setlocale(LC_NUMERIC, static_cast<const char*>(classic_));
    std::free(classic_);
  }
  _configthreadlocale(static_cast<int>(reinterpret_cast<std::intptr_t>(saved_)));
}

}  // namespace fakturi
