// The message shown when the program cannot open its database at start-up.
#pragma once

#include <QString>

#include <exception>
#include <filesystem>

namespace fakturi {

class MessageBoxes;

// The text of the start-up error: names the database file and the system's
// reason; when the program folder cannot be written, says so and that the
// program must be placed in a folder where the user can write.
QString startup_error_text(const std::filesystem::path& app_dir,
                           const std::filesystem::path& db_path, const std::exception& error);

// Shows that text in a modal error box.
void show_startup_error(MessageBoxes& boxes, const std::filesystem::path& app_dir,
                        const std::filesystem::path& db_path, const std::exception& error);

}  // namespace fakturi
