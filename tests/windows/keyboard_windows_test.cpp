// The keyboard-layout calls against the real user32. On Windows the
// Macedonian layout loads and becomes active; Wine's user32 (where make
// windows-test runs this) takes the same calls but keeps its one layout, so
// there the test holds the calls to what Wine does: a handle back from every
// load, and the layout from before active again at the end.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace fakturi {
namespace {

constexpr KeyboardLayouts::Handle LANGUAGE_MASK = 0xFFFF;
constexpr KeyboardLayouts::Handle MACEDONIAN = 0x042F;

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(User32Keyboard, LoadsMacedonianAndGivesTheEarlierLayoutBack) {
  const auto keyboard = make_system_keyboard();
  ASSERT_TRUE(keyboard->is_windows());
  const KeyboardLayouts::Handle before = keyboard->get_keyboard_layout(0);
  ASSERT_NE(before, 0u);

  const KeyboardLayouts::Handle macedonian =
      keyboard->load_keyboard_layout(MACEDONIAN_LAYOUT, KLF_ACTIVATE);
  ASSERT_NE(macedonian, 0u);
  if (under_wine()) {
    // Wine's LoadKeyboardLayoutW is a stub that answers with the active layout.
    EXPECT_EQ(macedonian, before);
  } else {
    EXPECT_EQ(macedonian & LANGUAGE_MASK, MACEDONIAN);
    EXPECT_EQ(keyboard->get_keyboard_layout(0), macedonian);
  }

  keyboard->activate_keyboard_layout(before, 0);
  EXPECT_EQ(keyboard->get_keyboard_layout(0), before);
}

TEST(User32Keyboard, KeepsTheLayoutWhenAskedForOneThatDoesNotExist) {
  const auto keyboard = make_system_keyboard();
  const KeyboardLayouts::Handle before = keyboard->get_keyboard_layout(0);
  keyboard->load_keyboard_layout(u"not a layout", KLF_ACTIVATE);
  EXPECT_EQ(keyboard->get_keyboard_layout(0), before);
}

}  // namespace
}  // namespace fakturi
