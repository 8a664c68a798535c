#include "ui/startup_error.h"

#include "platform/system.h"
#include "ui/failure_boxes.h"
#include "ui/message_boxes.h"
#include "ui/string_conversions.h"

namespace fakturi {
namespace {

const QString TITLE = QStringLiteral("Грешка при стартување");

QString cannot_open(const std::filesystem::path& db_path, const QString& reason) {
  return QStringLiteral("Базата на податоци не може да се отвори:\n%1\n\nПричина: %2")
      .arg(qpath(db_path), reason);
}

// The paragraph that sends the user to a folder where they can write.
QString place_elsewhere(const std::filesystem::path& app_dir) {
  return QStringLiteral(
             "\n\nВо папката на програмата не може да се запишува:\n%1\n"
             "Сместете ја програмата во папка во која можете да запишувате.")
      .arg(qpath(app_dir));
}

}  // namespace

bool check_program_folder(MessageBoxes& boxes, const std::filesystem::path& app_dir,
                          const std::filesystem::path& db_path) {
  QString reason;
  std::error_code ignored;
  if (!folder_is_writable(app_dir)) {
    reason = QStringLiteral("во папката не може да се создаде датотека.");
  } else if (std::filesystem::exists(db_path, ignored) && !file_is_writable(db_path)) {
    reason = QStringLiteral("датотеката не може да се отвори за запишување.");
  } else {
    return true;
  }
  boxes.error(TITLE, cannot_open(db_path, reason) + place_elsewhere(app_dir));
  return false;
}

QString startup_error_text(const std::filesystem::path& app_dir,
                           const std::filesystem::path& db_path, const std::exception& error) {
  QString text = cannot_open(db_path, failure_text(error));
  std::error_code ignored;
  if (!std::filesystem::exists(db_path, ignored) &&
      std::filesystem::is_directory(app_dir, ignored) && !folder_is_writable(app_dir)) {
    text += place_elsewhere(app_dir);
  }
  return text;
}

void show_startup_error(MessageBoxes& boxes, const std::filesystem::path& app_dir,
                        const std::filesystem::path& db_path, const std::exception& error) {
  boxes.error(TITLE, startup_error_text(app_dir, db_path, error));
}

}  // namespace fakturi
