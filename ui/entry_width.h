// The width of a single-line entry given in characters, as the form's
// entries are sized: average characters of the entry's font, its inner
// margins and its frame.
#pragma once

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace fakturi {

// The width in pixels at which `field` holds `chars` average characters.
inline int entry_width(QLineEdit* field, int chars) {
  field->ensurePolished();
  QStyleOptionFrame option;
  option.initFrom(field);
  option.lineWidth = field->hasFrame()
                         ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field)
                         : 0;
  option.midLineWidth = 0;
  option.features = QStyleOptionFrame::None;
  // QLineEdit keeps 2 px between its frame and the text on either side.
  constexpr int INNER_MARGIN = 2;
  const QMargins text = field->textMargins();
  const QMargins contents = field->contentsMargins();
  const int width = field->fontMetrics().averageCharWidth() * chars + 2 * INNER_MARGIN +
                    text.left() + text.right() + contents.left() + contents.right();
  const QSize content(width, field->sizeHint().height());
  return field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, field).width();
}

}  // namespace fakturi
