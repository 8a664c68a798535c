#include "ui/automatic_backup.h"

#include "ui/message_boxes.h"
#include "ui/qt_text.h"

#include <QDateTime>
#include <QMetaObject>

#include <exception>
#include <optional>
#include <utility>

namespace fakturi {

LocalTime local_now() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  using namespace std::chrono;
  return local_days(year(date.year()) / date.month() / date.day()) + hours(time.hour()) +
         minutes(time.minute()) + seconds(time.second());
}

AutomaticBackup::AutomaticBackup(std::filesystem::path db_path, std::filesystem::path folder,
                                 MessageBoxes& boxes, QObject* parent)
    : QObject(parent), boxes_(boxes) {
  const LocalTime now = local_now();
  worker_ = std::thread([this, db_path = std::move(db_path), folder = std::move(folder), now] {
    QString made;
    QString failure;
    try {
      if (const auto backup = make_automatic_backup(db_path, folder, now)) made = qpath(*backup);
    } catch (const std::exception& e) {
      failure = qstr(e.what());
    } catch (...) {
      failure = QStringLiteral("Настана непозната грешка.");
    }
    // Runs on the window's thread; dropped when this object is gone by then.
    QMetaObject::invokeMethod(
        this, [this, made, failure] { report(made, failure); }, Qt::QueuedConnection);
  });
}

AutomaticBackup::~AutomaticBackup() {
  if (worker_.joinable()) worker_.join();
}

void AutomaticBackup::report(const QString& made, const QString& failure) {
  if (!failure.isEmpty()) {
    boxes_.warning(QStringLiteral("Резервната копија не е направена"),
                   failure + QStringLiteral("\n\nПрограмата работи понатаму; ќе се обиде "
                                            "повторно при следното стартување."));
  }
  emit finished(made);
}

}  // namespace fakturi
