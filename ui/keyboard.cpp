// Switching the keyboard to Macedonian while a Cyrillic field has the focus,
// and back to the layout from before when the focus leaves it.
#include "ui/app.h"

#include <QEvent>
#include <QFocusEvent>

namespace fakturi {

void App::bind_macedonian_input(QWidget* field) {
  macedonian_fields_.insert(field);
  field->installEventFilter(this);
}

bool App::eventFilter(QObject* watched, QEvent* event) {
  // A popup over a field (its completions, its context menu) takes the focus
  // for as long as it is open and gives it back, while the user stays in
  // the field: no reason to switch the layout back and forth.
  const auto moves_focus = [event] {
    return static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason;
  };
  if (macedonian_fields_.count(watched) != 0) {
    if (event->type() == QEvent::FocusIn && moves_focus()) {
      run_guarded([this] { activate_macedonian_keyboard(); });
    } else if (event->type() == QEvent::FocusOut && moves_focus()) {
      run_guarded([this] { restore_keyboard(); });
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void App::activate_macedonian_keyboard() {
  KeyboardLayouts& keyboard = *services_.keyboard;
  if (!keyboard.is_windows()) return;
  if (!keyboard_before_mk) {
    const KeyboardLayouts::Handle active = keyboard.get_keyboard_layout(0);
    // A null handle counts as nothing remembered.
    if (active != 0) keyboard_before_mk = active;
  }
  const KeyboardLayouts::Handle macedonian =
      keyboard.load_keyboard_layout(MACEDONIAN_LAYOUT, KLF_ACTIVATE);
  if (macedonian != 0) keyboard.activate_keyboard_layout(macedonian, 0);
}

void App::restore_keyboard() {
  KeyboardLayouts& keyboard = *services_.keyboard;
  if (!keyboard.is_windows() || !keyboard_before_mk) return;
  keyboard.activate_keyboard_layout(*keyboard_before_mk, 0);
  keyboard_before_mk.reset();
}

}  // namespace fakturi
