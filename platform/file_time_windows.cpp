/*
 * Reads and writes modification times through Win32 calls, converting between FILETIME and the
 * standard file clock by way of the system clock. Both directions shift by the same TICKS_TO_1970,
 * so they must change together. Failures leave as system-category error codes.
 */
#include "platform/file_time.h"

#include <windows.h>

#include <chrono>

namespace fakturi {
namespace {

namespace fs = std::filesystem;
using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;  // FILETIME's 100 ns

// FILETIME counts from 1601-01-01, the system clock from 1970-01-01.
constexpr long long TICKS_TO_1970 = 116'444'736'000'000'000LL;

fs::file_time_type from_file_time(const FILETIME& time) {
  // The high half is widened before the shift, which would not fit in 32 bits. A FILETIME of
  // 116444736010000000 leaves 10000000 ticks, one second after 1970.
  const long long ticks =
      (static_cast<long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime) - TICKS_TO_1970;
  const std::chrono::sys_time<Ticks> system{Ticks(ticks)};
  return std::chrono::file_clock::from_sys(
      std::chrono::time_point_cast<fs::file_time_type::duration>(system));
}

FILETIME to_file_time(fs::file_time_type time) {
  const auto system = std::chrono::file_clock::to_sys(time);
  // Anything finer than a tick is cut off towards zero: 250 ns past 1970 becomes 2 ticks.
  const long long ticks =
      std::chrono::duration_cast<Ticks>(system.time_since_epoch()).count() + TICKS_TO_1970;
  FILETIME out;
  out.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return out;
}

std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

}  // namespace

fs::file_time_type modification_time(const fs::path& path, std::error_code& error) noexcept {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    error = last_error();
    return fs::file_time_type::min();
  }
  error.clear();
  return from_file_time(data.ftLastWriteTime);
}

void set_modification_time(const fs::path& path, fs::file_time_type time,
                           std::error_code& error) noexcept {
  // Backup semantics open folders as well as files.
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = last_error();
    return;
  }
  const FILETIME written = to_file_time(time);
  // The null arguments leave the creation and access times unchanged. The error is fetched before
  // CloseHandle, which could overwrite the thread's last error.
  error = ::SetFileTime(handle, nullptr, nullptr, &written) ? std::error_code() : last_error();
  ::CloseHandle(handle);
}

}  // namespace fakturi
