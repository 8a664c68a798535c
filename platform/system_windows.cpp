// The system calls on Windows, through the wide-character API throughout so
// that every folder name, Cyrillic ones included, works.
#include "platform/system.h"

#include "platform/temporary_name.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

// An open file handle, closed when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (is_open()) ::CloseHandle(handle_);
  }

  HANDLE get() const { return handle_; }
  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Closes now; false (with the last error set) when the system reports a failure.
  bool close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// Writes all of `bytes` to `file`; the error of the first failing write, where
// a write that takes nothing counts as an I/O error.
std::error_code write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return last_error();
    if (written == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(written);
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
    const HANDLE handle = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle);
      return;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      path_.clear();
      fail_writing(destination_, std::error_code(static_cast<int>(error), std::system_category()));
    }
  }
  path_.clear();
  fail_writing(destination_, std::make_error_code(std::errc::file_exists));
}

FileBeside::~FileBeside() {
  if (!committed_ && !path_.empty()) ::DeleteFileW(path_.c_str());
}

void FileBeside::write(std::string_view bytes) {
  Handle file(::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.is_open()) fail_writing(destination_, last_error());
  std::error_code error = write_all(file.get(), bytes);
  if (!file.close() && !error) error = last_error();
  if (error) fail_writing(destination_, error);
}

// Windows frees a replaced file's clusters without waiting for the disk.
void FileBeside::commit(Replaced) {
  if (!::MoveFileExW(path_.c_str(), destination_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    fail_writing(destination_, last_error());
  }
  committed_ = true;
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
  const Handle handle(::CreateFileW(file.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.is_open()) fail(last_error());
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle.get(), &size)) fail(last_error());
  std::string bytes;
  // The size is a first guess: the file may grow or shrink while it is read.
  bytes.resize(static_cast<std::size_t>(std::max<LONGLONG>(size.QuadPart, 0)) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const auto room = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - used, 1 << 30));
    DWORD got = 0;
    if (!::ReadFile(handle.get(), bytes.data() + used, room, &got, nullptr)) fail(last_error());
    if (got == 0) break;
    used += got;
  }
  bytes.resize(used);
  return bytes;
}

bool folder_is_writable(const fs::path& folder) {
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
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
  // Shared in every way, so that another program holding the file open
  // (another copy of this one) does not make it look unwritable.
  Handle handle(::CreateFileW(file.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return handle.is_open() && handle.close();
}

LocalClock local_clock() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace fakturi
