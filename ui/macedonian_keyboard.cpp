#include "ui/macedonian_keyboard.h"

#include "ui/handler_guard.h"

#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

namespace fakturi {

MacedonianKeyboard::MacedonianKeyboard(KeyboardLayouts& keyboard, const HandlerGuard& guard,
                                       QObject* parent)
    : QObject(parent), keyboard_(keyboard), guard_(guard) {}

void MacedonianKeyboard::bind(QWidget* field) {
  fields_.insert(field);
  field->installEventFilter(this);
  // A field destroyed before the window must not be taken for a later one at
  // the same address.
  connect(field, &QObject::destroyed, this, [this](QObject* gone) { fields_.erase(gone); });
}

bool MacedonianKeyboard::eventFilter(QObject* watched, QEvent* event) {
  // A popup over a field (its completions, its context menu) takes the focus
  // for as long as it is open and gives it back, while the user stays in
  // the field: no reason to switch the layout back and forth.
  const auto moves_focus = [event] {
    return static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason;
  };
  if (fields_.count(watched) != 0) {
    if (event->type() == QEvent::FocusIn && moves_focus()) {
      guard_.run([this] { activate_macedonian_keyboard(); });
    } else if (event->type() == QEvent::FocusOut && moves_focus()) {
      guard_.run([this] { restore_keyboard(); });
    }
  }
  return QObject::eventFilter(watched, event);
}

void MacedonianKeyboard::activate_macedonian_keyboard() {
  if (!keyboard_.is_windows()) return;
  if (!keyboard_before_mk_) {
    const KeyboardLayouts::Handle active = keyboard_.get_keyboard_layout(0);
    // A null handle counts as nothing remembered.
    if (active != 0) keyboard_before_mk_ = active;
  }
  const KeyboardLayouts::Handle macedonian =
      keyboard_.load_keyboard_layout(MACEDONIAN_LAYOUT, KLF_ACTIVATE);
  if (macedonian != 0) keyboard_.activate_keyboard_layout(macedonian, 0);
}

void MacedonianKeyboard::restore_keyboard() {
  if (!keyboard_.is_windows() || !keyboard_before_mk_) return;
  keyboard_.activate_keyboard_layout(*keyboard_before_mk_, 0);
  keyboard_before_mk_.reset();
}

}  // namespace fakturi
