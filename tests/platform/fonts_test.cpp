#include "platform/fonts.h"

#include "tests/support/temp_dir.h"
#include "tests/support/windir.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

namespace fakturi {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Puts WINDIR back as it was before the test.
class FindArialFonts : public ::testing::Test {
 protected:
  FindArialFonts() {
    if (const char* old = std::getenv("WINDIR")) old_ = old;
  }
  ~FindArialFonts() override {
    if (old_) {
      ::setenv("WINDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("WINDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

// Makes `folder` the current folder until the end of the scope.
class ScopedCurrentPath {
 public:
  explicit ScopedCurrentPath(const fs::path& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~ScopedCurrentPath() { fs::current_path(before_); }

 private:
  fs::path before_;
};

TEST_F(FindArialFonts, ReturnsBothFilesUnderWindir) {
  TempDir dir;
  const fs::path windir = testing::make_windir(dir.path());
  const FontFiles files = find_arial_fonts();
  EXPECT_EQ(files.regular, windir / "Fonts" / "arial.ttf");
  EXPECT_EQ(files.bold, windir / "Fonts" / "arialbd.ttf");
}

// A WINDIR that is set but lacks a usable file fails, even though fontconfig
// could still offer a stand-in.
TEST_F(FindArialFonts, FailsWhenAFileUnderWindirIsMissingOrNoRegularFile) {
  struct Case {
    const char* name;
    void (*spoil)(const fs::path& fonts);
  };
  const Case cases[] = {
      {"regular missing", [](const fs::path& fonts) { fs::remove(fonts / "arial.ttf"); }},
      {"bold missing", [](const fs::path& fonts) { fs::remove(fonts / "arialbd.ttf"); }},
      {"both missing", [](const fs::path& fonts) { fs::remove_all(fonts); }},
      {"regular is a folder",
       [](const fs::path& fonts) {
         fs::remove(fonts / "arial.ttf");
         fs::create_directory(fonts / "arial.ttf");
       }},
      {"bold is a dangling link",
       [](const fs::path& fonts) {
         fs::remove(fonts / "arialbd.ttf");
         fs::create_symlink(fonts / "gone.ttf", fonts / "arialbd.ttf");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path windir = testing::make_windir(dir.path());
    c.spoil(windir / "Fonts");
    try {
      find_arial_fonts();
      ADD_FAILURE() << "no FontNotFound";
    } catch (const FontNotFound& e) {
      EXPECT_STREQ(e.what(), "Не е пронајден потребниот Arial фонт.");
    }
  }
}

// Without WINDIR, fontconfig's Arial stand-in is used: two different regular
// files (Liberation Sans regular and bold on this system).
TEST_F(FindArialFonts, FallsBackToFontconfigWithoutWindir) {
  ::unsetenv("WINDIR");
  const FontFiles files = find_arial_fonts();
  EXPECT_TRUE(fs::is_regular_file(files.regular)) << files.regular;
  EXPECT_TRUE(fs::is_regular_file(files.bold)) << files.bold;
  EXPECT_NE(files.regular, files.bold);
}

// Regression: an empty WINDIR named the current folder, so any Fonts/arial.ttf
// there was loaded.
TEST_F(FindArialFonts, EmptyWindirDoesNotReadTheCurrentFolder) {
  TempDir dir;
  const fs::path windir = testing::make_windir(dir.path());
  ::setenv("WINDIR", "", 1);
  const ScopedCurrentPath inside(windir);
  const FontFiles files = find_arial_fonts();
  EXPECT_TRUE(files.regular.is_absolute()) << files.regular;
  EXPECT_NE(files.regular.parent_path().parent_path(), windir);
  EXPECT_NE(files.bold.parent_path().parent_path(), windir);
}

}  // namespace
}  // namespace fakturi
