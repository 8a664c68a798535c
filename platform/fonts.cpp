#include "platform/fonts.h"

#include <cstdlib>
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

#ifndef _WIN32
// The file fontconfig resolves "Arial" of the given weight to, when it is a
// real Arial or a metric-compatible stand-in that fontconfig substitutes for it.
std::optional<std::filesystem::path> fontconfig_arial(int weight) {
  if (!FcInit()) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Arial"));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::optional<std::filesystem::path> found;
  if (match != nullptr) {
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
      const std::string name(reinterpret_cast<const char*>(family));
      // Only Arial itself or its metric-compatible stand-ins keep the layout.
      if (name == "Arial" || name == "Liberation Sans" || name == "Arimo") {
        found = std::filesystem::path(reinterpret_cast<const char*>(file));
      }
    }
    FcPatternDestroy(match);
  }
  return found;
}
#endif

}  // namespace

FontFiles find_arial_fonts() {
  if (const char* windir = std::getenv("WINDIR"); windir != nullptr) {
    const std::filesystem::path fonts = std::filesystem::path(windir) / "Fonts";
    FontFiles files{fonts / "arial.ttf", fonts / "arialbd.ttf"};
    if (!regular_file_exists(files.regular) || !regular_file_exists(files.bold)) throw FontNotFound();
    return files;
  }
#ifdef _WIN32
  throw FontNotFound();
#else
  const auto regular = fontconfig_arial(FC_WEIGHT_REGULAR);
  const auto bold = fontconfig_arial(FC_WEIGHT_BOLD);
  if (!regular || !bold || !regular_file_exists(*regular) || !regular_file_exists(*bold) ||
      *regular == *bold) {
    throw FontNotFound();
  }
  return FontFiles{*regular, *bold};
#endif
}

}  // namespace fakturi
