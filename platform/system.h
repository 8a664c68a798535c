// The calls into the operating system that the store, the document and the
// window make: files, folders and the local date. One implementation per
// system (system_posix.cpp, system_windows.cpp) behind this header.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace fakturi {

// Writes `bytes` to `destination`, replacing a file there: the bytes go to a
// temporary file with a short name of its own in the same folder, which is
// then renamed over `destination`, so on failure an existing file keeps its
// content and no temporary file stays. A short write counts as a failure.
// Throws std::filesystem::filesystem_error naming `destination`.
void write_file_atomically(const std::filesystem::path& destination, std::string_view bytes);

// The whole content of `file`.
// Throws std::filesystem::filesystem_error naming `file`.
std::string read_whole_file(const std::filesystem::path& file);

// True when this user can create and write files in `folder`, found out by
// really creating and removing a small file there (permission bits, ACLs and
// read-only mounts all answer truthfully). False when `folder` is missing.
bool folder_is_writable(const std::filesystem::path& folder);

// True when this user can open the existing `file` for writing; the file is
// opened without truncation and closed again, its content untouched. False
// when it is missing or a folder. On POSIX systems closing it drops every
// lock this process holds on the file, so call it before the file is in use.
bool file_is_writable(const std::filesystem::path& file);

// Today's date in the local time zone.
struct LocalDate {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
};
// Throws std::system_error when the system cannot tell the local time.
LocalDate local_today();

}  // namespace fakturi
