#include "platform/app_dir.h"

namespace fakturi {

std::filesystem::path executable_dir() {
  // read_symlink resolves /proc/self/exe to the real file, links resolved.
  return std::filesystem::canonical("/proc/self/exe").parent_path();
}

}  // namespace fakturi
