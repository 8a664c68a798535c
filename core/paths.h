// Paths to and from UTF-8 text, the encoding of every text in the program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace fakturi {

// The path that the UTF-8 text `text` names, on every system.
inline std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// The UTF-8 text of `path`, as shown to the user and handed to SQLite.
inline std::string path_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace fakturi
