#include "ui/app.h"

#include "core/paths.h"
#include "ui/buyers_tab.h"
#include "ui/list_tab.h"
#include "ui/message_boxes.h"
#include "ui/new_invoice_tab.h"
#include "ui/qt_texts.h"
#include "ui/reports_tab.h"
#include "ui/settings_tab.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QStyleFactory>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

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

const QString TITLE = QStringLiteral("Tovel фактури");

}  // namespace

App::App(Services services) : App(services, open_store(path_utf8(services.db_path))) {}

App::App(Services services, std::unique_ptr<Store> store)
    : QMainWindow(nullptr),
      services_(std::move(services)),
      db_(std::move(store)),
      guard_(*services_.boxes),
      keyboard_(*services_.keyboard, guard_, this),
      context_{*db_, services_, guard_, keyboard_} {
  setWindowTitle(TITLE);
  setWindowIcon(QIcon(QStringLiteral(":/icons/fakturi.svg")));
  // Lets Wayland desktops match the window to the installed menu entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("mk.tovel.fakturi"));
  resize(1180, 760);
  setMinimumSize(980, 650);
  style();
  install_qt_texts(this);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(12, 12, 12, 12);
  tabs_ = new QTabWidget(central);
  tabs_->setObjectName(QStringLiteral("tabs"));
  layout->addWidget(tabs_);
  setCentralWidget(central);

  new_tab_ = new NewInvoiceTab(context_, this);
  add_tab(new_tab_, QStringLiteral("  Нова фактура  "));
  list_tab_ = new ListTab(context_, this);
  add_tab(list_tab_, QStringLiteral("  Издадени фактури  "));
  settings_tab_ = new SettingsTab(context_, this);
  add_tab(settings_tab_, QStringLiteral("  Моја фирма  "));
  reports_tab_ = new ReportsTab(context_, this);
  add_tab(reports_tab_, QStringLiteral("  Извештаи  "));
  buyers_tab_ = new BuyersTab(context_, this);
  add_tab(buyers_tab_, QStringLiteral("  Купувачи  "));
  tabs_->setCurrentIndex(0);

  connect_tabs();
  new_tab_->reset();
}

// The tabs go before the store, the guard and the keyboard they were lent.
App::~App() { delete takeCentralWidget(); }

void App::style() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Segoe UI is a Windows font; elsewhere the nearest humanist sans serif stands in.
  QFont::insertSubstitutions(QStringLiteral("Segoe UI"),
                             {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                              QStringLiteral("Liberation Sans")});
  setStyleSheet(QString::fromUtf8(STYLE_SHEET));
}

void App::add_tab(QWidget* page, const QString& text) { tabs_->addTab(page, text); }

void App::connect_tabs() {
  connect(new_tab_, &NewInvoiceTab::form_reset, list_tab_, &ListTab::refresh_list);
  connect(new_tab_, &NewInvoiceTab::correction_ended, this, [this] { setWindowTitle(TITLE); });
  connect(new_tab_, &NewInvoiceTab::correction_started, this, &App::show_correction);
  connect(new_tab_, &NewInvoiceTab::list_requested, this,
          [this] { tabs_->setCurrentWidget(list_tab_); });
  connect(list_tab_, &ListTab::correction_requested, new_tab_, &NewInvoiceTab::begin_correction);
  connect(list_tab_, &ListTab::invoice_deleted, new_tab_, &NewInvoiceTab::invoice_deleted);
  connect(list_tab_, &ListTab::correction_copy_requested, this,
          [this](std::int64_t id, const std::string& reason_code, const std::string& reason) {
            if (new_tab_->begin_correction_copy(id, reason_code, reason)) {
              tabs_->setCurrentWidget(new_tab_);
            }
          });
  connect(list_tab_, &ListTab::proforma_invoice_requested, this, [this](std::int64_t id) {
    if (new_tab_->begin_from_proforma(id)) tabs_->setCurrentWidget(new_tab_);
  });
  // A restored backup: a fresh form with the next number of the restored
  // invoices, and with it the list (form_reset).
  connect(settings_tab_, &SettingsTab::data_restored, new_tab_, &NewInvoiceTab::reset);
  // Whether the company charges VAT and rounds the amount to pay shows in the
  // form's rate field and in what the list says is owed.
  connect(settings_tab_, &SettingsTab::company_details_changed, new_tab_,
          &NewInvoiceTab::company_changed);
  connect(settings_tab_, &SettingsTab::company_details_changed, list_tab_, &ListTab::refresh_list);
  settings_tab_->set_unsaved_elsewhere([this] {
    return new_tab_->has_unsaved_input()
               ? QStringList{QStringLiteral(
                     "Фактурата во формуларот не е зачувана и по враќањето ќе се исчисти.")}
               : QStringList();
  });
  // Every change of the invoices leaves the report shown out of date.
  connect(new_tab_, &NewInvoiceTab::form_reset, reports_tab_, &ReportsTab::invalidate);
  connect(list_tab_, &ListTab::invoice_deleted, reports_tab_, &ReportsTab::invalidate);
  connect(new_tab_, &NewInvoiceTab::form_reset, buyers_tab_, &BuyersTab::invalidate);
  connect(list_tab_, &ListTab::invoice_deleted, buyers_tab_, &BuyersTab::invalidate);
  connect(list_tab_, &ListTab::document_issued, reports_tab_, &ReportsTab::invalidate);
  connect(list_tab_, &ListTab::document_issued, buyers_tab_, &BuyersTab::invalidate);
}

void App::show_correction(const QString& number) {
  setWindowTitle(TITLE + QStringLiteral(" — корекција на ") + number);
  tabs_->setCurrentWidget(new_tab_);
}

void App::closeEvent(QCloseEvent* event) {
  const bool form = new_tab_->has_unsaved_input();
  const bool company = settings_tab_->has_unsaved_details();
  if (form || company) {
    QString text;
    if (form) text += QStringLiteral("Фактурата во формуларот не е зачувана. ");
    if (company) text += QStringLiteral("Променетите податоци за фирмата не се зачувани. ");
    text += QStringLiteral("Да се затвори програмата?");
    const QString title = form ? QStringLiteral("Незачувана фактура")
                               : QStringLiteral("Незачувани податоци за фирмата");
    bool close = false;
    switch (services_.boxes->ask_save_first(title, text)) {
      case SaveAnswer::discard:
        close = true;
        break;
      case SaveAnswer::save:
        // Closes only once everything unsaved is stored; a refused save
        // has shown why, and the window stays.
        guard_.run([&] {
          close = (!form || new_tab_->save(false)) && (!company || settings_tab_->save_settings());
        });
        break;
      case SaveAnswer::keep:
        break;
    }
    if (!close) {
      event->ignore();
      return;
    }
  }
  event->accept();
}

}  // namespace fakturi
