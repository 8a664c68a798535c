#include "ui/widgets.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTranslator>
#include <QVBoxLayout>

#include <cstring>

namespace fakturi {
namespace {

struct MenuText {
  const char* context;
  const char* english;
  const char* macedonian;
};

// The menus Qt makes itself on a right click: that of a single-line entry
// (QLineEdit), of a text box (QWidgetTextControl, behind QPlainTextEdit and
// selectable labels) and of a scroll bar.
constexpr MenuText MENU_TEXTS[] = {
    {"QLineEdit", "&Undo", "&Врати"},
    {"QLineEdit", "&Redo", "&Повтори"},
    {"QLineEdit", "Cu&t", "Исе&чи"},
    {"QLineEdit", "&Copy", "&Копирај"},
    {"QLineEdit", "&Paste", "&Залепи"},
    {"QLineEdit", "Delete", "Избриши"},
    {"QLineEdit", "Select All", "Избери сè"},
    {"QWidgetTextControl", "&Undo", "&Врати"},
    {"QWidgetTextControl", "&Redo", "&Повтори"},
    {"QWidgetTextControl", "Cu&t", "Исе&чи"},
    {"QWidgetTextControl", "&Copy", "&Копирај"},
    {"QWidgetTextControl", "Copy &Link Location", "Копирај ја &врската"},
    {"QWidgetTextControl", "&Paste", "&Залепи"},
    {"QWidgetTextControl", "Delete", "Избриши"},
    {"QWidgetTextControl", "Select All", "Избери сè"},
    {"QScrollBar", "Scroll here", "Помести до тука"},
    {"QScrollBar", "Top", "Најгоре"},
    {"QScrollBar", "Bottom", "Најдолу"},
    {"QScrollBar", "Left edge", "Најлево"},
    {"QScrollBar", "Right edge", "Најдесно"},
    {"QScrollBar", "Page up", "Страница нагоре"},
    {"QScrollBar", "Page down", "Страница надолу"},
    {"QScrollBar", "Page left", "Страница налево"},
    {"QScrollBar", "Page right", "Страница надесно"},
    {"QScrollBar", "Scroll up", "Помести нагоре"},
    {"QScrollBar", "Scroll down", "Помести надолу"},
    {"QScrollBar", "Scroll left", "Помести налево"},
    {"QScrollBar", "Scroll right", "Помести надесно"},
};

class MenuTexts final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* = nullptr,
                    int = -1) const override {
    for (const MenuText& text : MENU_TEXTS) {
      if (std::strcmp(context, text.context) == 0 && std::strcmp(source, text.english) == 0) {
        return QString::fromUtf8(text.macedonian);
      }
    }
    return {};
  }
};

}  // namespace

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

void chain_tab_order(std::initializer_list<QWidget*> widgets) {
  QWidget* previous = nullptr;
  for (QWidget* widget : widgets) {
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

// The translator removes itself from the application when it is destroyed.
void install_menu_texts(QObject* owner) {
  QCoreApplication::installTranslator(new MenuTexts(owner));
}

}  // namespace fakturi
