// The system calls on Linux and other POSIX systems.
#include "platform/system.h"

#include "platform/temporary_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::generic_category()}; }

// An open file descriptor, closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Writes all of `bytes` to `fd`; the error of the first failing write, where a
// write that takes nothing counts as an I/O error.
std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size(), std::size_t{1} << 30);
    const ssize_t written = ::write(fd, bytes.data(), chunk);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return last_error();
    if (written == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

[[noreturn]] void fail_writing(const fs::path& destination, std::error_code error) {
  throw fs::filesystem_error("cannot write the file", destination, error);
}

}  // namespace

FileBeside::FileBeside(fs::path destination, std::string_view pattern)
    : destination_(std::move(destination)) {
  if (!destination_.has_filename()) {
    fail_writing(destination_, std::make_error_code(std::errc::is_a_directory));
  }
  const fs::path folder = destination_.has_parent_path() ? destination_.parent_path() : ".";
  const std::u8string name = destination_.filename().u8string();
  for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
    path_ = folder / fs::path(beside_name(pattern, name));
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
    if (errno != EEXIST) {
      const std::error_code error = last_error();
      path_.clear();
      fail_writing(destination_, error);
    }
  }
  path_.clear();
  fail_writing(destination_, std::make_error_code(std::errc::file_exists));
}

FileBeside::~FileBeside() {
  if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
}

void FileBeside::write(std::string_view bytes) {
  // Cut to the new length after writing rather than emptied on opening: ext4
  // takes a file emptied by truncation for one being replaced in place and
  // writes it out to the disk when it is closed, which a file that is renamed
  // over its destination next does not need.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) fail_writing(destination_, last_error());
  std::error_code error = write_all(fd, bytes);
  struct stat status {};
  if (!error && ::fstat(fd, &status) != 0) error = last_error();
  if (!error && status.st_size > static_cast<off_t>(bytes.size()) &&
      ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
    error = last_error();
  }
  if (::close(fd) != 0 && !error) error = last_error();
  if (error) fail_writing(destination_, error);
}

void FileBeside::commit() {
  if (::rename(path_.c_str(), destination_.c_str()) != 0) fail_writing(destination_, last_error());
  committed_ = true;
}

void write_file_atomically(const fs::path& destination, std::string_view bytes) {
  FileBeside file(destination, ".write-{random}.tmp");
  file.write(bytes);
  file.commit();
}

std::string read_whole_file(const fs::path& file) {
  const auto fail = [&](std::error_code error) {
    throw fs::filesystem_error("cannot read the file", file, error);
  };
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) fail(last_error());
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) fail(last_error());
  if (S_ISDIR(status.st_mode)) fail(std::make_error_code(std::errc::is_a_directory));
  std::string bytes;
  // The size is a first guess: the file may grow or shrink while it is read.
  bytes.resize(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(last_error());
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  return bytes;
}

bool folder_is_writable(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return false;
  try {
    // Never committed: removed again as it goes.
    FileBeside probe(folder / "probe", ".probe-{random}.tmp");
    probe.write("1");
    return true;
  } catch (const fs::filesystem_error&) {
    return false;
  }
}

bool file_is_writable(const fs::path& file) {
  // Without blocking, so that a named pipe without a reader answers at once.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  return fd >= 0 && ::close(fd) == 0;
}

LocalClock local_clock() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) {
    throw std::system_error(last_error(), "the local date is unknown");
  }
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace fakturi
