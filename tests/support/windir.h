// A Windows-like font folder for tests: Liberation Sans, metric-compatible
// with Arial, under the names the program looks for.
#pragma once

#include <filesystem>

namespace fakturi::testing {

// Points WINDIR at a folder below `parent` holding Liberation Sans as
// Fonts/arial.ttf and Fonts/arialbd.ttf; returns that folder.
std::filesystem::path make_windir(const std::filesystem::path& parent);

}  // namespace fakturi::testing
