#include "ui/database_frame.h"

#include "core/book_choice.h"
#include "core/paths.h"
#include "core/server.h"
#include "platform/password_keeper.h"
#include "ui/failure_boxes.h"
#include "ui/message_boxes.h"
#include "ui/server_dialog.h"
#include "ui/string_conversions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace fakturi {
namespace {

const QString TITLE = QStringLiteral("База на податоци");

}  // namespace

QString describe_location(const std::string& location) {
  if (const std::optional<ServerLogin> login = parse_server_uri(location)) {
    return QStringLiteral("Книгата е на серверот %1, порта %2, база „%3“, најава „%4“.")
        .arg(qstr(login->host), QString::number(login->port), qstr(login->database),
             qstr(login->user));
  }
  return QStringLiteral("Книгата е во датотеката „%1“ во папката %2.")
      .arg(qpath(utf8_path(location).filename()), qpath(utf8_path(location).parent_path()));
}

DatabaseFrame::DatabaseFrame(DatabaseServices services, QWidget* parent)
    : QGroupBox(TITLE, parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("database_frame"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 18, 18, 18);
  layout->setSpacing(12);
  auto* where = new QLabel(describe_location(services_.location), this);
  where->setObjectName(QStringLiteral("database_location"));
  where->setWordWrap(true);
  where->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(where);

  auto* buttons = new QHBoxLayout();
  const bool on_server = is_server_location(services_.location);
  auto* connect_button = new QPushButton(QStringLiteral("Поврзи со сервер…"), this);
  buttons->addWidget(connect_button);
  connect(connect_button, &QPushButton::clicked, this, &DatabaseFrame::connect_server);
  if (on_server) {
    auto* file = new QPushButton(QStringLiteral("Врати се на датотеката"), this);
    buttons->addWidget(file);
    connect(file, &QPushButton::clicked, this, &DatabaseFrame::use_file);
  } else {
    auto* move = new QPushButton(QStringLiteral("Премести ја книгата на серверот"), this);
    buttons->addWidget(move);
    connect(move, &QPushButton::clicked, this, &DatabaseFrame::move_to_server);
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);
}

std::pair<std::string, std::string> DatabaseFrame::ask_server() {
  bool can_keep = false;
  if (services_.keeper != nullptr) can_keep = services_.keeper->available();
  ServerDialog dialog(*services_.boxes, *services_.dialogs, parse_server_uri(services_.location),
                      can_keep, window());
  if (dialog.exec() != QDialog::Accepted) return {};
  const std::string uri = server_uri(dialog.login());
  kept_password_.clear();
  if (dialog.keep_password()) {
    try {
      kept_password_ = services_.keeper->keep(uri, dialog.password());
    } catch (const std::runtime_error& e) {
      services_.boxes->warning(
          TITLE, QStringLiteral("Лозинката не може да се запомни на овој компјутер (%1); ќе се "
                                "прашува при секое стартување.")
                     .arg(failure_text(e)));
    }
  }
  return {uri, dialog.password()};
}

void DatabaseFrame::keep_choice(const std::string& location, const std::string& kept) {
  write_book_choice(services_.app_dir / utf8_path(BOOK_CHOICE_FILE), {location, kept});
}

void DatabaseFrame::switch_to(const std::string& location, const std::string& password) {
  if (services_.switch_book) {
    services_.switch_book(location, password);
    return;
  }
  services_.boxes->information(TITLE, QStringLiteral("Програмата ќе работи со новата книга "
                                                     "по следното стартување."));
}

void DatabaseFrame::connect_server() {
  const auto [uri, password] = ask_server();
  if (uri.empty()) return;
  try {
    open_server_store(uri, password);
  } catch (const DatabaseError& e) {
    services_.boxes->error(TITLE, failure_text(e));
    return;
  }
  keep_choice(uri, kept_password_);
  switch_to(uri, password);
}

void DatabaseFrame::move_to_server() {
  const auto [uri, password] = ask_server();
  if (uri.empty()) return;
  const std::optional<ServerLogin> login = parse_server_uri(uri);
  const bool sure = services_.boxes->ask_yes_no(
      QStringLiteral("Премести ја книгата на серверот"),
      QStringLiteral("Сите фактури, нивните ставки и плаќања и податоците за фирмата од "
                     "датотеката ќе се копираат во базата „%1“ на серверот %2. Датотеката "
                     "останува каква што е.\n\nДа се премести книгата?")
          .arg(qstr(login->database), qstr(login->host)));
  if (!sure) return;
  BookCounts counts;
  try {
    counts = move_book_to_server(utf8_path(services_.location), uri, password);
  } catch (const DatabaseError& e) {
    services_.boxes->error(QStringLiteral("Премести ја книгата на серверот"), failure_text(e));
    return;
  }
  services_.boxes->information(
      QStringLiteral("Премести ја книгата на серверот"),
      QStringLiteral("Книгата е преместена: %1 фактури со %2 ставки и %3 плаќања; бројките и "
                     "збировите на серверот се исти како во датотеката. Програмата сега работи "
                     "со книгата на серверот.")
          .arg(counts.rows.at("invoices"))
          .arg(counts.rows.at("invoice_items"))
          .arg(counts.rows.at("payments")));
  keep_choice(uri, kept_password_);
  switch_to(uri, password);
}

void DatabaseFrame::use_file() {
  const bool sure = services_.boxes->ask_yes_no(
      TITLE, QStringLiteral("Програмата ќе работи со датотеката „%1“ покрај програмата наместо "
                            "со книгата на серверот. Фактурите на серверот остануваат таму.\n\n"
                            "Да се премине на датотеката?")
                 .arg(qpath(services_.default_file)));
  if (!sure) return;
  if (services_.keeper != nullptr) services_.keeper->forget(services_.location);
  const std::string file = path_utf8(services_.default_file);
  keep_choice(file, "");
  switch_to(file, "");
}

}  // namespace fakturi
