// A property check that stays in optimised fuzz builds: a failed property
// aborts, which libFuzzer reports as a crash and saves the input of.
#pragma once

#include "core/amounts.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition, input)                                                          \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      std::fprintf(stderr, "%s:%d: property failed: %s\ninput: \"%s\"\n", __FILE__, __LINE__, \
                   #condition, std::string(input).c_str());                                   \
      std::abort();                                                                           \
    }                                                                                         \
  } while (false)

namespace fakturi::fuzz {

inline std::string_view as_text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// What parse_typed_number reads from `text`, or none when it refuses the text.
inline std::optional<Decimal> read_typed(std::string_view text) {
  try {
    return parse_typed_number(text);
  } catch (const InvalidInput&) {
    return std::nullopt;
  }
}

}  // namespace fakturi::fuzz
