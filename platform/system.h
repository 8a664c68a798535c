// The calls into the operating system that the store, the document and the
// window make: files, folders and the local date. One implementation per
// system (system_posix.cpp, system_windows.cpp) behind this header.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace fakturi {

// What committing a FileBeside does with a file it replaces.
enum class Replaced {
  // Let go of before commit returns.
  released_now,
  // Held open across the rename and let go of by a thread of its own, so
  // that commit does not wait while the file system frees the old file's
  // blocks (ext4 mounted with `discard` waits for the disk then). Only for
  // files this process never locks: on POSIX systems closing any handle of a
  // file drops every lock the process holds on it.
  released_later,
};

// A file written beside its destination and renamed over it once whole, so
// that the destination is either its old self or the whole new file: the one
// way the program replaces a file.
class FileBeside {
 public:
  // Creates a new, empty file in the folder of `destination`, named by
  // `pattern`: "{name}" stands for the destination's file name, "{random}"
  // for 16 random hexadecimal digits (a name taken is tried again), so that
  // whoever cleans up can tell the files by their names.
  // Throws std::filesystem::filesystem_error naming `destination` when the
  // folder is missing or cannot be written.
  FileBeside(std::filesystem::path destination, std::string_view pattern);
  // Removes the file unless it was committed.
  ~FileBeside();
  FileBeside(const FileBeside&) = delete;
  FileBeside& operator=(const FileBeside&) = delete;

  // Where to write.
  const std::filesystem::path& path() const { return path_; }

  // Writes all of `bytes` into the file, replacing what it held; a short
  // write counts as a failure. Throws std::filesystem::filesystem_error
  // naming the destination.
  void write(std::string_view bytes);

  // Renames the file over the destination, replacing a file there, which is
  // let go of as `replaced` says.
  // Throws std::filesystem::filesystem_error naming the destination.
  void commit(Replaced replaced = Replaced::released_now);

 private:
  std::filesystem::path destination_;
  std::filesystem::path path_;
  bool committed_ = false;
};

// Writes `bytes` to `destination` through a FileBeside, so on failure an
// existing file keeps its content and no temporary file stays; a file
// replaced is let go of as `replaced` says.
// Throws std::filesystem::filesystem_error naming `destination`.
void write_file_atomically(const std::filesystem::path& destination, std::string_view bytes,
                           Replaced replaced = Replaced::released_now);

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

// The date and the time of day now in the local time zone, to the second.
struct LocalClock {
  int year = 0;
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 59, or 60 in a leap second
};
// Throws std::system_error when the system cannot tell the local time.
LocalClock local_clock();

}  // namespace fakturi
