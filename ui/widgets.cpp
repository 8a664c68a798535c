#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

namespace fakturi {

CharEntry::CharEntry(int chars, QWidget* parent) : QLineEdit(parent), chars_(chars) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize CharEntry::sizeHint() const {
  ensurePolished();
  QStyleOptionFrame option;
  initStyleOption(&option);
  // QLineEdit keeps 2 px between its frame and the text on either side.
  constexpr int INNER_MARGIN = 2;
  const QMargins text = textMargins();
  const QMargins contents = contentsMargins();
  const int width = fontMetrics().averageCharWidth() * chars_ + 2 * INNER_MARGIN + text.left() +
                    text.right() + contents.left() + contents.right();
  const int height = QLineEdit::sizeHint().height();
  const QSize framed =
      style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
  return {framed.width(), height};
}

QHBoxLayout* padded(QWidget* widget, int left, int top, int right, int bottom) {
  auto* cell = new QHBoxLayout;
  cell->setContentsMargins(left, top, right, bottom);
  cell->setSpacing(0);
  cell->addWidget(widget);
  return cell;
}

QPushButton* accent_button(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setProperty("accent", true);
  return button;
}

}  // namespace fakturi
