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

// A new file of a temporary name in `folder`, open for writing and removed
// again unless kept.
class NewFile {
 public:
  // Throws std::filesystem::filesystem_error naming `named` when no file can be created.
  NewFile(const fs::path& folder, const char* what, const fs::path& named) {
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
      path_ = folder / temporary_name(what);
      const HANDLE handle = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        file_ = std::make_unique<Handle>(handle);
        return;
      }
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        throw fs::filesystem_error(
            "cannot write the file", named,
            std::error_code(static_cast<int>(error), std::system_category()));
      }
    }
    throw fs::filesystem_error("cannot write the file", named,
                               std::make_error_code(std::errc::file_exists));
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    file_.reset();
    if (!kept_) ::DeleteFileW(path_.c_str());
  }

  // Writes all of `bytes`, then closes the file; the error of the first failure.
  std::error_code write_and_close(std::string_view bytes) {
    std::error_code error = write_all(file_->get(), bytes);
    if (!file_->close() && !error) error = last_error();
    return error;
  }

  const fs::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  fs::path path_;
  std::unique_ptr<Handle> file_;
  bool kept_ = false;
};

}  // namespace

void write_file_atomically(const fs::path& destination, std::string_view bytes) {
  const auto fail = [&](std::error_code error) {
    throw fs::filesystem_error("cannot write the file", destination, error);
  };
  if (!destination.has_filename()) fail(std::make_error_code(std::errc::is_a_directory));
  const fs::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
  NewFile file(folder, "write", destination);
  if (const std::error_code error = file.write_and_close(bytes)) fail(error);
  if (!::MoveFileExW(file.path().c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    fail(last_error());
  }
  file.keep();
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
    NewFile probe(folder, "probe", folder);
    return !probe.write_and_close("1");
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

LocalDate local_today() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

}  // namespace fakturi
