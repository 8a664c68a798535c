// Walking UTF-8 text one code point at a time: the one decoder every counting,
// cutting and drawing of text uses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fakturi {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes the code point at the front of `text` and drops its bytes. A byte
// sequence that is no valid UTF-8 (overlong, a surrogate, beyond U+10FFFF, cut
// short) gives U+FFFD and loses one byte, so every input is walked to its end.
// Requires a non-empty `text`.
inline char32_t next_code_point(std::string_view& text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 1;
  char32_t cp = REPLACEMENT_CHARACTER;
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    length = 0;
  }
  if (length > 1) {
    if (text.size() < length) {
      length = 0;
    } else {
      for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
          length = 0;
          break;
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
      }
      if (length != 0 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
        length = 0;
      }
    }
  }
  if (length == 0) {
    text.remove_prefix(1);
    return REPLACEMENT_CHARACTER;
  }
  text.remove_prefix(length);
  return cp;
}

// Calls `f(code_point, bytes)` for each code point of `text` in order, where
// `bytes` is the part of `text` it was decoded from; `f` returns true to go
// on and false to stop. Invalid sequences come as U+FFFD over one byte.
template <class F>
void for_each_code_point(std::string_view text, F f) {
  while (!text.empty()) {
    const char* begin = text.data();
    const char32_t cp = next_code_point(text);
    if (!f(cp, std::string_view(begin, static_cast<std::size_t>(text.data() - begin)))) return;
  }
}

// The number of code points of `text`, as for_each_code_point walks them.
inline std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for_each_code_point(text, [&](char32_t, std::string_view) { return ++count, true; });
  return count;
}

// Appends the UTF-8 bytes of `cp` (a Unicode scalar value) to `out`.
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// True for the ASCII digits 0 to 9 only, whatever the locale.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace fakturi
