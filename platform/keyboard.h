// The three keyboard-layout operations of Windows' user32, behind an interface
// so that the switching logic builds, runs and is tested everywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace fakturi {

// The identifier of the Macedonian keyboard layout.
inline constexpr std::u16string_view MACEDONIAN_LAYOUT = u"0000042F";
// LoadKeyboardLayoutW's flag that also makes the loaded layout active.
inline constexpr unsigned KLF_ACTIVATE = 1;

class KeyboardLayouts {
 public:
  // A keyboard layout handle (an HKL); 0 is the null handle.
  using Handle = std::uintptr_t;

  virtual ~KeyboardLayouts() = default;
  // True only on Windows; elsewhere none of the operations below may be called.
  virtual bool is_windows() const = 0;
  // GetKeyboardLayout: the layout active for the thread (0: the calling thread).
  virtual Handle get_keyboard_layout(std::uint32_t thread_id) = 0;
  // LoadKeyboardLayoutW: loads the layout `id`; returns 0 on failure.
  virtual Handle load_keyboard_layout(std::u16string_view id, unsigned flags) = 0;
  // ActivateKeyboardLayout: makes `layout` active for the calling thread.
  virtual void activate_keyboard_layout(Handle layout, unsigned flags) = 0;
};

// user32 on Windows; elsewhere an implementation whose is_windows() is false.
std::unique_ptr<KeyboardLayouts> make_system_keyboard();

}  // namespace fakturi
