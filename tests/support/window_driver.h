// Works the real window as a user does, for the window tests, the window
// benchmarks and the screenshot program: types into the fields, adds items,
// presses buttons, answers questions, selects rows, and takes a snapshot of
// what the form shows. It finds the widgets by the object names the tabs give
// them (their names in the form: "number", "customer", "items", "search",
// "company_name", ...) and the buttons by their text; the window keeps every
// widget pointer to itself. Free of any test framework: a widget that is not
// there throws std::logic_error.
#pragma once

#include "tests/support/fakes.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeView;
class QWidget;

namespace fakturi {
class App;
class SettingsTab;
class ListTab;
class MacedonianKeyboard;
class NewInvoiceTab;
}  // namespace fakturi

namespace fakturi::testing {

// The header of an invoice as the user types it; fields left empty
// (std::nullopt) are not touched.
struct Header {
  std::optional<QString> number = std::nullopt;
  std::optional<QString> issue_date = std::nullopt;
  std::optional<QString> due_date = std::nullopt;
  std::optional<QString> customer = std::nullopt;
  std::optional<QString> customer_address = std::nullopt;
  std::optional<QString> customer_tax = std::nullopt;
  std::optional<QString> note = std::nullopt;
};

// An item as the user types it into the add row.
struct TypedItem {
  QString description = {};
  QString quantity = QStringLiteral("1");
  QString price = {};
  QString vat_rate = QStringLiteral("18");
  QString unit = QStringLiteral("пар.");
};

// Everything the new-invoice form shows, to tell whether an action left it alone.
struct FormSnapshot {
  std::map<std::string, std::string> fields;   // by field name; the note too
  std::vector<std::vector<std::string>> rows;  // the item table's texts
  std::string total;                           // the footer's total label
  std::string title;                           // the window title
  std::optional<std::int64_t> editing_id;
  bool operator==(const FormSnapshot&) const = default;
};

void PrintTo(const FormSnapshot& form, std::ostream* out);

class WindowDriver {
 public:
  // `window` and `boxes` (the window's message boxes) must outlive the driver.
  WindowDriver(App& window, FakeMessageBoxes& boxes);

  App& window() const { return window_; }
  NewInvoiceTab& new_invoice_tab() const;
  ListTab& list_tab() const;
  SettingsTab& settings_tab() const;
  // The keyboard switching that the window's tabs share.
  MacedonianKeyboard& keyboard() const;

  // The widget of the window with this object name.
  QWidget& widget(const QString& name) const;
  QLineEdit& line(const QString& name) const;
  QPlainTextEdit& note() const;
  QTreeView& item_table() const;
  QTreeView& invoice_table() const;
  QPushButton& button(const QString& text) const;

  // Types `text` into the entry or text box `name`, replacing what it held.
  void type(const QString& name, const QString& text);
  // The text of the entry or text box `name`.
  QString text(const QString& name) const;
  void fill_header(const Header& header);
  // Types the item into the add row and presses "+ Додај ставка".
  void add_item(const TypedItem& item);
  void press(const QString& button_text);
  // The answer the next yes/no question gets.
  void answer(bool yes);

  // Brings the tab with this object name to the front ("new_tab", "list_tab",
  // "settings_tab").
  void show_tab(const QString& name);
  // The object name of the tab in front.
  QString current_tab() const;
  // The texts on the tabs, left to right.
  std::vector<QString> tab_texts() const;

  // The texts of the item table, row by row.
  std::vector<std::vector<std::string>> item_rows() const;
  std::string total() const;
  // Selects item `row` alone.
  void select_item(int row);
  FormSnapshot snapshot() const;

  // The invoice ids the issued-invoices table shows, top to bottom.
  std::vector<std::int64_t> listed() const;
  // The texts of row `row` of that table, left to right.
  std::vector<std::string> listed_row(int row) const;
  // Adds these rows of the table to the selection; `only` clears it first.
  void select_invoices(std::initializer_list<int> rows, bool only = true);
  int selected_invoice_count() const;

  // The company fields in the order of their rows.
  std::vector<QLineEdit*> company_fields() const;

 private:
  App& window_;
  FakeMessageBoxes& boxes_;
};

}  // namespace fakturi::testing
