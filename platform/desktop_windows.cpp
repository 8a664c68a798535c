// The desktop's open action through the shell's open verb on Windows.
#include "platform/desktop.h"

#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>

#include <string>

namespace fakturi {
namespace {

// The Win32 error that a failure value of ShellExecuteW (32 or less) stands
// for. ShellExecuteW does not always set the thread's last error, so that
// would often say "The operation completed successfully".
DWORD shell_error(INT_PTR result) {
  switch (result) {
    case 0:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    default:
      // SE_ERR_FNF, SE_ERR_PNF, SE_ERR_ACCESSDENIED, SE_ERR_OOM and
      // ERROR_BAD_FORMAT are the Win32 errors of the same value.
      return static_cast<DWORD>(result);
  }
}

// The system's description of `code` in UTF-8, through FormatMessageW: the
// narrow text of std::system_category() is in the ANSI code page, which a
// Cyrillic description does not survive.
std::string describe(DWORD code) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  while (length > 0 &&
         (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) {
    --length;
  }
  std::string utf8;
  if (length > 0) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    if (size > 0) {
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr,
                          nullptr);
    }
  }
  if (text != nullptr) LocalFree(text);
  return utf8.empty() ? "Грешка во Windows бр. " + std::to_string(code) : utf8;
}

class ShellDesktop final : public Desktop {
 public:
  void open(const std::filesystem::path& file) override {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success with a value greater than 32.
    if (result <= 32) throw OpenError(describe(shell_error(result)));
  }
};

}  // namespace

std::unique_ptr<Desktop> make_system_desktop() { return std::make_unique<ShellDesktop>(); }

}  // namespace fakturi
