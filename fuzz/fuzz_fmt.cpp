// fmt never crashes, fails exactly where money does, and writes the rounded
// value with the whole part in groups of three and two decimals.
#include "core/amounts.h"
#include "fuzz/check.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

using namespace fakturi;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// -?D{1,3}( DDD)*.DD without a leading zero before other digits.
bool is_display_amount(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  const auto point = text.find('.');
  if (point == std::string_view::npos || point + 3 != text.size()) return false;
  if (!is_digit(text[point + 1]) || !is_digit(text[point + 2])) return false;
  const std::string_view whole = text.substr(0, point);
  if (whole.empty() || (whole.size() > 1 && whole[0] == '0')) return false;
  // The first group has one to three digits, every further one " DDD".
  const std::size_t first = whole.size() % 4;
  if (first == 0) return false;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const bool separator = i >= first && (i - first) % 4 == 0;
    if (separator ? whole[i] != ' ' : !is_digit(whole[i])) return false;
  }
  return true;
}

std::string without_spaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

// A zero may be written with or without its sign.
std::string unsigned_zero(std::string text) { return text == "-0.00" ? "0.00" : text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const std::optional<Decimal> typed = fuzz::read_typed(text);
  if (!typed) return 0;
  const Decimal& value = *typed;
  std::string expected;
  try {
    expected = money(value).to_string();
  } catch (const InvalidInput&) {
    bool refused = false;
    try {
      fmt(value);
    } catch (const InvalidInput&) {
      refused = true;
    }
    FUZZ_CHECK(refused, text);
    return 0;
  }
  const std::string shown = fmt(value);
  FUZZ_CHECK(is_display_amount(shown), text);
  FUZZ_CHECK(unsigned_zero(without_spaces(shown)) == unsigned_zero(expected), text);
  FUZZ_CHECK(fmt(value.to_string()) == shown, text);
  return 0;
}
