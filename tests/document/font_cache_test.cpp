// The invoice fonts shared between documents: loaded once per pair of files,
// and anew once a file changed.
#include "document/font_cache.h"

#include "tests/support/temp_dir.h"
#include "tests/support/windir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <thread>
#include <vector>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

FontFiles windir_fonts(const testing::TempDir& dir) {
  const fs::path windir = testing::make_windir(dir.path());
  return {windir / "Fonts/arial.ttf", windir / "Fonts/arialbd.ttf"};
}

// Regression: threads that all began with a pair not loaded yet, as a
// batch's threads do, each loaded and held a copy of their own.
TEST(SharedFonts, LoadsAPairOnceForEveryThreadAlsoWhenAllAskAtOnce) {
  testing::TempDir dir;
  const FontFiles files = windir_fonts(dir);
  std::vector<std::shared_ptr<const InvoiceFonts>> seen(8);
  {
    std::latch start(static_cast<std::ptrdiff_t>(seen.size()));
    std::vector<std::jthread> threads;
    for (auto& s : seen) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        s = shared_fonts(files);
      });
    }
  }
  for (const auto& s : seen) EXPECT_EQ(s, seen.front());
  EXPECT_EQ(shared_fonts(files), seen.front());
}

TEST(SharedFonts, LoadsAFileAnewOnceItChanged) {
  testing::TempDir dir;
  const FontFiles files = windir_fonts(dir);
  shared_fonts(files);
  std::ofstream(files.bold, std::ios::trunc) << "no longer a font";
  EXPECT_THROW(shared_fonts(files), FontNotFound);
}

}  // namespace
}  // namespace fakturi
