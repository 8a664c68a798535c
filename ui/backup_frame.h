// The frame "Резервни копии" of the company tab: a backup to a file of the
// user's choice, a restore from one, and the folder of automatic backups.
#pragma once

#include "ui/handler_guard.h"

#include <QGroupBox>

#include <QStringList>

#include <filesystem>
#include <functional>

namespace fakturi {

class Desktop;
class FileDialogs;
class MessageBoxes;

// What the frame works on; the pointers are not owned and must outlive it.
struct BackupServices {
  std::filesystem::path db_path;        // the live database
  std::filesystem::path backup_folder;  // the automatic backups, "Резервни копии"
  MessageBoxes* boxes = nullptr;
  FileDialogs* dialogs = nullptr;
  Desktop* desktop = nullptr;
  // What a restore would discard that is not stored, one sentence each, such
  // as a typed invoice; empty or unset when nothing would be lost.
  std::function<QStringList()> unsaved_work;
  // For a book on a server: writes one snapshot of it to the file given, as
  // an ordinary file book. Backups then go through it, and the restore, which
  // replaces a file's content, is not offered.
  std::function<void(const std::filesystem::path&)> copy_server_book = {};
};

class BackupFrame : public QGroupBox {
  Q_OBJECT

 public:
  explicit BackupFrame(BackupServices services, QWidget* parent = nullptr);

  // "Направи резервна копија…": asks for a file (the date in the suggested
  // name), asks before replacing one, copies the database there.
  void back_up();
  // "Врати од резервна копија…": asks for a file, shows what it holds and
  // what unsaved work the restore would discard, and asks Да / Не; on Да backs the current database
  // up into the folder of automatic backups, then restores, then emits restored().
  void restore();
  // "Отвори ја папката": opens the folder of automatic backups, making it first.
  void open_folder();

 signals:
  // The database now holds the content of a backup; everything shown from it
  // must be read again.
  void restored();

 private:
  MessageBoxes& boxes() const { return *services_.boxes; }

  BackupServices services_;
  HandlerGuard guard_;
};

}  // namespace fakturi
