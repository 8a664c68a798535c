#include "tests/support/system.h"
#include "tests/support/windir.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include <windows.h>

namespace fakturi::testing {
namespace {

std::wstring wide(const char* ascii) { return std::wstring(ascii, ascii + std::strlen(ascii)); }

}  // namespace

void set_environment(const char* name, const std::filesystem::path& value) {
  ::_wputenv_s(wide(name).c_str(), value.c_str());
}

void unset_environment(const char* name) { ::_wputenv_s(wide(name).c_str(), L""); }

std::filesystem::path make_unique_temp_folder(const char* prefix) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder = temp / (prefix + std::to_string(random() % 1000000000));
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) return folder;
    if (error) throw std::system_error(error, "create_directory");
  }
  throw std::system_error(std::make_error_code(std::errc::file_exists), "make_unique_temp_folder");
}

// The Windows folder's own Arial pair; the Wine prefix of make windows-test
// holds Liberation Sans under those names.
FontFiles liberation_fonts() {
  const wchar_t* root = ::_wgetenv(L"SystemRoot");
  const std::filesystem::path fonts = std::filesystem::path(root ? root : L"C:\\Windows") / "Fonts";
  return {fonts / "arial.ttf", fonts / "arialbd.ttf"};
}

// Windows has no limit on the size of the files a process writes.
FileSizeLimit::FileSizeLimit(std::uintmax_t) {}
FileSizeLimit::~FileSizeLimit() = default;

}  // namespace fakturi::testing
