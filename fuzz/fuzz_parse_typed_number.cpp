// parse_typed_number never crashes; what it reads comes back equal, in the same form, from
// its own decimal text; without commas and inner spaces it reads as
// parse_decimal does.
#include "core/amounts.h"
#include "fuzz/check.h"

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace fakturi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const std::optional<Decimal> typed = fuzz::read_typed(text);
  if (!typed) return 0;
  const Decimal& value = *typed;
  const std::string canonical = value.to_string();
  const Decimal again = parse_typed_number(canonical);
  FUZZ_CHECK(again.to_string() == canonical, text);
  FUZZ_CHECK(again.is_negative() == value.is_negative(), text);
  if (value.is_finite()) {
    FUZZ_CHECK(again == value, text);
    FUZZ_CHECK(again.coefficient() == value.coefficient(), text);
    FUZZ_CHECK(again.exponent() == value.exponent(), text);
  } else {
    FUZZ_CHECK(again.is_nan() == value.is_nan() && again.is_infinite() == value.is_infinite(),
               text);
  }
  if (text.find(',') == std::string_view::npos && text.find(' ') == std::string_view::npos) {
    FUZZ_CHECK(parse_decimal(text).to_string() == canonical, text);
  }
  return 0;
}
