// Finding the two Arial font files every invoice PDF is drawn with.
#pragma once

#include <filesystem>
#include <stdexcept>

namespace fakturi {

inline constexpr const char* FONT_NOT_FOUND_MESSAGE = "Не е пронајден потребниот Arial фонт.";

// The fonts cannot be found; what() is FONT_NOT_FOUND_MESSAGE.
class FontNotFound : public std::runtime_error {
 public:
  FontNotFound() : std::runtime_error(FONT_NOT_FOUND_MESSAGE) {}
};

struct FontFiles {
  std::filesystem::path regular;
  std::filesystem::path bold;
};

// Where WINDIR is set and not empty: Fonts/arial.ttf and Fonts/arialbd.ttf under it, both
// regular files. Elsewhere than Windows, with WINDIR unset, the files that
// fontconfig resolves "Arial" regular and bold to (Liberation Sans on Debian).
// An empty WINDIR counts as unset, so the current folder is never searched.
// Throws FontNotFound when either file is missing.
FontFiles find_arial_fonts();

}  // namespace fakturi
