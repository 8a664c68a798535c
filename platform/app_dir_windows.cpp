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
  // The module's name is already absolute. Resolving links is a refinement
  // that the standard library may fail on some paths (a \\server\share
  // folder); the name as given then stands rather than the program ending.
  const std::filesystem::path module(buffer);
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(module, error);
  return (error ? module : resolved).parent_path();
}

}  // namespace fakturi
