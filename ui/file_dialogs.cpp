#include "ui/file_dialogs.h"

#include "ui/qt_text.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QTranslator>

#include <cstring>

namespace fakturi {
namespace {

struct DialogText {
  const char* context;
  const char* english;
  const char* macedonian;
};

// The texts of Qt's own file dialog that the labels set below do not cover:
// its column headings, tool tips, menus and questions. Qt has no Macedonian
// translation of its own.
constexpr DialogText DIALOG_TEXTS[] = {
    {"QFileSystemModel", "Name", "Име"},
    {"QFileSystemModel", "Size", "Големина"},
    {"QFileSystemModel", "Type", "Вид"},
    {"QFileSystemModel", "Kind", "Вид"},
    {"QFileSystemModel", "Date Modified", "Изменета"},
    {"QFileSystemModel", "Computer", "Компјутер"},
    {"QFileSystemModel", "My Computer", "Мој компјутер"},
    {"QFileDialog", "Back", "Назад"},
    {"QFileDialog", "Forward", "Напред"},
    {"QFileDialog", "Parent Directory", "Горна папка"},
    {"QFileDialog", "Create New Folder", "Нова папка"},
    {"QFileDialog", "List View", "Список"},
    {"QFileDialog", "Detail View", "Детали"},
    {"QFileDialog", "Sidebar", "Места"},
    {"QFileDialog", "New Folder", "Нова папка"},
    {"QFileDialog", "&New Folder", "&Нова папка"},
    {"QFileDialog", "&Rename", "&Преименувај"},
    {"QFileDialog", "&Delete", "&Избриши"},
    {"QFileDialog", "Show &hidden files", "Прикажи ги &скриените датотеки"},
    {"QFileDialog", "Delete", "Бришење"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "Навистина да се избрише „%1“?"},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
     "„%1“ е заштитена од запишување.\nСепак да се избрише?"},
    {"QFileDialog", "Could not delete directory.", "Папката не може да се избрише."},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
     "%1\nДатотеката не е најдена.\nПроверете го името на датотеката."},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     "%1\nПапката не е најдена.\nПроверете го името на папката."},
    {"QFileDialog", "Recent Places", "Скорешни места"},
    {"QFileDialog", "Directory:", "Папка:"},
    {"QFileDialog", "&Choose", "&Избери"},
    {"QFileDialog", "All Files (*)", "Сите датотеки (*)"},
    {"QFileDialog", "File", "Датотека"},
    {"QFileDialog", "File Folder", "Папка"},
    {"QFileDialog", "Folder", "Папка"},
    {"QFileDialog", "Directory", "Папка"},
    {"QFileDialog", "Shortcut", "Кратенка"},
    {"QFileDialog", "Alias", "Кратенка"},
    {"QFileDialog", "Unknown", "Непознато"},
    {"QFileDialog", "Drive", "Диск"},
    {"QPlatformTheme", "&Yes", "&Да"},
    {"QPlatformTheme", "&No", "&Не"},
    {"QPlatformTheme", "OK", "Во ред"},
    {"QPlatformTheme", "Cancel", "Откажи"},
};

class DialogTexts : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* = nullptr,
                    int = -1) const override {
    for (const DialogText& text : DIALOG_TEXTS) {
      if (std::strcmp(context, text.context) == 0 && std::strcmp(source, text.english) == 0) {
        return QString::fromUtf8(text.macedonian);
      }
    }
    return {};
  }
};

// The Macedonian texts, for as long as a dialog is made and shown.
class InstalledTexts {
 public:
  InstalledTexts() { QCoreApplication::installTranslator(&texts_); }
  ~InstalledTexts() { QCoreApplication::removeTranslator(&texts_); }
  InstalledTexts(const InstalledTexts&) = delete;
  InstalledTexts& operator=(const InstalledTexts&) = delete;

 private:
  DialogTexts texts_;
};

std::optional<std::filesystem::path> run(QFileDialog& dialog, const QString& accept) {
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Име на датотеката:"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Вид:"));
  dialog.setLabelText(QFileDialog::Accept, accept);
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Откажи"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return utf8_path(utf8(dialog.selectedFiles().front()));
}

}  // namespace

std::optional<std::filesystem::path> QtFileDialogs::save_file(
    const QString& title, const std::filesystem::path& suggested, const QString& filter) {
  const InstalledTexts texts;
  QFileDialog dialog(parent_, title, qpath(suggested), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Qt's own question about an existing file is in English; the caller asks instead.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  return run(dialog, QStringLiteral("Зачувај"));
}

std::optional<std::filesystem::path> QtFileDialogs::open_file(const QString& title,
                                                              const std::filesystem::path& folder,
                                                              const QString& filter) {
  QFileDialog dialog(parent_, title, qpath(folder), filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return run(dialog, QStringLiteral("Отвори"));
}

std::optional<std::filesystem::path> QtFileDialogs::choose_folder(
    const QString& title, const std::filesystem::path& folder) {
  const InstalledTexts texts;
  QFileDialog dialog(parent_, title, qpath(folder));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  return run(dialog, QStringLiteral("Избери"));
}

}  // namespace fakturi
