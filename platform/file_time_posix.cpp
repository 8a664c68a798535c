/*
 * Both functions pass straight to std::filesystem::last_write_time, in the overloads that report
 * failure through `error` rather than throw, which noexcept would turn into termination.
 */
#include "platform/file_time.h"

namespace fakturi {

std::filesystem::file_time_type modification_time(const std::filesystem::path& path,
                                                  std::error_code& error) noexcept {
  return std::filesystem::last_write_time(path, error);
}

void set_modification_time(const std::filesystem::path& path, std::filesystem::file_time_type time,
                           std::error_code& error) noexcept {
  std::filesystem::last_write_time(path, time, error);
}

}  // namespace fakturi
