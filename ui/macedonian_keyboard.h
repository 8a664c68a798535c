// Switching the keyboard to Macedonian while a Cyrillic field has the focus,
// and back to the layout from before when the focus leaves it. One object for
// the whole window, shared by its tabs, since the remembered layout is one.
#pragma once

#include "platform/keyboard.h"

#include <QObject>

#include <optional>
#include <set>

class QWidget;

namespace fakturi {

class HandlerGuard;

class MacedonianKeyboard : public QObject {
  Q_OBJECT

 public:
  // `keyboard` and `guard` must outlive this object.
  MacedonianKeyboard(KeyboardLayouts& keyboard, const HandlerGuard& guard,
                     QObject* parent = nullptr);

  // Makes `field` a Macedonian-input field: focus gained switches to
  // Macedonian, focus lost back.
  void bind(QWidget* field);

  // On Windows: remembers the active layout unless one is remembered, then
  // loads and activates the Macedonian one. Elsewhere nothing.
  void activate_macedonian_keyboard();
  // On Windows, with a layout remembered: activates it and forgets it.
  void restore_keyboard();

  // The layout to go back to; none when no switch is in force.
  std::optional<KeyboardLayouts::Handle> keyboard_before_mk() const { return keyboard_before_mk_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeyboardLayouts& keyboard_;
  const HandlerGuard& guard_;
  std::optional<KeyboardLayouts::Handle> keyboard_before_mk_;
  std::set<const QObject*> fields_;
};

}  // namespace fakturi
