/*
 * Checks which text fields switch the keyboard to Macedonian when they gain focus, and that the
 * earlier layout comes back when they lose it. The fixture's `keyboard` stands in for the system
 * and logs each call as a string, so a test compares whole sequences of calls. A test first
 * empties the log, then moves the focus or sends focus events, then takes the log again; each
 * expectation thus covers only the steps since the last look. `remembered()` shows the layout held
 * for restoring between the two events.
 */
#include "tests/support/app_test.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <map>
#include <string>
#include <vector>

namespace fakturi::testing {
namespace {

using Calls = std::vector<std::string>;

// Gaining focus logs these in a fixed order: the active layout is read, the Macedonian one loaded,
// then activated. Losing focus logs only the activation of the layout that was read.
const std::string GET = "get 0";
const std::string LOAD = "load 0000042F 1";
const std::string TO_MACEDONIAN = "activate 0x42f042f 0";
const std::string TO_ENGLISH = "activate 0x409 0";
constexpr KeyboardLayouts::Handle ENGLISH = 0x409;

class KeyboardTest : public AppTest {
 protected:
  // Moves the real keyboard focus to the field with this name on the tab
  // `page`, as a click or Tab would.
  void focus(const QString& name, const QString& page) {
    // Qt gives a widget the focus only in a visible, active window, so the first call shows the
    // application; later calls find it shown already.
    if (!app->isVisible()) {
      app->show();
      QApplication::setActiveWindow(app.get());
    }
    // The tab comes first, since a field on a hidden page cannot take the focus.
    window->show_tab(page);
    QWidget& field = window->widget(name);
    field.setFocus(Qt::TabFocusReason);
    // A failed ASSERT leaves only this helper; the test that called it goes on, with the failure
    // recorded.
    ASSERT_TRUE(field.hasFocus());
  }
  void focus_form(const QString& name) { focus(name, QStringLiteral("new_tab")); }
  void focus_company(std::size_t row) {
    focus(company(row).objectName(), QStringLiteral("settings_tab"));
  }

  // Delivers the event at once without moving the real focus. That allows a second focus gained
  // with no focus lost between, and reaches fields on tabs that are not shown.
  static void send_focus(QWidget& field, QEvent::Type type) {
    QFocusEvent event(type, Qt::OtherFocusReason);
    QApplication::sendEvent(&field, &event);
  }

  // The calls made since the last look.
  Calls take_calls() {
    Calls calls;
    calls.swap(keyboard.calls);
    return calls;
  }

  QLineEdit& company(std::size_t row) const { return *window->company_fields().at(row); }
  std::optional<KeyboardLayouts::Handle> remembered() const {
    return window->keyboard().keyboard_before_mk();
  }
};

TEST_F(KeyboardTest, MovingThroughCyrillicFieldsKeepsTheLayoutFromBefore) {
  // Drops what was logged while the window was built.
  take_calls();
  focus_form("customer");
  EXPECT_EQ(take_calls(), (Calls{GET, LOAD, TO_MACEDONIAN}));
  EXPECT_EQ(remembered(), ENGLISH);

  // Focus lost of the first field comes before focus gained of the second.
  focus_form("customer_address");
  // English is restored before the layout is read again. In the other order the second field would
  // read Macedonian as the layout from before, and English would be lost.
  EXPECT_EQ(take_calls(), (Calls{TO_ENGLISH, GET, LOAD, TO_MACEDONIAN}));
  EXPECT_EQ(remembered(), ENGLISH);
  EXPECT_EQ(keyboard.active, keyboard.macedonian);

  focus_form("note");
  EXPECT_EQ(take_calls(), (Calls{TO_ENGLISH, GET, LOAD, TO_MACEDONIAN}));
  EXPECT_EQ(remembered(), ENGLISH);

  // This field does not switch, so leaving the note only restores English and forgets it.
  focus_form("customer_tax");
  EXPECT_EQ(take_calls(), Calls{TO_ENGLISH});
  EXPECT_FALSE(remembered());
  EXPECT_EQ(keyboard.active, ENGLISH);
}

TEST_F(KeyboardTest, FocusGainedTwiceRestoresTheLayoutRememberedFirst) {
  take_calls();
  focus_company(0);
  // The user picks another layout by hand while in the field.
  keyboard.active = 0x40c;
  // The second focus gained loads and activates again but has no second read: 0x409 stays
  // remembered, and the 0x40c picked by hand does not replace it.
  send_focus(company(0), QEvent::FocusIn);
  EXPECT_EQ(take_calls(), (Calls{GET, LOAD, TO_MACEDONIAN, LOAD, TO_MACEDONIAN}));
  EXPECT_EQ(remembered(), ENGLISH);

  focus_company(2);
  EXPECT_EQ(take_calls(), Calls{TO_ENGLISH});
  EXPECT_FALSE(remembered());

  // Nothing remembered: focus lost makes no call.
  send_focus(company(3), QEvent::FocusOut);
  EXPECT_TRUE(take_calls().empty());
  EXPECT_FALSE(remembered());
}

TEST_F(KeyboardTest, AMacedonianLayoutThatCannotBeLoadedChangesNothing) {
  // Zero is the handle of a failed load, after which nothing is activated. English is remembered
  // all the same, so leaving the field activates the layout that is active already.
  keyboard.macedonian = 0;
  take_calls();
  focus_form("customer");
  EXPECT_EQ(take_calls(), (Calls{GET, LOAD}));
  EXPECT_EQ(keyboard.active, ENGLISH);
  EXPECT_EQ(remembered(), ENGLISH);

  focus_form("number");
  EXPECT_EQ(take_calls(), Calls{TO_ENGLISH});
  EXPECT_EQ(keyboard.active, ENGLISH);
  EXPECT_FALSE(remembered());
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(KeyboardTest, ExactlyTheCyrillicFieldsSwitchAndOnlyOnWindows) {
  // The map is sorted by name, which fixes the order in which the switching fields are collected
  // and compared below.
  std::map<std::string, QWidget*> fields;
  for (const char* name : {"number",
                           "issue_date",
                           "due_date",
                           "customer",
                           "customer_address",
                           "customer_tax",
                           "customer_email",
                           "note",
                           "desc",
                           "unit",
                           "qty",
                           "price",
                           "vat",
                           "search",
                           "company_name",
                           "company_address",
                           "company_tax_no",
                           "company_contact",
                           "report_from",
                           "report_to",
                           "ageing_date",
                           "buyer_search",
                           "statement_date",
                           "reply_days",
                           "pay_by",
                           "payments_from",
                           "payments_to",
                           "supply_date",
                           "company_place",
                           "company_person",
                           "company_bank_account_1",
                           "company_bank_1",
                           "company_bank_account_2",
                           "company_bank_2",
                           "company_bank_account_3",
                           "company_bank_3",
                           "efaktura_eujp_id",
                           "efaktura_certificate",
                           "efaktura_gateway",
                           "company_street",
                           "company_street_number",
                           "company_postal_code",
                           "company_city",
                           "company_vat_number"}) {
    fields[name] = &window->widget(name);
  }
  // Every text field of the window is one of these.
  std::vector<QWidget*> all_fields;
  for (QWidget* line : app->findChildren<QLineEdit*>()) all_fields.push_back(line);
  for (QWidget* box : app->findChildren<QPlainTextEdit*>()) all_fields.push_back(box);
  // A text field added to the window makes the counts differ until its name is listed above.
  EXPECT_EQ(all_fields.size(), fields.size());

  std::vector<std::string> switching;
  for (const auto& [name, field] : fields) {
    take_calls();
    // Each field gets both events, so nothing stays remembered when the next field's turn comes.
    send_focus(*field, QEvent::FocusIn);
    send_focus(*field, QEvent::FocusOut);
    const Calls calls = take_calls();
    if (!calls.empty()) {
      switching.push_back(name);
      EXPECT_EQ(calls, (Calls{GET, LOAD, TO_MACEDONIAN, TO_ENGLISH})) << name;
    }
  }
  EXPECT_EQ(switching,
            (std::vector<std::string>{"company_address", "company_bank_1", "company_bank_2",
                                      "company_bank_3", "company_city", "company_contact",
                                      "company_name", "company_person", "company_place",
                                      "company_street", "customer", "customer_address", "desc",
                                      "note"}));

  keyboard.windows = false;
  for (const auto& [name, field] : fields) {
    send_focus(*field, QEvent::FocusIn);
    send_focus(*field, QEvent::FocusOut);
  }
  // A real focus move must stay silent too, not only the events sent by hand.
  focus_form("customer");
  EXPECT_TRUE(take_calls().empty());
  EXPECT_FALSE(remembered());
}

}  // namespace
}  // namespace fakturi::testing
