// date_to_storage never crashes; it either refuses with the date message or
// gives a valid zero-padded storage date that maps to the same day as a
// display date and back.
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
  std::string stored;
  try {
    stored = date_to_storage(text);
  } catch (const InvalidInput& e) {
    FUZZ_CHECK(std::string_view(e.what()) == DATE_FORMAT_MESSAGE, text);
    return 0;
  }
  const std::optional<fuzz::Ymd> day = fuzz::storage_date(stored);
  FUZZ_CHECK(day, text);
  FUZZ_CHECK(date_to_storage(stored) == stored, text);
  const std::string shown = date_to_display(stored);
  FUZZ_CHECK(fuzz::display_date(shown) == day, text);
  FUZZ_CHECK(date_to_storage(shown) == stored, text);
  return 0;
}
