#include "platform/fonts.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#endif

namespace fakturi {
namespace {

bool regular_file_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The Windows folder named by WINDIR; none when the variable is unset or
// empty, since an empty value would name the current folder.
std::optional<std::filesystem::path> windows_folder() {
#ifdef _WIN32
  const wchar_t* value = ::_wgetenv(L"WINDIR");
#else
  const char* value = std::getenv("WINDIR");
#endif
  if (value == nullptr || *value == 0) return std::nullopt;
  return std::filesystem::path(value);
}

#ifndef _WIN32
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// The file fontconfig resolves "Arial" of the given weight to, when it is a
// real Arial or a metric-compatible stand-in that fontconfig substitutes for it.
std::optional<std::filesystem::path> fontconfig_arial(int weight) {
  if (!FcInit()) return std::nullopt;
  const PatternPtr pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("Arial"));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return std::nullopt;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch ||
      FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch) {
    return std::nullopt;
  }
  // Only Arial itself or its metric-compatible stand-ins keep the layout.
  const std::string name(reinterpret_cast<const char*>(family));
  if (name != "Arial" && name != "Liberation Sans" && name != "Arimo") return std::nullopt;
  return std::filesystem::path(reinterpret_cast<const char*>(file));
}
#endif

}  // namespace

FontFiles find_arial_fonts() {
  if (const auto windows = windows_folder()) {
    const std::filesystem::path fonts = *windows / "Fonts";
    FontFiles files{fonts / "arial.ttf", fonts / "arialbd.ttf"};
    if (!regular_file_exists(files.regular) || !regular_file_exists(files.bold))
      throw FontNotFound();
    return files;
  }
#ifdef _WIN32
  throw FontNotFound();
#else
  const auto regular = fontconfig_arial(FC_WEIGHT_REGULAR);
  const auto bold = fontconfig_arial(FC_WEIGHT_BOLD);
  // A bold request answered with the regular file means there is no bold face.
  if (!regular || !bold || !regular_file_exists(*regular) || !regular_file_exists(*bold) ||
      *regular == *bold) {
    throw FontNotFound();
  }
  return FontFiles{*regular, *bold};
#endif
}

}  // namespace fakturi
