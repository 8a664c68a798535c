#include "ui/app.h"

#include "document/export.h"
#include "document/invoice_pdf.h"
#include "platform/desktop.h"
#include "platform/fonts.h"
#include "ui/failure_boxes.h"
#include "ui/invoice_table_model.h"
#include "ui/message_boxes.h"
#include "ui/qt_text.h"
#include "ui/tab_order.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QStyleFactory>
#include <QTabWidget>
#include <QVBoxLayout>

#include <map>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

namespace fakturi {
namespace {

constexpr const char* STYLE_SHEET = R"(
QPushButton { padding: 8px; }
QPushButton[accent="true"] {
  background-color: #176b51;
  color: white;
  font-family: "Segoe UI";
  font-size: 10pt;
  font-weight: bold;
  border: 1px solid #0f4d38;
  border-radius: 3px;
}
QTreeView { font-family: "Segoe UI"; font-size: 10pt; }
QTreeView::item { height: 30px; }
QHeaderView::section { font-family: "Segoe UI"; font-size: 10pt; font-weight: bold; }
)";

QWidget* add_page(QTabWidget* tabs, const QString& text) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(0);
  tabs->addTab(page, text);
  return page;
}

}  // namespace

App::App(Services services)
    : QMainWindow(nullptr), db(services.db_path), services_(std::move(services)) {
  setWindowTitle(QStringLiteral("Tovel фактури"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/fakturi.svg")));
  // Lets Wayland desktops match the window to the installed menu entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("mk.tovel.fakturi"));
  resize(1180, 760);
  setMinimumSize(980, 650);
  style();

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(12, 12, 12, 12);
  tabs = new QTabWidget(central);
  layout->addWidget(tabs);
  setCentralWidget(central);

  new_tab = add_page(tabs, QStringLiteral("  Нова фактура  "));
  list_tab = add_page(tabs, QStringLiteral("  Издадени фактури  "));
  settings_tab = add_page(tabs, QStringLiteral("  Моја фирма  "));
  tabs->setCurrentIndex(0);

  build_new();
  build_list();
  build_settings();
  set_tab_order(*this);
  reset();
}

App::~App() = default;

void App::style() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Segoe UI is a Windows font; elsewhere the nearest humanist sans serif stands in.
  QFont::insertSubstitutions(QStringLiteral("Segoe UI"),
                             {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                              QStringLiteral("Liberation Sans")});
  setStyleSheet(QString::fromUtf8(STYLE_SHEET));
}

void App::run_guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    boxes().error(unexpected_error_title(), unexpected_error_text(&e));
  } catch (...) {
    boxes().error(unexpected_error_title(), unexpected_error_text(nullptr));
  }
}

void App::closeEvent(QCloseEvent* event) {
  if (has_unsaved_input() &&
      !boxes().ask_yes_no(
          QStringLiteral("Незачувана фактура"),
          QStringLiteral("Фактурата во формуларот не е зачувана. Да се затвори програмата?"))) {
    event->ignore();
    return;
  }
  event->accept();
}

std::filesystem::path App::pdf_folder() const {
  return services_.app_dir / utf8_path(PDF_FOLDER_NAME);
}

void App::open_invoice(std::int64_t id) {
  std::optional<InvoiceRow> row;
  std::vector<ItemRow> item_rows;
  std::map<std::string, std::string> company;
  try {
    std::tie(row, item_rows) = db.invoice(id);
    if (row) company = db.settings();
  } catch (const DatabaseError& e) {
    show_store_error(boxes(), StoreAction::read, e);
    return;
  }
  if (!row) {
    show_invoice_missing();
    return;
  }
  const std::filesystem::path folder = pdf_folder();
  try {
    const std::filesystem::path destination = folder / utf8_path(invoice_file_name(*row));
    std::filesystem::create_directories(folder);
    create_pdf(*row, item_rows, company, destination);
    services_.desktop->open(destination);
  } catch (...) {
    const QString invoice = qstr(row->number.empty() ? serial_number(row->id) : row->number);
    boxes().error(QStringLiteral("Неуспешно создавање PDF"),
                  export_error_text(invoice, std::current_exception()));
  }
}

}  // namespace fakturi
