// Keyboard layouts through user32 on Windows.
#include "platform/keyboard.h"

#include <windows.h>

#include <string>

namespace fakturi {
namespace {

class User32KeyboardLayouts final : public KeyboardLayouts {
 public:
  bool is_windows() const override { return true; }
  Handle get_keyboard_layout(std::uint32_t thread_id) override {
    return reinterpret_cast<Handle>(GetKeyboardLayout(static_cast<DWORD>(thread_id)));
  }
  Handle load_keyboard_layout(std::u16string_view id, unsigned flags) override {
    const std::wstring wide(id.begin(), id.end());
    return reinterpret_cast<Handle>(LoadKeyboardLayoutW(wide.c_str(), flags));
  }
  void activate_keyboard_layout(Handle layout, unsigned flags) override {
    ActivateKeyboardLayout(reinterpret_cast<HKL>(layout), flags);
  }
};

}  // namespace

std::unique_ptr<KeyboardLayouts> make_system_keyboard() {
  return std::make_unique<User32KeyboardLayouts>();
}

}  // namespace fakturi
