// A file written beside its destination first and renamed over it at the
// end, so that the destination is either its old self or the whole new file.
#pragma once

#include <filesystem>

namespace fakturi {

class TemporaryBeside {
 public:
  // Creates an empty file with a short name of its own in the folder of
  // `destination`. Throws std::filesystem::filesystem_error naming
  // `destination` when the folder is missing or cannot be written.
  explicit TemporaryBeside(const std::filesystem::path& destination);
  // Removes the file unless it was committed.
  ~TemporaryBeside();
  TemporaryBeside(const TemporaryBeside&) = delete;
  TemporaryBeside& operator=(const TemporaryBeside&) = delete;

  // Where to write.
  const std::filesystem::path& path() const { return path_; }

  // Renames the file over the destination, replacing a file there.
  // Throws std::filesystem::filesystem_error naming the destination.
  void commit();

 private:
  std::filesystem::path destination_;
  std::filesystem::path path_;
  bool committed_ = false;
};

}  // namespace fakturi
