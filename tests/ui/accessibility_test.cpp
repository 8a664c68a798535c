// Keyboard use and screen readers: every field and button has a name that a
// screen reader reads, Tab reaches all of them in a sensible order on each
// tab, and the note box passes Tab on instead of typing it.
#include "tests/support/app_test.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeView>

#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

// What a screen reader announces for `widget`.
QString accessible_name(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The names joined for a readable failure message.
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " → ") + name;
  return text;
}

bool has_cyrillic(const QString& text) {
  for (const QChar c : text) {
    if (c.script() == QChar::Script_Cyrillic) return true;
  }
  return false;
}

// The widgets a user works with: entries, the note, buttons, check boxes and tables.
std::vector<QWidget*> controls(QWidget* root) {
  std::vector<QWidget*> found;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
        qobject_cast<QPushButton*>(widget) || qobject_cast<QCheckBox*>(widget) ||
        qobject_cast<QComboBox*>(widget) || qobject_cast<QTreeView*>(widget)) {
      found.push_back(widget);
    }
  }
  return found;
}

class Accessibility : public AppTest {
 protected:
  Accessibility() {
    app->show();
    app->activateWindow();
    QApplication::processEvents();
  }

  // Presses Tab (or Shift+Tab) where the focus is, as the user would.
  void press_tab(bool backwards) {
    QWidget* target = app->focusWidget();
    QKeyEvent press(QEvent::KeyPress, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                    backwards ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::sendEvent(target ? target : app.get(), &press);
  }

  // The names of the widgets the focus passes through, starting at `start`,
  // until it comes back there; the tab bar shows as "<tabs>".
  std::vector<std::string> walk(QWidget* start, bool backwards) {
    start->setFocus(Qt::OtherFocusReason);
    std::vector<std::string> names;
    for (int step = 0; step < 60; ++step) {
      QWidget* focus = app->focusWidget();
      if (!focus) {
        names.push_back("<no focus>");
        break;
      }
      if (step > 0 && focus == start) break;
      names.push_back(qobject_cast<QTabBar*>(focus) ? "<tabs>"
                                                    : accessible_name(focus).toStdString());
      press_tab(backwards);
    }
    return names;
  }
};

TEST_F(Accessibility, EveryFieldButtonAndTableHasACyrillicNameAndTakesTabFocus) {
  const std::vector<QWidget*> found = controls(app.get());
  // 12 entries of the form, the search field, 12 company fields and the two
  // dates of a report; the note; 26 buttons; the check boxes "Само
  // неплатени", "Само задоцнети", "Земи ги сегашните податоци за фирмата", "Обврзник за ДДВ"
  // and "Заокружи го износот за плаќање на денар"; the lists of the form's
  // kind of document, of the list's filter by kind, of exemption grounds and
  // of a report's periods; the four tables. The 8 fields of the e-Faktura
  // frame with its 2 buttons, and the list's 3 e-Faktura buttons. The buyer's e-mail in the form
  // and the list's button that sends by e-mail. The buyers' tab: its search,
  // the statement's date, the days to reply and the date to pay by, 6
  // buttons, the buyers and the card. The ageing: its date, 3 buttons, its
  // table. The payments received: two dates, 3 buttons, its table.
  EXPECT_EQ(found.size(), 105u);
  for (QWidget* widget : found) {
    const QString name = accessible_name(widget);
    EXPECT_TRUE(has_cyrillic(name))
        << widget->metaObject()->className() << " is announced as \"" << name.toStdString() << "\"";
    EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus)
        << name.toStdString() << " cannot be reached with Tab";
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_FALSE(button->text().trimmed().isEmpty());
    }
  }
}

TEST_F(Accessibility, TabWalksEachTabInReadingOrderWithItsButtonsLast) {
  struct Case {
    const char* tab;
    const char* start;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {"new_tab",
       "number",
       {"Број",
        "Датум",
        "Рок",
        "Купувач",
        "Адреса",
        "ЕДБ",
        "Датум на промет",
        "Е-пошта",
        "Забелешка (ќе се прикаже на фактурата)",
        "Опис",
        "Ед. мера",
        "Количина",
        "Цена",
        "ДДВ %",
        "+ Додај ставка",
        "Артикли и услуги (цената е без ДДВ)",
        "Избриши избрана ставка",
        "Зачувај",
        "Зачувај и отвори PDF",
        "Преглед на издадени фактури",
        "Фактура",
        "<tabs>"}},
      {"list_tab",
       "search",
       {"Пребарај", "Освежи", "Само неплатени", "Само задоцнети", "Сите", "Издадени фактури", "Избриши избрана",
        "Корегирај избрана", "Плаќање…", "Отвори PDF", "Испрати по е-пошта…", "Книжно одобрение…", "Книжно задолжение…",
        "Сторнирај…", "Издај фактура", "Извези за е-Фактура…", "Испрати во е-Фактура",
        "Статус е-Фактура", "<tabs>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    window->show_tab(c.tab);
    QApplication::processEvents();
    QWidget* start = &window->widget(c.start);
    const std::vector<std::string> forwards = walk(start, false);
    EXPECT_EQ(forwards, c.order) << joined(forwards);
    std::vector<std::string> expected_back(c.order.rbegin(), c.order.rend() - 1);
    expected_back.insert(expected_back.begin(), c.order.front());
    const std::vector<std::string> backwards = walk(start, true);
    EXPECT_EQ(backwards, expected_back) << joined(backwards);
  }
}

TEST_F(Accessibility, TabOnTheCompanyTabFollowsItsRows) {
  window->show_tab("settings_tab");
  QApplication::processEvents();
  const std::vector<std::string> order = walk(&window->widget("company_name"), false);
  EXPECT_EQ(order, (std::vector<std::string>{"Назив на фирма",
                                             "Адреса",
                                             "ЕДБ / даночен број",
                                             "Телефон / е-пошта",
                                             "Место",
                                             "Одговорно лице",
                                             "Жиро-сметка",
                                             "Банка",
                                             "Жиро-сметка 2",
                                             "Банка 2",
                                             "Жиро-сметка 3",
                                             "Банка 3",
                                             "Обврзник за ДДВ",
                                             "Заокружи го износот за плаќање на денар",
                                             "Избери…",
                                             "Отстрани",
                                             "Зачувај податоци",
                                             "е-Фактура",
                                             "Поврзи со сервер…",
                                             "Премести ја книгата на серверот",
                                             "Направи резервна копија…",
                                             "Врати од резервна копија…",
                                             "Отвори ја папката",
                                             "<tabs>"}))
      << joined(order);
}

TEST_F(Accessibility, TabInTheNoteMovesOnAndTypesNothing) {
  window->type("note", QStringLiteral("Рок на плаќање 15 дена"));
  window->note().setFocus(Qt::OtherFocusReason);
  press_tab(false);
  EXPECT_EQ(app->focusWidget(), &window->widget("desc"));
  window->note().setFocus(Qt::OtherFocusReason);
  press_tab(true);
  EXPECT_EQ(app->focusWidget(), &window->widget("customer_email"));
  EXPECT_EQ(window->note().toPlainText(), QStringLiteral("Рок на плаќање 15 дена"));
}

// The icon comes from the SVG in the resources; without Qt's SVG plugin it
// would be empty and the task bar would show a generic one.
TEST_F(AppTest, TheWindowCarriesItsIconInTheAccentGreen) {
  const QIcon icon = app->windowIcon();
  ASSERT_FALSE(icon.isNull());
  const QImage image = icon.pixmap(64, 64).toImage();
  ASSERT_EQ(image.size(), QSize(64, 64));
  int green = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) == QColor(0x17, 0x6b, 0x51)) ++green;
    }
  }
  EXPECT_GT(green, 64 * 64 / 10);
}

}  // namespace
}  // namespace fakturi::testing
