#include "tests/support/windir.h"

#include <cstdlib>

namespace fakturi::testing {

std::filesystem::path make_windir(const std::filesystem::path& parent) {
  const std::filesystem::path windir = parent / "windows";
  std::filesystem::create_directories(windir / "Fonts");
  const std::filesystem::path fonts = "/usr/share/fonts/truetype/liberation2";
  std::filesystem::copy_file(fonts / "LiberationSans-Regular.ttf", windir / "Fonts/arial.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(fonts / "LiberationSans-Bold.ttf", windir / "Fonts/arialbd.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  ::setenv("WINDIR", windir.c_str(), 1);
  return windir;
}

}  // namespace fakturi::testing
