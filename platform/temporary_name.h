// The names of the short-lived files written beside a file (FileBeside).
#pragma once

#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

namespace fakturi {

// `pattern` with "{name}" replaced by `name` (a file name as UTF-8) and each
// "{random}" by 16 random hexadecimal digits: ".export-{random}.tmp" gives a
// hidden name of 28 characters, short enough that a folder near the path
// length limit still takes it.
inline std::u8string beside_name(std::string_view pattern, const std::u8string& name) {
  // One source for every thread, taken in turn: a thread_local one would be
  // destroyed at each thread's end, which MinGW's emulated thread-local
  // storage may do after it has freed the object's storage.
  static std::random_device random;
  static std::mutex random_mutex;
  std::u8string out;
  while (!pattern.empty()) {
    if (pattern.starts_with("{name}")) {
      out += name;
      pattern.remove_prefix(6);
    } else if (pattern.starts_with("{random}")) {
      unsigned high = 0, low = 0;
      {
        const std::lock_guard lock(random_mutex);
        high = static_cast<unsigned>(random());
        low = static_cast<unsigned>(random());
      }
      char digits[17];
      std::snprintf(digits, sizeof digits, "%08x%08x", high, low);
      for (const char digit : std::string_view(digits, 16)) out += static_cast<char8_t>(digit);
      pattern.remove_prefix(8);
    } else {
      out += static_cast<char8_t>(pattern.front());
      pattern.remove_prefix(1);
    }
  }
  return out;
}

// How many names a caller tries before it gives up on a folder full of them.
inline constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

}  // namespace fakturi
