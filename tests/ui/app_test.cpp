#include "tests/support/app_test.h"
#include "ui/handler_guard.h"
#include "ui/list_tab.h"
#include "ui/new_invoice_tab.h"
#include "ui/startup_error.h"

#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> table_names(const std::filesystem::path& db) {
  sqlite3* connection = nullptr;
  std::vector<std::string> names;
  if (sqlite3_open_v2(db.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite_%' ORDER BY rowid",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(connection);
  return names;
}

TEST_F(AppTest, OpensWithTitleSizeAndTheFiveTabs) {
  EXPECT_EQ(app->windowTitle(), QStringLiteral("Tovel фактури"));
  EXPECT_EQ(app->size(), QSize(1180, 760));
  EXPECT_EQ(app->minimumSize(), QSize(980, 650));
  EXPECT_EQ(window->tab_texts(),
            (std::vector<QString>{QStringLiteral("  Нова фактура  "),
                                  QStringLiteral("  Издадени фактури  "),
                                  QStringLiteral("  Моја фирма  "), QStringLiteral("  Извештаи  "),
                                  QStringLiteral("  Купувачи  ")}));
  EXPECT_EQ(window->current_tab(), QStringLiteral("new_tab"));
  EXPECT_FALSE(window->new_invoice_tab().editing_id().has_value());
  EXPECT_FALSE(window->keyboard().keyboard_before_mk().has_value());
  EXPECT_TRUE(boxes.shown.empty());
}

// A widget laid out by a layout of another widget than its parent is placed
// in its parent's coordinates: on the reports tab, the period row was drawn
// over the report kinds' tab bar and the export row over the book's frame.
TEST_F(AppTest, EveryLaidOutWidgetIsAChildOfItsLayoutsWidget) {
  std::vector<QString> misplaced;
  // The layouts nested in a widget's layout, walked from it: a nested layout
  // added as a mere item has no parent object to be found by.
  const std::function<void(const QLayout&, const QWidget&)> walk = [&](const QLayout& layout,
                                                                         const QWidget& owner) {
    for (int i = 0; i < layout.count(); ++i) {
      QLayoutItem* item = layout.itemAt(i);
      if (const QLayout* nested = item->layout()) walk(*nested, owner);
      const QWidget* widget = item->widget();
      if (widget != nullptr && widget->parentWidget() != &owner) {
        misplaced.push_back(widget->objectName() + QStringLiteral(" ") +
                            QString::fromLatin1(widget->metaObject()->className()) +
                            QStringLiteral(" in ") + owner.objectName());
      }
    }
  };
  std::vector<const QWidget*> widgets{app.get()};
  for (const QWidget* widget : app->findChildren<QWidget*>()) widgets.push_back(widget);
  for (const QWidget* widget : widgets) {
    if (widget->layout() != nullptr) walk(*widget->layout(), *widget);
  }
  EXPECT_EQ(misplaced, std::vector<QString>{});
}

TEST_F(AppTest, FirstStartCreatesTheDatabaseWithItsTables) {
  EXPECT_EQ(table_names(dir / "fakturi.db"),
            (std::vector<std::string>{"settings", "invoices", "invoice_items", "payments",
                                      "efaktura_documents", "buyers", "invoice_issue", "invoice_seller",
                                      "logos"}));
}

// The box says in Macedonian what happened before the failure's own text,
// which may be English from a library.
TEST_F(AppTest, AFailureAHandlerDoesNotCatchIsShownInMacedonianAndTheWindowGoesOn) {
  HandlerGuard guard(boxes);
  guard.run([] { throw std::runtime_error("disk I/O error"); });
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, FakeMessageBoxes::Kind::error);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Грешка"));
  const QString text = boxes.shown[0].text;
  EXPECT_TRUE(text.startsWith(QStringLiteral("Настана неочекувана грешка"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("disk I/O error"))) << text.toStdString();
  // The window still works: the next handler runs normally.
  bool ran = false;
  guard.run([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(boxes.shown.size(), 1u);
}

// The texts of a context menu's actions, without their shortcuts.
std::vector<QString> menu_texts(QMenu* menu) {
  std::vector<QString> texts;
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts.push_back(action->text().section(QLatin1Char('\t'), 0, 0));
  }
  delete menu;
  return texts;
}

// Regression: the right-click menu of every text field was in English.
TEST_F(AppTest, TheContextMenusOfTheTextFieldsAreMacedonian) {
  const std::vector<QString> line = {QStringLiteral("&Врати"),   QStringLiteral("&Повтори"),
                                     QStringLiteral("Исе&чи"),   QStringLiteral("&Копирај"),
                                     QStringLiteral("&Залепи"),  QStringLiteral("Избриши"),
                                     QStringLiteral("Избери сè")};
  EXPECT_EQ(menu_texts(window->line("customer").createStandardContextMenu()), line);
  EXPECT_EQ(menu_texts(window->line("search").createStandardContextMenu()), line);
  EXPECT_EQ(menu_texts(window->note().createStandardContextMenu()), line);
}

// The texts of the menu that a right click on `bar` opens.
std::vector<QString> scroll_bar_menu(QScrollBar& bar) {
  std::vector<QString> texts;
  QTimer::singleShot(0, [&texts] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) texts.push_back(action->text());
      }
      menu->close();
    }
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), bar.mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(&bar, &event);
  return texts;
}

// Regression: the right-click menu of every scroll bar was in English.
TEST_F(AppTest, TheMenusOfTheScrollBarsAreMacedonian) {
  app->show();
  EXPECT_EQ(
      scroll_bar_menu(*window->note().verticalScrollBar()),
      (std::vector<QString>{QStringLiteral("Помести до тука"), QStringLiteral("Најгоре"),
                            QStringLiteral("Најдолу"), QStringLiteral("Страница нагоре"),
                            QStringLiteral("Страница надолу"), QStringLiteral("Помести нагоре"),
                            QStringLiteral("Помести надолу")}));
  auto& ledger = static_cast<QTreeView&>(window->widget(QStringLiteral("ledger")));
  EXPECT_EQ(
      scroll_bar_menu(*ledger.horizontalScrollBar()),
      (std::vector<QString>{QStringLiteral("Помести до тука"), QStringLiteral("Најлево"),
                            QStringLiteral("Најдесно"), QStringLiteral("Страница налево"),
                            QStringLiteral("Страница надесно"), QStringLiteral("Помести налево"),
                            QStringLiteral("Помести надесно")}));
}

const std::string CLOSE_QUESTION =
    "question|Незачувана фактура|Фактурата во формуларот не е зачувана. Да се затвори програмата?";

TEST_F(AppTest, AFormAsResetLeftItClosesWithoutAQuestion) {
  app->show();
  EXPECT_TRUE(app->close());
  EXPECT_TRUE(boxes.shown.empty());

  // Also after a save, whose reset leaves the form untouched again.
  app->show();
  window->type("customer", QStringLiteral("Купувач"));
  window->add_item({.description = QStringLiteral("Услуга"), .price = QStringLiteral("100")});
  window->press(QStringLiteral("Зачувај"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(app->close());
  EXPECT_EQ(boxes.shown.size(), 1u);
}

// Regression: closing the window threw away a typed invoice without a word.
TEST_F(AppTest, ClosingOverAnUnsavedInvoiceAsksAndNoKeepsTheWindowAsItWas) {
  const std::int64_t stored =
      Database(dir / "fakturi.db")
          .save_invoice({"001/2025", "2025-03-05", "2025-03-20", "Купувач", "", "", "", "1.00",
                         "0.18", "1.18"},
                        {{"Кафе", "пар.", "1", "1.00", "18", "1.00", "0.18", "1.18"}});
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"a buyer", [&] { window->type("customer", QStringLiteral("Маркет")); }},
      {"a note", [&] { window->type("note", QStringLiteral("Плаќање во рок.")); }},
      {"an item",
       [&] {
         window->add_item(
             {.description = QStringLiteral("Услуга"), .price = QStringLiteral("100")});
       }},
      {"an item typed but not added", [&] { window->type("desc", QStringLiteral("Услуга")); }},
      {"a correction changed and not yet saved",
       [&] {
         window->list_tab().refresh_list();
         window->select_invoices({0});
         window->press(QStringLiteral("Корегирај избрана"));
         ASSERT_EQ(window->new_invoice_tab().editing_id(), stored);
         window->type("customer", QStringLiteral("Друг купувач"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window->new_invoice_tab().reset();
    c.change();
    app->show();
    const FormSnapshot before = window->snapshot();
    boxes.shown.clear();

    window->answer(false);
    EXPECT_FALSE(app->close());
    EXPECT_TRUE(app->isVisible());
    EXPECT_EQ(box_lines(), std::vector<std::string>{CLOSE_QUESTION});
    EXPECT_EQ(window->snapshot(), before);

    window->answer(true);
    EXPECT_TRUE(app->close());
    EXPECT_FALSE(app->isVisible());
    EXPECT_EQ(box_lines(), (std::vector<std::string>{CLOSE_QUESTION, CLOSE_QUESTION}));
  }
}

// Regression: an invoice opened for correction and left as it was asked the
// unsaved question on closing; and the question had no way to save.
TEST_F(AppTest, ClosingAsksOnlyOverChangesAndCanSaveThemFirst) {
  Database(dir / "fakturi.db")
      .save_invoice({"001/2025", "2025-03-05", "2025-03-20", "Купувач", "", "", "", "1.00", "0.18",
                     "1.18"},
                    {{"Кафе", "пар.", "1", "1.00", "18", "1.00", "0.18", "1.18"}});
  app->show();
  window->list_tab().refresh_list();
  window->select_invoices({0});
  window->press(QStringLiteral("Корегирај избрана"));
  EXPECT_TRUE(app->close());
  EXPECT_TRUE(boxes.shown.empty()) << box_lines().front();

  // "Зачувај" with a form that cannot be saved: the refusal, and the window stays.
  app->show();
  window->new_invoice_tab().reset();
  window->type("note", QStringLiteral("Плаќање во рок."));
  boxes.save_answers = {SaveAnswer::save};
  EXPECT_FALSE(app->close());
  EXPECT_TRUE(app->isVisible());
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].title, QStringLiteral("Недостасува купувач"));

  // Once it can be saved, "Зачувај" stores it and closes.
  boxes.shown.clear();
  window->type("customer", QStringLiteral("Маркет"));
  window->add_item({.description = QStringLiteral("Услуга"), .price = QStringLiteral("100")});
  boxes.save_answers = {SaveAnswer::save};
  EXPECT_TRUE(app->close());
  EXPECT_FALSE(app->isVisible());
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].title, QStringLiteral("Зачувано"));
  EXPECT_EQ(store().list_invoices().size(), 2u);
}

// Closing threw away changed company details without a word.
TEST_F(AppTest, ClosingOverUnsavedCompanyDetailsAsksToo) {
  const std::string company_question =
      "question|Незачувани податоци за фирмата|Променетите податоци за фирмата не се зачувани. "
      "Да се затвори програмата?";
  const std::string both_question =
      "question|Незачувана фактура|Фактурата во формуларот не е зачувана. Променетите податоци "
      "за фирмата не се зачувани. Да се затвори програмата?";
  app->show();
  window->type("company_name", QStringLiteral("Нова фирма"));
  window->answer(false);
  EXPECT_FALSE(app->close());
  window->type("customer", QStringLiteral("Маркет"));
  window->answer(false);
  EXPECT_FALSE(app->close());
  EXPECT_EQ(box_lines(), (std::vector<std::string>{company_question, both_question}));

  // Saved, the details no longer hold the window.
  window->new_invoice_tab().reset();
  window->press(QStringLiteral("Зачувај податоци"));
  boxes.shown.clear();
  EXPECT_TRUE(app->close());
  EXPECT_TRUE(boxes.shown.empty());
}

// A start-up over a file that is no database must fail clearly and leave the
// file exactly as it was.
TEST(AppStartup, AFileThatIsNoDatabaseFailsAndIsLeftUntouched) {
  TempDir dir;
  const auto db = dir / "fakturi.db";
  const std::string content(4096, 'x');
  std::ofstream(db, std::ios::binary) << content;
  FakeMessageBoxes boxes;
  FakeDesktop desktop;
  FakeKeyboard keyboard;
  try {
    App app(Services{dir.path(), db, &boxes, &desktop, &keyboard});
    FAIL() << "the window opened over a file that is no database";
  } catch (const DatabaseError& e) {
    const QString text = startup_error_text(dir.path(), db, e);
    EXPECT_TRUE(text.contains(QString::fromStdString(db.string()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(e.what()))) << text.toStdString();
  }
  EXPECT_EQ(read_file(db), content);
}

TEST(AppStartup, AMissingFolderFailsWithoutCreatingIt) {
  TempDir dir;
  const auto folder = dir / "нема";
  FakeMessageBoxes boxes;
  FakeDesktop desktop;
  FakeKeyboard keyboard;
  EXPECT_THROW(App(Services{folder, folder / "fakturi.db", &boxes, &desktop, &keyboard}),
               DatabaseError);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace fakturi::testing
