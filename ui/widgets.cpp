#include "ui/widgets.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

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
  // Cyrillic letters are wider than the font's average: a hint is measured.
  const int text_width = std::max(fontMetrics().averageCharWidth() * chars_,
                                  fontMetrics().horizontalAdvance(placeholderText()));
  const int width = text_width + 2 * INNER_MARGIN + text.left() + text.right() + contents.left() +
                    contents.right();
  const int height = QLineEdit::sizeHint().height();
  const QSize framed =
      style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
  return {framed.width(), height};
}

void CharEntry::set_hint(const QString& hint) {
  if (hint == placeholderText()) return;
  setPlaceholderText(hint);
  updateGeometry();
}

QHBoxLayout* padded(QWidget* widget, QMargins space) {
  auto* cell = new QHBoxLayout;
  cell->setContentsMargins(space);
  cell->setSpacing(0);
  cell->addWidget(widget);
  return cell;
}

QGridLayout* tight_grid() {
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  return grid;
}

QPushButton* accent_button(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setProperty("accent", true);
  return button;
}

QVBoxLayout* page_layout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(0);
  return layout;
}

CharEntry* add_labelled_entry(QFormLayout* form, const QString& label, int chars,
                              QWidget* parent) {
  auto* entry = new CharEntry(chars, parent);
  entry->setAccessibleName(label);
  auto* caption = new QLabel(label, parent);
  caption->setBuddy(entry);
  form->addRow(caption, entry);
  return entry;
}

QVariant column_heading(std::span<const QString> headings, int section,
                        Qt::Orientation orientation, int role) {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || static_cast<std::size_t>(section) >= headings.size()) return {};
  return headings[static_cast<std::size_t>(section)];
}

void read_only_table(QTreeView* view, bool multiple) {
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  view->setExpandsOnDoubleClick(false);
  view->setIndentation(0);
  view->setUniformRowHeights(true);
  view->setAllColumnsShowFocus(true);
  view->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection
                                  : QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->header()->setSectionsMovable(false);
}

void chain_tab_order(std::initializer_list<QWidget*> widgets) {
  QWidget* previous = nullptr;
  for (QWidget* widget : widgets) {
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

}  // namespace fakturi
