// The modification times of files and folders, to the full precision the
// system keeps (std::filesystem on MinGW keeps whole seconds only, so two
// changes within a second would look like one). One implementation per
// system: file_time_posix.cpp, file_time_windows.cpp.
#pragma once

#include <filesystem>
#include <system_error>

namespace fakturi {

// The time `path` (a file or a folder) was last modified; on failure sets
// `error` and returns file_time_type::min().
std::filesystem::file_time_type modification_time(const std::filesystem::path& path,
                                                  std::error_code& error) noexcept;

// Gives `path` (a file or a folder) the modification time `time`; on failure
// sets `error`.
void set_modification_time(const std::filesystem::path& path, std::filesystem::file_time_type time,
                           std::error_code& error) noexcept;

}  // namespace fakturi
