// The desktop's open action through the shell's open verb on Windows.
#include "platform/desktop.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <system_error>

namespace fakturi {
namespace {

class ShellDesktop final : public Desktop {
 public:
  void open(const std::filesystem::path& file) override {
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success with a value greater than 32.
    if (reinterpret_cast<INT_PTR>(result) <= 32) {
      const DWORD code = GetLastError();
      throw OpenError(std::system_category().message(static_cast<int>(code)));
    }
  }
};

}  // namespace

std::unique_ptr<Desktop> make_system_desktop() { return std::make_unique<ShellDesktop>(); }

}  // namespace fakturi
