#include "platform/app_dir.h"

#include <windows.h>

#include <string>
#include <system_error>

namespace fakturi {

std::filesystem::path executable_dir() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      throw std::filesystem::filesystem_error(
          "GetModuleFileNameW", std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::filesystem::canonical(std::filesystem::path(buffer)).parent_path();
}

}  // namespace fakturi
