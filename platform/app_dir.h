// The folder of the running program, where its database and PDFs live.
#pragma once

#include <filesystem>

namespace fakturi {

// The absolute folder of the running executable with symbolic links resolved:
// from /proc/self/exe on Linux, from the module file name on Windows (as
// given, should resolving its links fail).
// Throws std::filesystem::filesystem_error when the system cannot tell.
std::filesystem::path executable_dir();

}  // namespace fakturi
