// Completion of the buyer and item fields from what the invoices remember:
// matching, choosing with the keyboard, the keyboard layout of the Cyrillic
// fields while the popup is open, and the lists read in the background.
#include "ui/completion.h"
#include "tests/support/app_test.h"
#include "ui/form_memory.h"
#include "ui/new_invoice_tab.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

using Texts = std::vector<QString>;

// Processes events until `done` holds; false when 10 s pass first.
bool wait_until(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A key pressed and released as the platform delivers it: to the open popup
// if there is one, else to the widget with the focus.
void press(int key, const QString& text = {}) {
  QWidget* target = QApplication::activePopupWidget();
  if (target == nullptr) target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr) << "no widget to type into";
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &up);
}

// Types `text` one character at a time.
void type_keys(const QString& text) {
  for (const QChar c : text) press(Qt::Key_unknown, QString(c));
}

// The texts of the rows the popup of `field` shows; empty when it is closed.
Texts popup_rows(QLineEdit* field) {
  Texts rows;
  QCompleter* completer = field->findChild<QCompleter*>();
  if (completer == nullptr || !completer->popup()->isVisible()) return rows;
  QAbstractItemModel* model = completer->popup()->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    rows.push_back(model->index(row, 0).data().toString());
  }
  return rows;
}

bool popup_open(QLineEdit* field) {
  QCompleter* completer = field->findChild<QCompleter*>();
  return completer != nullptr && completer->popup()->isVisible();
}

TEST(CompletionModel, MatchesAnywhereIgnoringCaseInCyrillicAndLatin) {
  CompletionModel model;
  std::vector<CompletionEntry> entries;
  for (const char* text : {"Марко ДООЕЛ", "ТИНЕКС Маркет", "Vardar Soft", "Ana Marković",
                           "Ѓорѓи Љубен ТП", "Џеј Ес Ќ"}) {
    entries.push_back(completion_entry(QString::fromUtf8(text)));
  }
  model.set_entries(std::move(entries));

  const struct {
    const char* typed;
    Texts rows;
  } cases[] = {
      {"мар", {"Марко ДООЕЛ", "ТИНЕКС Маркет"}},
      {"МАР", {"Марко ДООЕЛ", "ТИНЕКС Маркет"}},
      {"мАрКо", {"Марко ДООЕЛ"}},
      {"ооел", {"Марко ДООЕЛ"}},  // inside the text, at its end
      {"тинекс", {"ТИНЕКС Маркет"}},
      {"mar", {"Ana Marković"}},  // Latin letters do not match Cyrillic ones
      {"SOFT", {"Vardar Soft"}},
      {"ВИЋ", {}},
      {"VIĆ", {"Ana Marković"}},
      {"ѓорѓи љ", {"Ѓорѓи Љубен ТП"}},  // the letters of Macedonian alone
      {"ќ", {"Џеј Ес Ќ"}},
      {"џеј", {"Џеј Ес Ќ"}},
      {"", {}},
      {"марко  ", {}},
  };
  for (const auto& c : cases) {
    model.filter(QString::fromUtf8(c.typed));
    Texts rows;
    for (int row = 0; row < model.rowCount(); ++row) {
      rows.push_back(model.index(row).data().toString());
    }
    Texts expected;
    for (const QString& text : c.rows) expected.push_back(text);
    EXPECT_EQ(rows, expected) << c.typed;
  }

  // New entries are filtered as the last text typed filtered the old ones.
  model.filter(QStringLiteral("мар"));
  model.set_entries({completion_entry(QStringLiteral("Марија")), completion_entry("Ана")});
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("Марија"));
  EXPECT_EQ(model.entry_of(0), 0u);
}

// A bare form: the seven fields the memory fills, in a shown, active window.
class FormMemoryTest : public ::testing::Test {
 protected:
  FormMemoryTest() : db_(dir_ / "fakturi.db"), memory_(db_) {
    auto* layout = new QVBoxLayout(&window_);
    for (QLineEdit** field :
         {&name_, &address_, &tax_no_, &description_, &unit_, &quantity_, &price_, &vat_}) {
      *field = new QLineEdit(&window_);
      layout->addWidget(*field);
    }
    quantity_->setText(QStringLiteral("3"));
    memory_.attach_buyer(name_, address_, tax_no_);
    memory_.attach_item(description_, unit_, price_, vat_);
    memory_.set_lists(
        {
            {"Марко ДООЕЛ", "бул. Илинден 100, Битола", "4030000000003", 9},
            {"Tinex Market DOO", "ul. Partizanska 1, Skopje", "4030000000004", 7},
            {"Маркет Центар", "Охрид", "", 5},
        },
        {
            {"Кафе во зрно 1 kg", "kg", "500.00", "10", 9},
            {"Чај од нане", "пар.", "95.00", "5", 8},
        });
    window_.show();
    QApplication::setActiveWindow(&window_);
  }

  ~FormMemoryTest() override {
    // Leaves no popup open for the next test.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->hide();
  }

  // Processing events lets the offscreen platform's activations of popups
  // through, which can leave the form inactive: the form is activated anew.
  void focus(QLineEdit* field) {
    QApplication::setActiveWindow(&window_);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field->hasFocus());
  }

  // name|address|tax number and description|unit|quantity|price|rate.
  std::string buyer_fields() const {
    return (name_->text() + "|" + address_->text() + "|" + tax_no_->text()).toStdString();
  }
  std::string item_fields() const {
    return (description_->text() + "|" + unit_->text() + "|" + quantity_->text() + "|" +
            price_->text() + "|" + vat_->text())
        .toStdString();
  }

  TempDir dir_;
  Database db_;
  FormMemory memory_;
  QWidget window_;
  QLineEdit* name_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* tax_no_ = nullptr;
  QLineEdit* description_ = nullptr;
  QLineEdit* unit_ = nullptr;
  QLineEdit* quantity_ = nullptr;
  QLineEdit* price_ = nullptr;
  QLineEdit* vat_ = nullptr;
};

TEST_F(FormMemoryTest, TypingOffersMatchesAndChangesNoOtherField) {
  focus(name_);
  type_keys(QStringLiteral("мар"));
  EXPECT_EQ(popup_rows(name_), (Texts{"Марко ДООЕЛ", "Маркет Центар"}));
  type_keys(QStringLiteral("к"));
  EXPECT_EQ(popup_rows(name_), (Texts{"Марко ДООЕЛ", "Маркет Центар"}));
  type_keys(QStringLiteral("о"));
  EXPECT_EQ(popup_rows(name_), (Texts{"Марко ДООЕЛ"}));
  EXPECT_EQ(buyer_fields(), "марко||");

  // Enter before any row is picked, or a text nothing matches, chooses nothing.
  press(Qt::Key_Return);
  EXPECT_FALSE(popup_open(name_));
  EXPECT_EQ(buyer_fields(), "марко||");
  type_keys(QStringLiteral(" Петровски"));
  EXPECT_FALSE(popup_open(name_));
  EXPECT_EQ(buyer_fields(), "марко Петровски||");

  // Text the program sets opens nothing.
  name_->setText(QStringLiteral("Марко"));
  EXPECT_FALSE(popup_open(name_));

  focus(description_);
  type_keys(QStringLiteral("КАФЕ"));
  EXPECT_EQ(popup_rows(description_), (Texts{"Кафе во зрно 1 kg"}));
  press(Qt::Key_Tab);
  EXPECT_FALSE(popup_open(description_));
  EXPECT_EQ(item_fields(), "КАФЕ||3||");
}

TEST_F(FormMemoryTest, ArrowsAndEnterChooseAndFillTheOtherFields) {
  focus(name_);
  type_keys(QStringLiteral("мар"));
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  press(Qt::Key_Up);
  EXPECT_EQ(buyer_fields(), "мар||");  // moving through the rows changes nothing yet
  press(Qt::Key_Return);
  EXPECT_FALSE(popup_open(name_));
  EXPECT_EQ(buyer_fields(), "Марко ДООЕЛ|бул. Илинден 100, Битола|4030000000003");
  EXPECT_TRUE(name_->hasFocus());

  // From the tax number: the name comes too. Up from nowhere is the last row.
  focus(tax_no_);
  tax_no_->clear();
  type_keys(QStringLiteral("000000"));
  EXPECT_EQ(popup_rows(tax_no_), (Texts{"4030000000003", "4030000000004"}));
  press(Qt::Key_Up);
  press(Qt::Key_Enter);
  EXPECT_EQ(buyer_fields(), "Tinex Market DOO|ul. Partizanska 1, Skopje|4030000000004");

  // The item keeps the quantity typed.
  focus(description_);
  type_keys(QStringLiteral("нане"));
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  EXPECT_EQ(item_fields(), "Чај од нане|пар.|3|95.00|5");

  // Everything stays editable after choosing.
  type_keys(QStringLiteral(", рефус"));
  EXPECT_EQ(item_fields(), "Чај од нане, рефус|пар.|3|95.00|5");
}

TEST_F(FormMemoryTest, EscapeClosesThePopupAndKeepsWhatWasTyped) {
  focus(name_);
  type_keys(QStringLiteral("ма"));
  press(Qt::Key_Down);
  press(Qt::Key_Escape);
  EXPECT_FALSE(popup_open(name_));
  EXPECT_EQ(buyer_fields(), "ма||");
  // Typing on opens it again.
  type_keys(QStringLiteral("р"));
  EXPECT_EQ(popup_rows(name_), (Texts{"Марко ДООЕЛ", "Маркет Центар"}));
  // Backspace down to nothing closes it.
  for (int i = 0; i < 3; ++i) press(Qt::Key_Backspace);
  EXPECT_FALSE(popup_open(name_));
  EXPECT_EQ(buyer_fields(), "||");
}

TEST_F(FormMemoryTest, ReadsTheListsOffTheWindowsThreadAndAgainOnRequest) {
  const auto save = [&](const std::string& number, const std::string& buyer,
                        const std::string& address, const std::string& item) {
    return db_.save_invoice(
        {number, "2025-03-05", "2025-03-20", buyer, address, "", "", "100.00", "18.00", "118.00"},
        {{item, "пар.", "1", "100.00", "18", "100.00", "18.00", "118.00"}});
  };
  save("001/2025", "Марко ДООЕЛ", "ул. Стара 1", "Чај");
  const std::int64_t second = save("002/2025", "Ана ТП", "Охрид", "Вода");

  // Another copy holds the file locked: the read waits, the window does not.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "fakturi.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  memory_.refresh();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_TRUE(memory_.reading());
  QElapsedTimer held;
  held.start();
  while (held.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(memory_.reading());
  EXPECT_EQ(memory_.buyers().size(), 3u);  // the lists from before
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  ASSERT_TRUE(wait_until([&] { return !memory_.reading(); }));
  ASSERT_EQ(memory_.buyers().size(), 2u);
  EXPECT_EQ(memory_.buyers()[0].name, "Ана ТП");
  EXPECT_EQ(memory_.items().size(), 2u);
  focus(name_);
  type_keys(QStringLiteral("ана"));
  EXPECT_EQ(popup_rows(name_), (Texts{"Ана ТП"}));
  press(Qt::Key_Escape);

  // A deleted invoice's buyer and items are gone after the next read.
  db_.delete_invoice(second);
  memory_.refresh();
  ASSERT_TRUE(wait_until([&] { return !memory_.reading(); }));
  ASSERT_EQ(memory_.buyers().size(), 1u);
  EXPECT_EQ(memory_.buyers()[0].name, "Марко ДООЕЛ");
  ASSERT_EQ(memory_.items().size(), 1u);
  EXPECT_EQ(memory_.items()[0].description, "Чај");
  name_->clear();
  focus(name_);
  type_keys(QStringLiteral("ана"));
  EXPECT_FALSE(popup_open(name_));
}

TEST(FormMemoryStart, TheFirstReadWaitsForTheFirstFrameOfTheWindow) {
  TempDir dir;
  Database db(dir / "fakturi.db");
  db.save_invoice({"001/2025", "2025-03-05", "2025-03-20", "Марко ДООЕЛ", "Скопје", "", "", "1.00",
                   "0.00", "1.00"},
                  {{"Чај", "пар.", "1", "1.00", "0", "1.00", "0.00", "1.00"}});
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  std::vector<QLineEdit*> fields;
  for (int i = 0; i < 7; ++i) layout->addWidget(fields.emplace_back(new QLineEdit(&window)));
  FormMemory memory(db);
  memory.attach_buyer(fields[0], fields[1], fields[2]);
  memory.attach_item(fields[3], fields[4], fields[5], fields[6]);

  memory.refresh();
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(memory.reading());
  EXPECT_TRUE(memory.buyers().empty());

  window.show();
  ASSERT_TRUE(wait_until([&] { return !memory.reading(); }));
  ASSERT_EQ(memory.buyers().size(), 1u);
  EXPECT_EQ(memory.buyers()[0].name, "Марко ДООЕЛ");
  // Later reads do not wait.
  db.delete_invoice(1);
  memory.refresh();
  ASSERT_TRUE(wait_until([&] { return !memory.reading(); }));
  EXPECT_TRUE(memory.buyers().empty());
}

// The real window: what is saved, corrected and deleted comes back in the
// completions of the form, and the popup of a Cyrillic field is no leaving of
// the field for the keyboard layout.
class WindowCompletionTest : public AppTest {
 protected:
  WindowCompletionTest() {
    app->show();
    QApplication::setActiveWindow(app.get());
    wait_for_lists();
  }

  FormMemory& memory() const { return *window->new_invoice_tab().findChild<FormMemory*>(); }
  void wait_for_lists() {
    ASSERT_TRUE(wait_until([&] { return !memory().reading(); }));
  }

  QLineEdit& field(const char* name) const { return window->line(QString::fromUtf8(name)); }
  void focus(const char* name) {
    QApplication::setActiveWindow(app.get());
    window->show_tab(QStringLiteral("new_tab"));
    field(name).setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field(name).hasFocus());
  }
  // Types into the field `name` and picks the first completion with the keyboard.
  void choose_first(const char* name, const QString& typed) {
    focus(name);
    field(name).clear();
    type_keys(typed);
    ASSERT_TRUE(popup_open(&field(name))) << typed.toStdString();
    press(Qt::Key_Down);
    press(Qt::Key_Return);
  }
  std::string text(const char* name) const { return field(name).text().toStdString(); }
};

TEST_F(WindowCompletionTest, WhatIsSavedCorrectedAndDeletedIsWhatTheFormOffers) {
  window->fill_header({.customer = QStringLiteral("Марко ДООЕЛ"),
                       .customer_address = QStringLiteral("ул. Партизанска 1, Скопје"),
                       .customer_tax = QStringLiteral("4030000000001")});
  window->add_item({.description = QStringLiteral("Кафе во зрно 1 kg"),
                    .quantity = QStringLiteral("2"),
                    .price = QStringLiteral("450"),
                    .vat_rate = QStringLiteral("5"),
                    .unit = QStringLiteral("kg")});
  window->press(QStringLiteral("Зачувај"));
  wait_for_lists();

  focus("customer");
  keyboard.calls.clear();
  type_keys(QStringLiteral("мар"));
  EXPECT_EQ(popup_rows(&field("customer")), Texts{"Марко ДООЕЛ"});
  press(Qt::Key_Escape);
  type_keys(QStringLiteral("к"));
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  EXPECT_EQ(text("customer_address"), "ул. Партизанска 1, Скопје");
  EXPECT_EQ(text("customer_tax"), "4030000000001");
  // The keyboard stayed Macedonian while the popup opened, moved and closed.
  EXPECT_TRUE(keyboard.calls.empty()) << keyboard.calls.front();
  EXPECT_EQ(keyboard.active, keyboard.macedonian);

  choose_first("desc", QStringLiteral("ЗРНО"));
  EXPECT_EQ(text("desc") + "|" + text("unit") + "|" + text("qty") + "|" + text("price") + "|" +
                text("vat"),
            "Кафе во зрно 1 kg|kg|1|450.00|5");

  // A correction's new address is what the buyer has now.
  window->type(QStringLiteral("customer"), {});
  window->show_tab(QStringLiteral("list_tab"));
  window->select_invoices({0});
  window->answer(true);  // the chosen buyer's address and ЕДБ are given up
  window->press(QStringLiteral("Корегирај избрана"));
  window->type(QStringLiteral("customer_address"), QStringLiteral("бул. Илинден 100, Битола"));
  window->press(QStringLiteral("Зачувај"));
  wait_for_lists();
  choose_first("customer", QStringLiteral("марко"));
  EXPECT_EQ(text("customer_address"), "бул. Илинден 100, Битола");

  // The deleted invoice was the buyer's only one: the buyer is forgotten.
  window->show_tab(QStringLiteral("list_tab"));
  window->select_invoices({0});
  window->answer(true);
  window->press(QStringLiteral("Избриши избрана"));
  wait_for_lists();
  EXPECT_TRUE(memory().buyers().empty());
  EXPECT_TRUE(memory().items().empty());
  focus("customer");
  field("customer").clear();
  type_keys(QStringLiteral("мар"));
  EXPECT_FALSE(popup_open(&field("customer")));
}

}  // namespace
}  // namespace fakturi::testing
