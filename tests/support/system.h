// What the tests do to their own process, one implementation per system
// (system_posix.cpp, system_windows.cpp), so that the tests of the store and
// the document build and run on both.
#pragma once

#include <cstdint>
#include <filesystem>

namespace fakturi::testing {

// Sets the environment variable `name` to `value` for this process.
void set_environment(const char* name, const std::filesystem::path& value);
// Removes the environment variable `name` from this process.
void unset_environment(const char* name);

// Creates a new, empty folder with a name of its own starting with `prefix`
// in the system's temporary folder and returns its path.
// Throws std::system_error when none can be created.
std::filesystem::path make_unique_temp_folder(const char* prefix);

// While it lives, files this process writes stop growing at `bytes`: a
// write beyond fails as on a full disk (errc::file_too_large). Where the
// system has no such limit, active() is false and nothing changes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uintmax_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool active() const { return active_; }

 private:
  bool active_ = false;
  std::uintmax_t previous_ = 0;
  void (*previous_handler_)(int) = nullptr;
};

}  // namespace fakturi::testing
