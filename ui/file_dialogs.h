// Choosing a file to save to or to open, behind an interface so that tests
// can answer the dialogs.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>

class QWidget;

namespace fakturi {

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The file the user chose to write, starting from `suggested` (a folder and
  // a file name); none when the dialog was cancelled. Asks nothing about an
  // existing file: the caller does.
  virtual std::optional<std::filesystem::path> save_file(const QString& title,
                                                         const std::filesystem::path& suggested,
                                                         const QString& filter) = 0;
  // The existing file the user chose to read, starting in `folder`; none when cancelled.
  virtual std::optional<std::filesystem::path> open_file(const QString& title,
                                                         const std::filesystem::path& folder,
                                                         const QString& filter) = 0;
  // The existing folder the user chose, starting in `folder`; none when cancelled.
  virtual std::optional<std::filesystem::path> choose_folder(
      const QString& title, const std::filesystem::path& folder) = 0;
};

// Qt's file dialogs over `parent`: the system's own where there is one (on
// Windows, in the language of the system), otherwise Qt's, with its labels
// and buttons in Macedonian.
class QtFileDialogs : public FileDialogs {
 public:
  explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void set_parent(QWidget* parent) { parent_ = parent; }
  std::optional<std::filesystem::path> save_file(const QString& title,
                                                 const std::filesystem::path& suggested,
                                                 const QString& filter) override;
  std::optional<std::filesystem::path> open_file(const QString& title,
                                                 const std::filesystem::path& folder,
                                                 const QString& filter) override;
  std::optional<std::filesystem::path> choose_folder(const QString& title,
                                                     const std::filesystem::path& folder) override;

 private:
  QWidget* parent_;
};

}  // namespace fakturi
