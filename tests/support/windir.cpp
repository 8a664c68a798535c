#include "tests/support/windir.h"

#include <cstdlib>

namespace fakturi::testing {

FontFiles liberation_fonts() {
  const std::filesystem::path folder = "/usr/share/fonts/truetype/liberation2";
  return {folder / "LiberationSans-Regular.ttf", folder / "LiberationSans-Bold.ttf"};
}

std::filesystem::path make_windir(const std::filesystem::path& parent) {
  const std::filesystem::path windir = parent / "windows";
  std::filesystem::create_directories(windir / "Fonts");
  const FontFiles fonts = liberation_fonts();
  std::filesystem::copy_file(fonts.regular, windir / "Fonts/arial.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(fonts.bold, windir / "Fonts/arialbd.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  ::setenv("WINDIR", windir.c_str(), 1);
  return windir;
}

}  // namespace fakturi::testing
