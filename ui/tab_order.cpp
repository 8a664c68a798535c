#include "ui/tab_order.h"

#include "ui/app.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

#include <initializer_list>
#include <stdexcept>

namespace fakturi {
namespace {

// The button of `page` with this text; the tabs' builders name every button.
QPushButton* button(QWidget* page, const QString& text) {
  for (QPushButton* candidate : page->findChildren<QPushButton*>()) {
    if (candidate->text() == text) return candidate;
  }
  throw std::logic_error("no button " + text.toStdString());
}

void chain(std::initializer_list<QWidget*> widgets) {
  QWidget* previous = nullptr;
  for (QWidget* widget : widgets) {
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

}  // namespace

void set_tab_order(App& app) {
  QWidget* page = app.new_tab;
  chain({app.number, app.issue_date, app.due_date, app.customer, app.customer_address,
         app.customer_tax, app.note, app.desc, app.unit, app.qty, app.price, app.vat,
         button(page, QStringLiteral("+ Додај ставка")), app.items,
         button(page, QStringLiteral("Избриши избрана ставка")),
         button(page, QStringLiteral("Зачувај")),
         button(page, QStringLiteral("Зачувај и отвори PDF")),
         button(page, QStringLiteral("Преглед на издадени фактури"))});

  page = app.list_tab;
  chain({app.search, button(page, QStringLiteral("Освежи")), app.invoices,
         button(page, QStringLiteral("Избриши избрана")),
         button(page, QStringLiteral("Корегирај избрана")),
         button(page, QStringLiteral("Отвори PDF"))});
}

}  // namespace fakturi
