#include "ui/server_startup.h"

#include "core/book_choice.h"
#include "core/server.h"
#include "platform/password_keeper.h"
#include "ui/failure_boxes.h"
#include "ui/message_boxes.h"
#include "ui/server_dialog.h"
#include "ui/string_conversions.h"

#include <QStringList>

#include <optional>

namespace fakturi {
namespace {

const QString TITLE = QStringLiteral("Книгата на серверот не може да се отвори");

// The owner role that scripts/server/setup.sh creates.
constexpr const char* OWNER = "fakturi_owner";

std::optional<std::string> ask_password(MessageBoxes& boxes, const ServerLogin& login) {
  const std::optional<QString> typed =
      boxes.ask_password(QStringLiteral("Лозинка за серверот"),
                         QStringLiteral("Лозинка за најавата „%1“ на серверот %2:")
                             .arg(qstr(login.user), qstr(login.host)));
  if (!typed) return std::nullopt;
  return typed->toStdString();
}

// Offers to create or upgrade the tables under the owner's login. True when done.
bool offer_upgrade(MessageBoxes& boxes, const std::string& location, const ServerError& error) {
  if (!boxes.ask_yes_no(
          QStringLiteral("Табелите на серверот"),
          failure_text(error) + QStringLiteral("\n\nДа се создадат или надградат табелите сега? "
                                               "Потребна е лозинката на сопственикот на базата "
                                               "(најава „%1“); таа нема да се запомни.")
                                    .arg(QString::fromLatin1(OWNER)))) {
    return false;
  }
  const std::optional<QString> owner_password = boxes.ask_password(
      QStringLiteral("Сопственик на базата"),
      QStringLiteral("Лозинка на сопственикот на базата (најава „%1“):").arg(QString::fromLatin1(OWNER)));
  if (!owner_password) return false;
  try {
    upgrade_server_schema(location, OWNER, owner_password->toStdString());
  } catch (const DatabaseError& e) {
    boxes.error(QStringLiteral("Табелите на серверот"), failure_text(e));
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Store> open_server_book(const ServerStartup& services, std::string& location,
                                        std::string password, const std::string& kept) {
  MessageBoxes& boxes = *services.boxes;
  std::optional<ServerLogin> login = parse_server_uri(location);
  if (!login) return nullptr;
  if (password.empty() && !kept.empty() && services.keeper != nullptr) {
    password = services.keeper->find(location, kept).value_or("");
  }
  if (password.empty()) {
    const std::optional<std::string> typed = ask_password(boxes, *login);
    if (!typed) return nullptr;
    password = *typed;
  }
  for (;;) {
    try {
      return open_store(location, password);
    } catch (const ServerError& e) {
      if ((e.failure() == ServerFailure::schema_too_old || e.failure() == ServerFailure::no_tables) &&
          offer_upgrade(boxes, location, e)) {
        continue;
      }
      const int choice =
          boxes.choose(TITLE, failure_text(e),
                       {QStringLiteral("Обиди се повторно"), QStringLiteral("Промени ја врската"),
                        QStringLiteral("Затвори")});
      if (choice == 0) {
        if (e.failure() == ServerFailure::password) {
          const std::optional<std::string> typed = ask_password(boxes, *login);
          if (!typed) return nullptr;
          password = *typed;
        }
        continue;
      }
      if (choice != 1) return nullptr;
      const bool can_keep = services.keeper != nullptr && services.keeper->available();
      ServerDialog dialog(boxes, *services.dialogs, login, can_keep);
      if (dialog.exec() != QDialog::Accepted) continue;
      login = dialog.login();
      location = server_uri(*login);
      password = dialog.password();
      std::string sealed;
      if (dialog.keep_password()) {
        try {
          sealed = services.keeper->keep(location, password);
        } catch (const std::runtime_error&) {
          // Asked again at the next start.
        }
      }
      write_book_choice(services.choice_file, {location, sealed});
    } catch (const DatabaseError& e) {
      // Not a failure of the connection: the box has no way out but closing.
      boxes.error(TITLE, failure_text(e));
      return nullptr;
    }
  }
}

}  // namespace fakturi
