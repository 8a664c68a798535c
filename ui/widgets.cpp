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
#include <utility>

namespace fakturi {
namespace {

// The menu of a single-line entry (QLineEdit) and that of a text box
// (QWidgetTextControl, behind QPlainTextEdit) have the same texts.
constexpr const char* FIELD_MENU_CONTEXTS[] = {"QLineEdit", "QWidgetTextControl"};

constexpr std::pair<const char*, const char*> FIELD_MENU_TEXTS[] = {
    {"&Undo", "&Врати"},         {"&Redo", "&Повтори"},
    {"Cu&t", "Исе&чи"},          {"&Copy", "&Копирај"},
    {"&Paste", "&Залепи"},       {"Delete", "Избриши"},
    {"Select All", "Избери сè"}, {"Copy &Link Location", "Копирај ја &врската"},
};

class FieldMenuTexts final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* = nullptr,
                    int = -1) const override {
    for (const char* known : FIELD_MENU_CONTEXTS) {
      if (std::strcmp(context, known) != 0) continue;
      for (const auto& [english, macedonian] : FIELD_MENU_TEXTS) {
        if (std::strcmp(source, english) == 0) return QString::fromUtf8(macedonian);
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
void install_field_menu_texts(QObject* owner) {
  QCoreApplication::installTranslator(new FieldMenuTexts(owner));
}

}  // namespace fakturi
