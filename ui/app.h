// The main window: start-up, styles, the three tabs and every handler.
//
// The tabs are built in their own sources (new_invoice_tab.cpp, save.cpp,
// list_tab.cpp, settings_tab.cpp, keyboard.cpp); this header holds the state
// they share. App is the only place that shows a dialog, and every handler
// runs inside run_guarded, so no exception reaches Qt's event loop.
#pragma once

#include "core/amounts.h"
#include "core/database.h"
#include "platform/keyboard.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTreeView;
class QTreeWidget;

namespace fakturi {

class Desktop;
class InvoiceTableModel;
class MessageBoxes;

// What the window uses from outside; tests pass fakes. The pointers are not
// owned and must outlive the window.
struct Services {
  std::filesystem::path app_dir;  // the program folder; PDFs go below it
  std::filesystem::path db_path;  // the database file
  MessageBoxes* boxes = nullptr;
  Desktop* desktop = nullptr;
  KeyboardLayouts* keyboard = nullptr;
};

// The three invoice sums, exact.
struct Totals {
  Decimal bases;
  Decimal vat_amounts;
  Decimal totals;
};

class App : public QMainWindow {
  Q_OBJECT

 public:
  // Runs the whole start-up: opens the database (throws DatabaseError when it
  // cannot), builds the tabs, loads the company details and resets the form.
  explicit App(Services services);
  ~App() override;

  // Applies the window's styles: the Fusion theme, button padding, the accent
  // buttons, and the row height and fonts of both tables.
  void style();

  // Runs `handler`; a failure it does not catch itself is shown in an error
  // box with its text, and the window goes on working.
  void run_guarded(const std::function<void()>& handler);
  // A slot that runs `handler` guarded; for connecting signals.
  template <class F>
  auto guarded(F handler) {
    return [this, handler = std::move(handler)]() { run_guarded(handler); };
  }

  // Keyboard layout switching for the Macedonian-input fields.
  void activate_macedonian_keyboard();
  void restore_keyboard();

  // New-invoice form.
  QLineEdit* entry(QWidget* parent, QGridLayout* grid, const QString& label, int row, int column,
                   int width = 24, bool macedonian = false);
  void build_new();
  // Empties the form for a new invoice, ends a correction, suggests the next
  // number and refreshes the list. When no number can be suggested, the form
  // is reset all the same, the number is left empty and the failure is shown.
  void reset();
  // True when the form holds something not stored: a correction, an item, or
  // a field whose text differs from what reset put there.
  bool has_unsaved_input() const;
  void add_item();
  void remove_item();
  Totals totals() const;
  void update_total();

  // Saving the form as a new invoice, or over the invoice under correction.
  void save(bool print_after = false);

  // Issued-invoices list.
  void build_list();
  void refresh_list();
  void edit_selected();
  void delete_selected();
  void print_selected();

  // Company details.
  void build_settings();
  void save_settings();

  // Writes the PDF of invoice `id` into the PDF folder and opens it; shows its
  // own failures in the box "Неуспешно создавање PDF".
  void open_invoice(std::int64_t id);
  // Tells the user that an invoice is no longer in the database: another
  // running copy deleted it after this window last read the list.
  void show_invoice_missing();

  // The folder the PDFs are written to: "PDF фактури" in the program folder.
  std::filesystem::path pdf_folder() const;

  // Shared state.
  Database db;
  std::optional<std::int64_t> editing_id;
  std::optional<KeyboardLayouts::Handle> keyboard_before_mk;

  QTabWidget* tabs = nullptr;
  QWidget* new_tab = nullptr;
  QWidget* list_tab = nullptr;
  QWidget* settings_tab = nullptr;

  // New-invoice form fields.
  QLineEdit* number = nullptr;
  QLineEdit* issue_date = nullptr;
  QLineEdit* due_date = nullptr;
  QLineEdit* customer = nullptr;
  QLineEdit* customer_address = nullptr;
  QLineEdit* customer_tax = nullptr;
  QPlainTextEdit* note = nullptr;
  QLineEdit* desc = nullptr;
  QLineEdit* unit = nullptr;
  QLineEdit* qty = nullptr;
  QLineEdit* price = nullptr;
  QLineEdit* vat = nullptr;
  QTreeWidget* items = nullptr;
  QLabel* total_label = nullptr;

  // Issued-invoices list.
  QLineEdit* search = nullptr;
  QTreeView* invoices = nullptr;
  InvoiceTableModel* invoice_model = nullptr;

  // Company details: key and field, in the order of the four keys.
  std::vector<std::pair<std::string, QLineEdit*>> setting_vars;

 protected:
  // Focus gained and lost of the Macedonian-input fields.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Asks before the window closes over an unsaved invoice; "Не" keeps it open.
  void closeEvent(QCloseEvent* event) override;

 private:
  // Makes `field` a Macedonian-input field.
  void bind_macedonian_input(QWidget* field);
  MessageBoxes& boxes() const { return *services_.boxes; }
  // The texts of the form's fields, in a fixed order.
  std::vector<QString> form_texts() const;

  Services services_;
  std::set<const QObject*> macedonian_fields_;
  std::vector<QString> untouched_form_;  // form_texts() as the last reset left them
};

}  // namespace fakturi
