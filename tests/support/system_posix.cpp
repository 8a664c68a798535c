#include "tests/support/system.h"
#include "tests/support/windir.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <system_error>

#include <sys/resource.h>

namespace fakturi::testing {

void set_environment(const char* name, const std::filesystem::path& value) {
  ::setenv(name, value.c_str(), 1);
}

void unset_environment(const char* name) { ::unsetenv(name); }

std::filesystem::path make_unique_temp_folder(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  return pattern;
}

FontFiles liberation_fonts() {
  const std::filesystem::path folder = "/usr/share/fonts/truetype/liberation2";
  return {folder / "LiberationSans-Regular.ttf", folder / "LiberationSans-Bold.ttf"};
}

FileSizeLimit::FileSizeLimit(std::uintmax_t bytes) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
  previous_ = limit.rlim_cur;
  // A write past the limit then fails with EFBIG instead of ending the process.
  previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  const rlimit small{static_cast<rlim_t>(bytes), limit.rlim_max};
  active_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  if (!active_) std::signal(SIGXFSZ, previous_handler_);
}

FileSizeLimit::~FileSizeLimit() {
  if (!active_) return;
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(previous_);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous_handler_);
}

}  // namespace fakturi::testing
