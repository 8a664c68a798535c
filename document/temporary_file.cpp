#include "document/temporary_file.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throw_file_error(const fs::path& path, std::error_code error) {
  throw fs::filesystem_error("cannot write the file", path, error);
}

}  // namespace

TemporaryBeside::TemporaryBeside(const fs::path& destination) : destination_(destination) {
  if (!destination.has_filename()) {
    throw_file_error(destination, std::make_error_code(std::errc::is_a_directory));
  }
  const fs::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
  std::random_device random;
  do {
    // A short name, so that a destination name near the length limit still
    // has a temporary file.
    char name[40];
    std::snprintf(name, sizeof name, ".export-%08x%08x.tmp", random(), random());
    path_ = folder / name;
  } while (fs::exists(path_));
  errno = 0;
  std::ofstream file(path_, std::ios::binary);
  if (!file) {
    const int error = errno != 0 ? errno : EACCES;
    throw_file_error(destination, std::error_code(error, std::generic_category()));
  }
}

TemporaryBeside::~TemporaryBeside() {
  if (!committed_) {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
}

void TemporaryBeside::commit() {
  std::error_code error;
  fs::rename(path_, destination_, error);
  if (error) throw_file_error(destination_, error);
  committed_ = true;
}

}  // namespace fakturi
