// The shell's open verb against the real shell32, with Cyrillic names: what
// the user reads when no program opens the file.
#include "platform/desktop.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

// The system's own description of `code`, as UTF-8 without the line break.
std::string system_text(DWORD code) {
  wchar_t text[512] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, text, 512, nullptr);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n')) --length;
  std::string utf8(static_cast<std::size_t>(length) * 3, '\0');
  utf8.resize(static_cast<std::size_t>(
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(),
                          static_cast<int>(utf8.size()), nullptr, nullptr)));
  return utf8;
}

// Regression: a file of a type no program opens was told as "Unknown error
// code", read from a last error that ShellExecuteW had not set.
TEST(ShellDesktop, AFailureSaysWhyInTheSystemsWords) {
  testing::TempDir dir;
  const fs::path unknown_type = dir / L"Фактура 1.фактура-без-програма";
  std::ofstream(unknown_type) << "x";
  const struct {
    const char* name;
    fs::path file;
    DWORD error;
  } cases[] = {
      {"no program for the type", unknown_type, ERROR_NO_ASSOCIATION},
      {"missing file", dir / L"Нема фактура.фактура-без-програма", ERROR_FILE_NOT_FOUND},
  };
  const auto desktop = make_system_desktop();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(system_text(c.error).empty());
    try {
      desktop->open(c.file);
      ADD_FAILURE() << "no failure";
    } catch (const OpenError& e) {
      EXPECT_EQ(e.what(), system_text(c.error));
    }
  }
}

}  // namespace
}  // namespace fakturi
