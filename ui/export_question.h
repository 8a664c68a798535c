// The question before a report is exported to a file: which file, with a
// suggested name in the program folder; never the database; and whether a
// file already there may be replaced.
#pragma once

#include "ui/tab_context.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fakturi {

// Asks for the file, suggesting `name` (with its extension) in the program
// folder, and gives it with `extension`. None when the user cancels, when the
// file is the program's database (refused in "Неуспешен извоз" without a
// question first: replacing it would lose every invoice), or when the user
// keeps a file of that name ("Датотеката постои").
std::optional<std::filesystem::path> ask_export_file(const TabContext& context,
                                                     const QString& title, const QString& filter,
                                                     const std::string& name,
                                                     std::string_view extension);

// The same for a table exported to a workbook (`xlsx`) or to a CSV file, in
// the boxes "Извоз во Excel" and "Извоз во CSV"; `name` has no extension yet.
std::optional<std::filesystem::path> ask_table_export_file(const TabContext& context, bool xlsx,
                                                           std::string_view name);

// The extension of such a table: ".xlsx" or ".csv".
const char* table_extension(bool xlsx);

}  // namespace fakturi
