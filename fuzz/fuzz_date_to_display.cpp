// date_to_display never fails; it gives back the text or a zero-padded display
// date, and for the same text agrees with date_to_storage on the day.
#include "core/amounts.h"
#include "core/dates.h"
#include "fuzz/check.h"
#include "fuzz/dates.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

using namespace fakturi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const std::string shown = date_to_display(text);
  const std::optional<fuzz::Ymd> day = fuzz::display_date(shown);
  if (shown != text) FUZZ_CHECK(day, text);
  if (fuzz::display_date(text)) FUZZ_CHECK(shown == text, text);
  if (day) {
    FUZZ_CHECK(date_to_display(shown) == shown, text);
    const std::string stored = date_to_storage(shown);
    FUZZ_CHECK(fuzz::storage_date(stored) == day, text);
  }
  // Where trimming makes no difference, both functions read the text alike.
  if (fuzz::has_plain_ends(text)) {
    std::optional<std::string> stored;
    try {
      stored = date_to_storage(text);
    } catch (const InvalidInput&) {
    }
    FUZZ_CHECK(stored.has_value() == (shown != text || fuzz::display_date(text).has_value()), text);
    if (stored) FUZZ_CHECK(fuzz::storage_date(*stored) == day, text);
  }
  return 0;
}
