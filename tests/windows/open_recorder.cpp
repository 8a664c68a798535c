// Stands in for the PDF viewer under Wine: the test registers it as the
// program that opens .pdf files, and it appends the path the shell handed it
// (UTF-8, one line) to the file named by FAKTURI_OPENED, so the test sees
// which file ShellExecuteW opened, Cyrillic letters and all.
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include <windows.h>

namespace {

std::string utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  if (length > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  const wchar_t* log = _wgetenv(L"FAKTURI_OPENED");
  if (log == nullptr || argc != 2) return 2;
  FILE* out = _wfopen(log, L"ab");
  if (out == nullptr) return 1;
  const std::string line = utf8(argv[1]) + "\n";
  const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
