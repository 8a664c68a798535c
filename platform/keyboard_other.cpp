// Keyboard layouts where there is no Windows: the switching logic returns at once.
#include "platform/keyboard.h"

#include <cstdlib>

namespace fakturi {
namespace {

class NoKeyboardLayouts final : public KeyboardLayouts {
 public:
  bool is_windows() const override { return false; }
  // Never called: the logic asks is_windows() first.
  Handle get_keyboard_layout(std::uint32_t) override { return 0; }
  Handle load_keyboard_layout(std::u16string_view, unsigned) override { return 0; }
  void activate_keyboard_layout(Handle, unsigned) override {}
};

}  // namespace

std::unique_ptr<KeyboardLayouts> make_system_keyboard() {
  return std::make_unique<NoKeyboardLayouts>();
}

}  // namespace fakturi
