#include "ui/startup_error.h"

#include "ui/message_boxes.h"
#include "ui/qt_text.h"

#include <unistd.h>

namespace fakturi {
namespace {

// True when the folder exists but this user may not create files in it.
bool folder_is_read_only(const std::filesystem::path& folder) {
#ifdef _WIN32
  (void)folder;
  return false;
#else
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return false;
  return ::access(folder.c_str(), W_OK) != 0;
#endif
}

}  // namespace

QString startup_error_text(const std::filesystem::path& app_dir,
                           const std::filesystem::path& db_path, const std::exception& error) {
  QString text = QStringLiteral("Базата на податоци не може да се отвори:\n%1\n\nПричина: %2")
                     .arg(qpath(db_path), QString::fromUtf8(error.what()));
  std::error_code ignored;
  if (!std::filesystem::exists(db_path, ignored) && folder_is_read_only(app_dir)) {
    text += QStringLiteral(
                "\n\nВо папката на програмата не може да се запишува:\n%1\n"
                "Сместете ја програмата во папка во која можете да запишувате.")
                .arg(qpath(app_dir));
  }
  return text;
}

void show_startup_error(MessageBoxes& boxes, const std::filesystem::path& app_dir,
                        const std::filesystem::path& db_path, const std::exception& error) {
  boxes.error(QStringLiteral("Грешка при стартување"), startup_error_text(app_dir, db_path, error));
}

}  // namespace fakturi
