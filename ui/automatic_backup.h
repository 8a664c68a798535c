// The automatic backups: one at start-up, made off the window's thread so
// that the window opens as quickly as without it, one while the program runs
// whenever a new day has begun, and one at close.
#pragma once

#include "core/backup.h"
#include "core/dates.h"
#include "ui/background.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>

namespace fakturi {

class MessageBoxes;

// Starts make_automatic_backup of `db_path` into `folder` off the window's
// thread, and again every `interval` while the program runs (the backups'
// rule makes one per calendar day at most), each at the time `now` gives.
// When one fails, the failure is shown once, in a warning box through
// `boxes` on the window's thread, and the program goes on. The destructor
// waits for a backup still being written, then makes the one of the close,
// whose failure is not shown: the window is gone by then, and the next start
// tries again.
class AutomaticBackup : public QObject {
  Q_OBJECT

 public:
  AutomaticBackup(std::filesystem::path db_path, std::filesystem::path folder, MessageBoxes& boxes,
                  QObject* parent = nullptr,
                  std::chrono::milliseconds interval = std::chrono::minutes(10),
                  std::function<LocalTime()> now = local_now);
  ~AutomaticBackup() override;
  AutomaticBackup(const AutomaticBackup&) = delete;
  AutomaticBackup& operator=(const AutomaticBackup&) = delete;

 signals:
  // A backup ended and its failure, if any, was shown: `made` is the new
  // backup, empty when none was due or the backup failed.
  void finished(const QString& made);

 private:
  // Starts a backup off the window's thread unless one is being written.
  void start();
  void report(const QString& made, const QString& failure);

  std::filesystem::path db_path_;
  std::filesystem::path folder_;
  MessageBoxes& boxes_;
  std::function<LocalTime()> now_;
  QTimer timer_;
  bool running_ = false;
  bool failure_shown_ = false;
  BackgroundWork worker_;  // last: it waits for the backup
};

}  // namespace fakturi
