// What the window uses from outside; the program passes the real ones, tests
// and tools pass fakes.
#pragma once

#include <filesystem>

namespace fakturi {

class Desktop;
class FileDialogs;
class KeyboardLayouts;
class MessageBoxes;

// The pointers are not owned and must outlive the window.
struct Services {
  std::filesystem::path app_dir;  // the program folder; PDFs go below it
  std::filesystem::path db_path;  // the database file
  MessageBoxes* boxes = nullptr;
  Desktop* desktop = nullptr;
  KeyboardLayouts* keyboard = nullptr;
  FileDialogs* dialogs = nullptr;  // the files of backups and restores
};

}  // namespace fakturi
