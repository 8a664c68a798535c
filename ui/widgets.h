// Small building blocks shared by the tabs.
#pragma once

#include <QLineEdit>
#include <QSize>
#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace fakturi {

// A single-line entry whose natural and smallest width hold `chars` average
// characters of its font, as an entry given a width in characters does.
class CharEntry : public QLineEdit {
 public:
  CharEntry(int chars, QWidget* parent);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  int chars_;
};

// A grid cell holding `widget` with the given space around it.
QHBoxLayout* padded(QWidget* widget, int left, int top, int right, int bottom);

// A button in the accent style of the primary actions.
QPushButton* accent_button(const QString& text, QWidget* parent);

}  // namespace fakturi
