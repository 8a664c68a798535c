#include "tests/support/windir.h"

#include "tests/support/system.h"

namespace fakturi::testing {

std::filesystem::path make_windir(const std::filesystem::path& parent) {
  const std::filesystem::path windir = parent / "windows";
  std::filesystem::create_directories(windir / "Fonts");
  const FontFiles fonts = liberation_fonts();
  std::filesystem::copy_file(fonts.regular, windir / "Fonts/arial.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(fonts.bold, windir / "Fonts/arialbd.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  set_environment("WINDIR", windir);
  return windir;
}

}  // namespace fakturi::testing
