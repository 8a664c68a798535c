// The system calls on Linux and other POSIX systems.
#include "platform/system.h"

#include "platform/temporary_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// Closes the descriptors of replaced files on a thread of its own: the last
// close of a file that a rename replaced frees its blocks, and a file system
// that discards freed blocks at once waits for the disk then. Made once and
// never destroyed, so that a commit while the program ends still finds it;
// what waits then is closed as the process exits.
class Releaser {
 public:
  static Releaser& instance() {
    static Releaser* const releaser = new Releaser;
    return *releaser;
  }

  // Takes `fd` to close; closes it at once when many wait already or no
  // thread can be started.
  void release(int fd) {
    {
      std::unique_lock lock(mutex_);
      if (pending_.size() < MAX_PENDING && start_locked()) {
        pending_.push_back(fd);
        lock.unlock();
        wake_.notify_one();
        return;
      }
    }
    ::close(fd);
  }

 private:
  // So many replaced files may wait, each an open descriptor.
  static constexpr std::size_t MAX_PENDING = 64;

  bool start_locked() {
    if (started_) return true;
    try {
      std::thread([this] { run(); }).detach();
      started_ = true;
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  void run() {
    std::vector<int> closing;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !pending_.empty(); });
      closing.swap(pending_);
      lock.unlock();
      for (const int fd : closing) ::close(fd);
      closing.clear();
      lock.lock();
    }
  }

  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_;
  std::vector<int> pending_;
  bool started_ = false;
};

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

void FileBeside::commit(Replaced replaced) {
  // The file to be replaced, held open so that the rename does not free it:
  // only a regular file of one name, which the rename then frees. Opened
  // without blocking and without following a link, and left alone when it
  // cannot be read.
  int held = -1;
  if (replaced == Replaced::released_later) {
    held = ::open(destination_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat status {};
    if (held >= 0 &&
        (::fstat(held, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1)) {
      ::close(held);
      held = -1;
    }
  }
  if (::rename(path_.c_str(), destination_.c_str()) != 0) {
    const std::error_code error = last_error();
    if (held >= 0) ::close(held);
    fail_writing(destination_, error);
  }
  committed_ = true;
  if (held >= 0) Releaser::instance().release(held);
}

void write_file_atomically(const fs::path& destination, std::string_view bytes, Replaced replaced) {
  FileBeside file(destination, ".write-{random}.tmp");
  file.write(bytes);
  file.commit(replaced);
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
