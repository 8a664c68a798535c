// What the user is told when the program cannot work with its database at
// start-up, and the check made before the window opens.
#pragma once

#include <QString>

#include <exception>
#include <filesystem>

namespace fakturi {

class MessageBoxes;

// Checks, before the window opens, that this user can write the program
// folder and the database file in it when it exists, by really trying; the
// file's content is left untouched. When either cannot be written, shows the
// start-up error naming the folder and asking that the program be placed in
// a folder where the user can write, and returns false.
bool check_program_folder(MessageBoxes& boxes, const std::filesystem::path& app_dir,
                          const std::filesystem::path& db_path);

// The text of the start-up error: names the database file and the system's
// reason; when the file does not exist and the program folder cannot be
// written, says so and that the program must be placed in a folder where
// the user can write.
QString startup_error_text(const std::filesystem::path& app_dir,
                           const std::filesystem::path& db_path, const std::exception& error);

// Shows that text in a modal error box.
void show_startup_error(MessageBoxes& boxes, const std::filesystem::path& app_dir,
                        const std::filesystem::path& db_path, const std::exception& error);

}  // namespace fakturi
