// The desktop's open action: hands a file to the default application for its type.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace fakturi {

// The desktop could not open the file; what() is the system's description.
class OpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens `file` in the default application and returns without waiting for it.
  // Throws OpenError when no application can be started for it.
  virtual void open(const std::filesystem::path& file) = 0;
};

// GIO's default-application launch on Linux, the shell's open verb on Windows.
std::unique_ptr<Desktop> make_system_desktop();

}  // namespace fakturi
