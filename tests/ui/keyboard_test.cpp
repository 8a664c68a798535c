#include "tests/support/fakes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <map>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

using Calls = std::vector<std::string>;

const std::string GET = "get 0";
const std::string LOAD = "load 0000042F 1";
const std::string TO_MACEDONIAN = "activate 0x42f042f 0";
const std::string TO_ENGLISH = "activate 0x409 0";
constexpr KeyboardLayouts::Handle ENGLISH = 0x409;

class KeyboardTest : public AppTest {
 protected:
  // Moves the real keyboard focus to `field`, as a click or Tab would.
  void focus(QWidget* field, QWidget* page) {
    if (!app->isVisible()) {
      app->show();
      QApplication::setActiveWindow(app.get());
    }
    app->tabs->setCurrentWidget(page);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field->hasFocus());
  }

  static void send_focus(QWidget* field, QEvent::Type type) {
    QFocusEvent event(type, Qt::OtherFocusReason);
    QApplication::sendEvent(field, &event);
  }

  // The calls made since the last look.
  Calls take_calls() {
    Calls calls;
    calls.swap(keyboard.calls);
    return calls;
  }

  QLineEdit* company(std::size_t row) const { return app->setting_vars.at(row).second; }
};

TEST_F(KeyboardTest, MovingThroughCyrillicFieldsKeepsTheLayoutFromBefore) {
  take_calls();
  focus(app->customer, app->new_tab);
  EXPECT_EQ(take_calls(), (Calls{GET, LOAD, TO_MACEDONIAN}));
  EXPECT_EQ(app->keyboard_before_mk, ENGLISH);

  // Focus lost of the first field comes before focus gained of the second.
  focus(app->customer_address, app->new_tab);
  EXPECT_EQ(take_calls(), (Calls{TO_ENGLISH, GET, LOAD, TO_MACEDONIAN}));
  EXPECT_EQ(app->keyboard_before_mk, ENGLISH);
  EXPECT_EQ(keyboard.active, keyboard.macedonian);

  focus(app->note, app->new_tab);
  EXPECT_EQ(take_calls(), (Calls{TO_ENGLISH, GET, LOAD, TO_MACEDONIAN}));
  EXPECT_EQ(app->keyboard_before_mk, ENGLISH);

  focus(app->customer_tax, app->new_tab);
  EXPECT_EQ(take_calls(), Calls{TO_ENGLISH});
  EXPECT_FALSE(app->keyboard_before_mk);
  EXPECT_EQ(keyboard.active, ENGLISH);
}

TEST_F(KeyboardTest, FocusGainedTwiceRestoresTheLayoutRememberedFirst) {
  take_calls();
  focus(company(0), app->settings_tab);
  // The user picks another layout by hand while in the field.
  keyboard.active = 0x40c;
  send_focus(company(0), QEvent::FocusIn);
  EXPECT_EQ(take_calls(), (Calls{GET, LOAD, TO_MACEDONIAN, LOAD, TO_MACEDONIAN}));
  EXPECT_EQ(app->keyboard_before_mk, ENGLISH);

  focus(company(2), app->settings_tab);
  EXPECT_EQ(take_calls(), Calls{TO_ENGLISH});
  EXPECT_FALSE(app->keyboard_before_mk);

  // Nothing remembered: focus lost makes no call.
  send_focus(company(3), QEvent::FocusOut);
  EXPECT_TRUE(take_calls().empty());
  EXPECT_FALSE(app->keyboard_before_mk);
}

TEST_F(KeyboardTest, AMacedonianLayoutThatCannotBeLoadedChangesNothing) {
  keyboard.macedonian = 0;
  take_calls();
  focus(app->customer, app->new_tab);
  EXPECT_EQ(take_calls(), (Calls{GET, LOAD}));
  EXPECT_EQ(keyboard.active, ENGLISH);
  EXPECT_EQ(app->keyboard_before_mk, ENGLISH);

  focus(app->number, app->new_tab);
  EXPECT_EQ(take_calls(), Calls{TO_ENGLISH});
  EXPECT_EQ(keyboard.active, ENGLISH);
  EXPECT_FALSE(app->keyboard_before_mk);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(KeyboardTest, ExactlyTheSevenCyrillicFieldsSwitchAndOnlyOnWindows) {
  const std::map<std::string, QWidget*> fields{
      {"number", app->number},
      {"issue_date", app->issue_date},
      {"due_date", app->due_date},
      {"customer", app->customer},
      {"customer_address", app->customer_address},
      {"customer_tax", app->customer_tax},
      {"note", app->note},
      {"desc", app->desc},
      {"unit", app->unit},
      {"qty", app->qty},
      {"price", app->price},
      {"vat", app->vat},
      {"search", app->search},
      {"company_name", company(0)},
      {"company_address", company(1)},
      {"company_tax_no", company(2)},
      {"company_contact", company(3)},
  };
  // Every text field of the window is one of these.
  std::vector<QWidget*> all_fields;
  for (QWidget* line : app->findChildren<QLineEdit*>()) all_fields.push_back(line);
  for (QWidget* box : app->findChildren<QPlainTextEdit*>()) all_fields.push_back(box);
  EXPECT_EQ(all_fields.size(), fields.size());

  std::vector<std::string> switching;
  for (const auto& [name, field] : fields) {
    take_calls();
    send_focus(field, QEvent::FocusIn);
    send_focus(field, QEvent::FocusOut);
    const Calls calls = take_calls();
    if (!calls.empty()) {
      switching.push_back(name);
      EXPECT_EQ(calls, (Calls{GET, LOAD, TO_MACEDONIAN, TO_ENGLISH})) << name;
    }
  }
  EXPECT_EQ(switching,
            (std::vector<std::string>{"company_address", "company_contact", "company_name",
                                      "customer", "customer_address", "desc", "note"}));

  keyboard.windows = false;
  for (const auto& [name, field] : fields) {
    send_focus(field, QEvent::FocusIn);
    send_focus(field, QEvent::FocusOut);
  }
  focus(app->customer, app->new_tab);
  EXPECT_TRUE(take_calls().empty());
  EXPECT_FALSE(app->keyboard_before_mk);
}

}  // namespace
}  // namespace fakturi::testing
