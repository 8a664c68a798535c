// The pool of loaded invoice fonts: one pair per writer drawing at once,
// kept and used again, and loaded anew when a file changes.
#include "document/font_pool.h"

#include "tests/support/temp_dir.h"
#include "tests/support/windir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

TEST(PooledFonts, GivesOnePairPerUserAndTakesItBackAfterwards) {
  testing::TempDir dir;
  const fs::path windir = testing::make_windir(dir.path());
  const FontFiles files{windir / "Fonts/arial.ttf", windir / "Fonts/arialbd.ttf"};
  const PdfWriter::LoadedFont* first = nullptr;
  {
    const PooledFonts a(files);
    const PooledFonts b(files);  // in use at the same time: a pair of its own
    EXPECT_NE(&a.regular(), &b.regular());
    EXPECT_NE(&a.bold(), &b.bold());
    first = &a.regular();
  }
  const PooledFonts again(files);
  const PooledFonts other(files);
  EXPECT_TRUE(&again.regular() == first || &other.regular() == first);
}

TEST(PooledFonts, LoadsAFileAnewOnceItChanged) {
  testing::TempDir dir;
  const fs::path windir = testing::make_windir(dir.path());
  const FontFiles files{windir / "Fonts/arial.ttf", windir / "Fonts/arialbd.ttf"};
  { const PooledFonts fonts(files); }
  std::ofstream(files.bold, std::ios::trunc) << "no longer a font";
  EXPECT_THROW(PooledFonts fonts(files), FontNotFound);
}

}  // namespace
}  // namespace fakturi
