// The main window: start-up, styles, and the tabs it composes.
//
// App owns what the tabs share (the one store, the services from outside,
// the handler guard and the keyboard switching) and lends it to each tab
// through a TabContext. The tabs own their fields; they talk to each other
// only through their signals and public operations, which App connects here.
// Every handler runs guarded, so no exception reaches Qt's event loop.
#pragma once

#include "core/store.h"
#include "platform/keyboard.h"
#include "ui/handler_guard.h"
#include "ui/macedonian_keyboard.h"
#include "ui/services.h"
#include "ui/tab_context.h"

#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>

class QTabWidget;

namespace fakturi {

class SettingsTab;
class ListTab;
class NewInvoiceTab;
class ReportsTab;
class BuyersTab;

class App : public QMainWindow {
  Q_OBJECT

 public:
  // Runs the whole start-up: opens the database (throws DatabaseError when it
  // cannot), builds the tabs, loads the company details and resets the form.
  explicit App(Services services);
  // The same over `store`, opened already (not null).
  App(Services services, std::unique_ptr<Store> store);
  ~App() override;

  // Applies the window's styles: the Fusion theme, button padding, the accent
  // buttons, and the row height and fonts of the tables.
  void style();

 protected:
  // Asks before the window closes over an unsaved invoice or unsaved company
  // details; "Не" keeps it open, "Зачувај" saves them and closes once saved.
  void closeEvent(QCloseEvent* event) override;

 private:
  void add_tab(QWidget* page, const QString& text);
  void connect_tabs();
  void show_correction(const QString& number);

  Services services_;
  std::unique_ptr<Store> db_;
  HandlerGuard guard_;
  MacedonianKeyboard keyboard_;
  TabContext context_;

  QTabWidget* tabs_ = nullptr;
  NewInvoiceTab* new_tab_ = nullptr;
  ListTab* list_tab_ = nullptr;
  SettingsTab* settings_tab_ = nullptr;
  ReportsTab* reports_tab_ = nullptr;
  BuyersTab* buyers_tab_ = nullptr;
};

}  // namespace fakturi
