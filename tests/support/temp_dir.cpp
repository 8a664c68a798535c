#include "tests/support/temp_dir.h"

#include "tests/support/system.h"

#include <system_error>

namespace fakturi::testing {

TempDir::TempDir() : path_(make_unique_temp_folder("fakturi-test-")) {}

TempDir::~TempDir() {
  std::error_code ignored;
  // Give back write permission that a test may have taken, so removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace fakturi::testing
