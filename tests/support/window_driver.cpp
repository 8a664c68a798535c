#include "tests/support/window_driver.h"

#include "ui/app.h"
#include "ui/invoice_table_model.h"
#include "ui/list_tab.h"
#include "ui/macedonian_keyboard.h"
#include "ui/new_invoice_tab.h"
#include "ui/settings_tab.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include <stdexcept>

namespace fakturi::testing {
namespace {

// The entries and the note of the form, in the order the snapshot lists them.
const char* const FORM_FIELDS[] = {
    "number",       "issue_date", "due_date", "customer", "customer_address",
    "customer_tax", "note",       "desc",     "unit",     "qty",
    "price",        "vat"};

const char* const COMPANY_FIELDS[] = {"company_name", "company_address", "company_tax_no",
                                      "company_contact"};

template <class W>
W& child(const QWidget& root, const QString& name) {
  W* found = root.findChild<W*>(name);
  if (!found) throw std::logic_error("the window has no " + name.toStdString());
  return *found;
}

template <class W>
W& only_child(const QWidget& root) {
  W* found = root.findChild<W*>();
  if (!found) throw std::logic_error("the window lacks one of its tabs");
  return *found;
}

std::vector<std::string> row_texts(const QAbstractItemModel& model, int row) {
  std::vector<std::string> texts;
  for (int column = 0; column < model.columnCount(); ++column) {
    texts.push_back(model.index(row, column).data().toString().toStdString());
  }
  return texts;
}

}  // namespace

void PrintTo(const FormSnapshot& form, std::ostream* out) {
  *out << "{title \"" << form.title << "\", ";
  for (const auto& [name, text] : form.fields) *out << name << " \"" << text << "\", ";
  *out << form.rows.size() << " items, \"" << form.total << "\", editing "
       << (form.editing_id ? std::to_string(*form.editing_id) : "none") << "}";
}

WindowDriver::WindowDriver(App& window, FakeMessageBoxes& boxes) : window_(window), boxes_(boxes) {}

NewInvoiceTab& WindowDriver::new_invoice_tab() const { return only_child<NewInvoiceTab>(window_); }
ListTab& WindowDriver::list_tab() const { return only_child<ListTab>(window_); }
SettingsTab& WindowDriver::settings_tab() const { return only_child<SettingsTab>(window_); }
MacedonianKeyboard& WindowDriver::keyboard() const {
  return only_child<MacedonianKeyboard>(window_);
}

QWidget& WindowDriver::widget(const QString& name) const { return child<QWidget>(window_, name); }
QLineEdit& WindowDriver::line(const QString& name) const { return child<QLineEdit>(window_, name); }
QPlainTextEdit& WindowDriver::note() const {
  return child<QPlainTextEdit>(window_, QStringLiteral("note"));
}
QTreeView& WindowDriver::item_table() const {
  return child<QTreeView>(window_, QStringLiteral("items"));
}
QTreeView& WindowDriver::invoice_table() const {
  return child<QTreeView>(window_, QStringLiteral("invoices"));
}

QPushButton& WindowDriver::button(const QString& text) const {
  for (QPushButton* candidate : window_.findChildren<QPushButton*>()) {
    if (candidate->text() == text) return *candidate;
  }
  throw std::logic_error("the window has no button " + text.toStdString());
}

void WindowDriver::type(const QString& name, const QString& text) {
  QWidget& field = widget(name);
  if (auto* entry = qobject_cast<QLineEdit*>(&field)) {
    entry->clear();
    entry->insert(text);
  } else if (auto* box = qobject_cast<QPlainTextEdit*>(&field)) {
    box->setPlainText(text);
  } else {
    throw std::logic_error(name.toStdString() + " is no text field");
  }
}

QString WindowDriver::text(const QString& name) const {
  QWidget& field = widget(name);
  if (auto* entry = qobject_cast<QLineEdit*>(&field)) return entry->text();
  if (auto* box = qobject_cast<QPlainTextEdit*>(&field)) return box->toPlainText();
  if (auto* label = qobject_cast<QLabel*>(&field)) return label->text();
  throw std::logic_error(name.toStdString() + " shows no text");
}

void WindowDriver::fill_header(const Header& header) {
  const std::pair<const char*, const std::optional<QString>*> fields[] = {
      {"number", &header.number},
      {"issue_date", &header.issue_date},
      {"due_date", &header.due_date},
      {"customer", &header.customer},
      {"customer_address", &header.customer_address},
      {"customer_tax", &header.customer_tax},
      {"note", &header.note},
  };
  for (const auto& [name, value] : fields) {
    if (*value) type(QString::fromUtf8(name), **value);
  }
}

void WindowDriver::add_item(const TypedItem& item) {
  type(QStringLiteral("desc"), item.description);
  type(QStringLiteral("unit"), item.unit);
  type(QStringLiteral("qty"), item.quantity);
  type(QStringLiteral("price"), item.price);
  type(QStringLiteral("vat"), item.vat_rate);
  press(QStringLiteral("+ Додај ставка"));
}

void WindowDriver::press(const QString& button_text) { button(button_text).click(); }

void WindowDriver::answer(bool yes) { boxes_.answers.push_back(yes); }

void WindowDriver::show_tab(const QString& name) {
  child<QTabWidget>(window_, QStringLiteral("tabs")).setCurrentWidget(&widget(name));
}

QString WindowDriver::current_tab() const {
  const QWidget* page = child<QTabWidget>(window_, QStringLiteral("tabs")).currentWidget();
  return page ? page->objectName() : QString();
}

std::vector<QString> WindowDriver::tab_texts() const {
  const QTabWidget& tabs = child<QTabWidget>(window_, QStringLiteral("tabs"));
  std::vector<QString> texts;
  for (int i = 0; i < tabs.count(); ++i) texts.push_back(tabs.tabText(i));
  return texts;
}

std::vector<std::vector<std::string>> WindowDriver::item_rows() const {
  const QAbstractItemModel& model = *item_table().model();
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < model.rowCount(); ++row) rows.push_back(row_texts(model, row));
  return rows;
}

std::string WindowDriver::total() const {
  return text(QStringLiteral("total_label")).toStdString();
}

void WindowDriver::select_item(int row) {
  QTreeView& table = item_table();
  table.selectionModel()->select(table.model()->index(row, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

FormSnapshot WindowDriver::snapshot() const {
  FormSnapshot form;
  for (const char* name : FORM_FIELDS) {
    form.fields[name] = text(QString::fromUtf8(name)).toStdString();
  }
  form.rows = item_rows();
  form.total = total();
  form.title = window_.windowTitle().toStdString();
  form.editing_id = new_invoice_tab().editing_id();
  return form;
}

std::vector<std::int64_t> WindowDriver::listed() const {
  const auto* model = qobject_cast<const InvoiceTableModel*>(invoice_table().model());
  if (!model) throw std::logic_error("the issued-invoices table shows no invoices");
  std::vector<std::int64_t> ids;
  for (int row = 0; row < model->rowCount(); ++row) ids.push_back(model->id_at(row));
  return ids;
}

std::vector<std::string> WindowDriver::listed_row(int row) const {
  return row_texts(*invoice_table().model(), row);
}

void WindowDriver::select_invoices(std::initializer_list<int> rows, bool only) {
  QTreeView& table = invoice_table();
  if (only) table.clearSelection();
  for (const int row : rows) {
    table.selectionModel()->select(table.model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

int WindowDriver::selected_invoice_count() const {
  return static_cast<int>(invoice_table().selectionModel()->selectedRows().size());
}

std::vector<QLineEdit*> WindowDriver::company_fields() const {
  std::vector<QLineEdit*> fields;
  for (const char* name : COMPANY_FIELDS) fields.push_back(&line(QString::fromUtf8(name)));
  return fields;
}

}  // namespace fakturi::testing
