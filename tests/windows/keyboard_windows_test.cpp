// The keyboard-layout calls against the real user32 (Wine's, in the Windows
// build's checks): the Macedonian layout loads and becomes active, and the
// layout from before comes back when it is activated again.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

namespace fakturi {
namespace {

constexpr KeyboardLayouts::Handle LANGUAGE_MASK = 0xFFFF;
constexpr KeyboardLayouts::Handle MACEDONIAN = 0x042F;

TEST(User32Keyboard, LoadsMacedonianAndGivesTheEarlierLayoutBack) {
  const auto keyboard = make_system_keyboard();
  ASSERT_TRUE(keyboard->is_windows());
  const KeyboardLayouts::Handle before = keyboard->get_keyboard_layout(0);
  ASSERT_NE(before, 0u);

  const KeyboardLayouts::Handle macedonian =
      keyboard->load_keyboard_layout(MACEDONIAN_LAYOUT, KLF_ACTIVATE);
  ASSERT_NE(macedonian, 0u);
  EXPECT_EQ(macedonian & LANGUAGE_MASK, MACEDONIAN);
  EXPECT_EQ(keyboard->get_keyboard_layout(0), macedonian);

  keyboard->activate_keyboard_layout(before, 0);
  EXPECT_EQ(keyboard->get_keyboard_layout(0), before);
}

TEST(User32Keyboard, RefusesALayoutThatDoesNotExist) {
  const auto keyboard = make_system_keyboard();
  const KeyboardLayouts::Handle before = keyboard->get_keyboard_layout(0);
  keyboard->load_keyboard_layout(u"not a layout", KLF_ACTIVATE);
  EXPECT_EQ(keyboard->get_keyboard_layout(0), before);
}

}  // namespace
}  // namespace fakturi
