#include "ui/automatic_backup.h"

#include "ui/failure_boxes.h"
#include "ui/message_boxes.h"
#include "ui/string_conversions.h"

#include <exception>
#include <optional>
#include <utility>

namespace fakturi {

AutomaticBackup::AutomaticBackup(std::filesystem::path db_path, std::filesystem::path folder,
                                 MessageBoxes& boxes, QObject* parent,
                                 std::chrono::milliseconds interval,
                                 std::function<LocalTime()> now)
    : QObject(parent),
      db_path_(std::move(db_path)),
      folder_(std::move(folder)),
      boxes_(boxes),
      now_(std::move(now)) {
  start();
  timer_.setInterval(interval);
  connect(&timer_, &QTimer::timeout, this, &AutomaticBackup::start);
  timer_.start();
}

AutomaticBackup::~AutomaticBackup() {
  timer_.stop();
  worker_.wait();
  try {
    make_automatic_backup(db_path_, folder_, now_());
  } catch (const std::exception&) {
    // Nothing to show it in; the next start makes the day's backup.
  }
}

void AutomaticBackup::start() {
  if (running_) return;
  running_ = true;
  worker_.start(
      this,
      [db_path = db_path_, folder = folder_, now = now_()] {
        const auto backup = make_automatic_backup(db_path, folder, now);
        return backup ? qpath(*backup) : QString();
      },
      [this](const QString& made, const std::exception_ptr& failure) {
        running_ = false;
        report(made, failure ? backup_failure_reason(failure) : QString());
      });
}

void AutomaticBackup::report(const QString& made, const QString& failure) {
  if (!failure.isEmpty() && !failure_shown_) {
    failure_shown_ = true;
    boxes_.warning(QStringLiteral("Резервната копија не е направена"),
                   failure + QStringLiteral("\n\nПрограмата работи понатаму; ќе се обиде "
                                            "повторно подоцна."));
  }
  emit finished(made);
}

}  // namespace fakturi
