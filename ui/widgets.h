// Small building blocks shared by the tabs.
#pragma once

#include <QLineEdit>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <span>

class QFormLayout;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QTreeView;
class QVBoxLayout;
class QWidget;

namespace fakturi {

// A single-line entry whose natural and smallest width hold `chars` average
// characters of its font, as an entry given a width in characters does, or
// its hint in the empty field when that is wider.
class CharEntry : public QLineEdit {
 public:
  CharEntry(int chars, QWidget* parent);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // Shows `hint` in the empty field and widens the entry to hold it whole.
  void set_hint(const QString& hint);

 private:
  int chars_;
};

// Adds to `form` a CharEntry of `chars` characters under the caption
// `label`, which is its buddy and its accessible name; returns the entry.
CharEntry* add_labelled_entry(QFormLayout* form, const QString& label, int chars,
                              QWidget* parent);

// What a table model's headerData gives: heading `section` of `headings` for
// the display role of the horizontal header; nothing for other roles, the
// vertical header or a section beyond the headings.
QVariant column_heading(std::span<const QString> headings, int section,
                        Qt::Orientation orientation, int role);

// A grid cell holding `widget` with `space` around it.
QHBoxLayout* padded(QWidget* widget, QMargins space);

// A grid without margins or spacing: every space is given by its cells.
QGridLayout* tight_grid();

// A button in the accent style of the primary actions.
QPushButton* accent_button(const QString& text, QWidget* parent);

// The layout of a tab's page: a column with the page's margin of 14 pixels.
QVBoxLayout* page_layout(QWidget* page);

// Sets `view` up as a table that only shows rows: no tree, no editing, whole
// rows selected (one at a time, or several with `multiple`), fixed columns.
void read_only_table(QTreeView* view, bool multiple);

// Sets the Tab order to run through `widgets` in the order given.
void chain_tab_order(std::initializer_list<QWidget*> widgets);

}  // namespace fakturi
