// Fonts for tests: Liberation Sans, metric-compatible with Arial, as files to
// hand over directly or as a Windows-like font folder under the names the
// program looks for.
#pragma once

#include "platform/fonts.h"

#include <filesystem>

namespace fakturi::testing {

// Liberation Sans regular and bold: Debian's files on Linux; on Windows the
// Windows folder's Arial pair (system_posix.cpp, system_windows.cpp).
FontFiles liberation_fonts();

// Points WINDIR at a folder below `parent` holding Liberation Sans as
// Fonts/arial.ttf and Fonts/arialbd.ttf; returns that folder.
std::filesystem::path make_windir(const std::filesystem::path& parent);

}  // namespace fakturi::testing
