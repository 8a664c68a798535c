#include "platform/file_time.h"

#include "core/paths.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace fakturi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Regression: with whole seconds only, a backup's time equalled that of a
// database changed again within the same second, and the change went unseen.
TEST(ModificationTime, KeepsFractionsOfASecondForFilesAndFolders) {
  testing::TempDir dir;
  const fs::path file = dir / utf8_path("фактури.db");
  const fs::path folder = dir / utf8_path(".копија.lock");
  std::ofstream(file) << "x";
  fs::create_directory(folder);
  std::error_code error;
  const fs::file_time_type base = modification_time(file, error);
  ASSERT_FALSE(error) << error.message();

  for (const fs::path& path : {file, folder}) {
    SCOPED_TRACE(path_utf8(path.filename()));
    for (const auto offset : {-48h + 0ms, 250ms, 999ms}) {
      const fs::file_time_type wanted = base + offset;
      set_modification_time(path, wanted, error);
      ASSERT_FALSE(error) << error.message();
      EXPECT_EQ(modification_time(path, error), wanted);
      EXPECT_FALSE(error) << error.message();
    }
  }
}

TEST(ModificationTime, AMissingPathIsAnError) {
  testing::TempDir dir;
  const fs::path missing = dir / "missing";
  std::error_code error;
  EXPECT_EQ(modification_time(missing, error), fs::file_time_type::min());
  EXPECT_TRUE(error);
  error.clear();
  set_modification_time(missing, fs::file_time_type::clock::now(), error);
  EXPECT_TRUE(error);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace fakturi
