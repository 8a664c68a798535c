#!/usr/bin/env bash
# Builds the sources for Windows with MinGW-w64, warnings as errors:
#  - platform/ in full (its Windows files), linked;
#  - core/, document/ and workflows/: every source is compiled; those that need no library
#    without a MinGW build are linked too. The rest (the store over SQLiteCpp,
#    the PDF over HarfBuzz, FreeType, libdeflate and libpng, the workbook over
#    libxlsxwriter) is compiled only, against Debian's
#    headers of those libraries, gathered in a temporary include folder.
# The linked objects make a small program that calls them; where Wine is
# installed it runs once, so that the Windows file calls really write a
# Cyrillic folder, and fails the stage when any of its checks fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The POSIX thread model, as the Windows build uses: std::thread needs it.
compiler=x86_64-w64-mingw32-g++-posix
jobs=${FAKTURI_JOBS:-$(nproc)}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Debian's headers of the libraries MinGW has no build of. They are the
# libraries' own headers, independent of the system, and behind -isystem.
include=$out/include
mkdir -p "$include"
for header in boost SQLiteCpp sqlite3.h sqlite3ext.h harfbuzz freetype2 fontconfig libdeflate.h \
  png.h pngconf.h pnglibconf.h xlsxwriter.h xlsxwriter postgresql qrencode.h; do
  ln -s "/usr/include/$header" "$include/$header"
done
# The program's version, as CMake hands it to the document's sources.
version=$(sed -n 's/^project(fakturi VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
flags=(-std=c++20 -Wall -Wextra -Wpedantic -Werror -I. -isystem "$include"
  -isystem "$include/freetype2" -isystem "$include/postgresql" "-DFAKTURI_VERSION=\"$version\"")

# The other systems' files of platform/ are the only sources left out.
platform=()
for source in platform/*.cpp; do
  case $source in
    *_posix.cpp | *_linux.cpp | *_gio.cpp | *_xdg.cpp | *_other.cpp) ;;
    *) platform+=("$source") ;;
  esac
done
linked=("${platform[@]}" core/amounts.cpp core/items.cpp core/dates.cpp core/document_kinds.cpp
  document/export.cpp)
everything=("${platform[@]}" core/*.cpp document/*.cpp workflows/*.cpp "$out/calls.cpp")

cat >"$out/calls.cpp" <<'CPP'
#include "core/amounts.h"
#include "core/dates.h"
#include "core/items.h"
#include "core/paths.h"
#include "document/export.h"
#include "platform/app_dir.h"
#include "platform/desktop.h"
#include "platform/fonts.h"
#include "platform/keyboard.h"
#include "platform/numeric_locale.h"
#include "platform/password_keeper.h"
#include "platform/system.h"

#include <clocale>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using namespace fakturi;

int failures = 0;

void check(bool ok, const char* what) {
  if (ok) return;
  std::printf("30-windows-build: failed on Windows: %s\n", what);
  ++failures;
}

int main() {
  const fs::path folder = fs::temp_directory_path() / utf8_path("Фактури за проба");
  fs::remove_all(folder);
  fs::create_directories(folder);
  InvoiceRow invoice;
  invoice.number = "001/2026";
  const fs::path file = folder / utf8_path(invoice_file_name(invoice));
  const std::string bytes("%PDF-1.5\r\n\0\x1a", 12);
  write_file_atomically(file, "earlier");
  write_file_atomically(file, bytes);
  check(read_whole_file(file) == bytes, "a file replaced in a Cyrillic folder reads back whole");
  check(std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1,
        "no temporary file is left beside it");
  try {
    write_file_atomically(folder / "нема" / "x.pdf", "x");
    check(false, "a write into a missing folder fails");
  } catch (const fs::filesystem_error& e) {
    check(e.path1() == folder / "нема" / "x.pdf", "a failed write names its destination");
  }
  check(folder_is_writable(folder), "the folder is writable");
  check(!folder_is_writable(folder / "нема"), "a missing folder is not writable");
  check(file_is_writable(file), "the file is writable");
  check(!file_is_writable(folder) && !file_is_writable(folder / "нема.db"),
        "a folder and a missing file are not writable files");
  check(read_whole_file(file) == bytes, "the writability checks leave the file as it was");
  check(std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1,
        "the writability checks leave no file");
  fs::remove_all(folder);

  const std::string today = today_storage();
  const int year = current_year();
  check(year >= 2025 && today.size() == 10 && today.starts_with(std::to_string(year) + "-"),
        "today is a storage date of this year");
  check(date_to_storage(today_display()) == today, "today's display date reads back");
  check(make_item("Хартија", "пар.", "3", "0,335", "18").total.to_string() == "1.19",
        "the item rule");
  check(!executable_dir().empty(), "the program folder is known");
  check(make_system_keyboard()->is_windows(), "the keyboard is Windows's");
  check(make_system_desktop() != nullptr, "the desktop opens files");
  {
    const auto keeper = make_system_password_keeper();
    const std::string sealed = keeper->keep("ana@server:5432/fakturi", "тајна лозинка");
    check(sealed.find("тајна") == std::string::npos, "a kept password is sealed");
    check(keeper->find("ana@server:5432/fakturi", sealed) == std::optional<std::string>("тајна лозинка"),
          "a sealed password opens for its account");
    check(!keeper->find("bob@server:5432/fakturi", sealed).has_value(),
          "a sealed password opens for no other account");
  }
  try {
    check(!find_arial_fonts().regular.empty(), "the Arial files are named");
  } catch (const FontNotFound&) {
    // A Windows without Arial, as Wine is.
  }
  // Under a locale whose decimal mark is a comma, where the system has one.
  if (std::setlocale(LC_NUMERIC, "Macedonian_North Macedonia.1251") != nullptr) {
    char text[16];
    {
      const ClassicNumbers classic;
      std::snprintf(text, sizeof text, "%.1f", 1.5);
      check(std::string(text) == "1.5", "numbers are written with a point while asked for");
    }
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    check(std::string(text) == "1,5", "the thread's locale is back afterwards");
    std::setlocale(LC_NUMERIC, "C");
  }
  if (failures == 0) std::printf("ok\n");
  return failures;
}
CPP

object_of() {
  local name=${1#"$out/"}
  echo "$out/${name//\//_}.o"
}
export compiler out
export -f object_of
# shellcheck disable=SC2016 # the inner shell expands its own arguments
printf '%s\n' "${everything[@]}" |
  xargs -P "$jobs" -I{} bash -c 'source=$1; shift; "$compiler" "$@" -c "$source" -o "$(object_of "$source")"' \
    _ {} "${flags[@]}" ||
  {
    echo "30-windows-build: compiling failed" >&2
    exit 1
  }

objects=()
for source in "${linked[@]}" "$out/calls.cpp"; do objects+=("$(object_of "$source")"); done
"$compiler" -static -o "$out/calls.exe" "${objects[@]}" -lshell32 -luser32 -lcrypt32

compiled=$((${#everything[@]} - 1))
if command -v wine >/dev/null; then
  # A prefix of its own, kept in the build folder: making one takes seconds.
  # Without Mono and Gecko, whose installers would otherwise be offered.
  prefix=$PWD/build/wine-prefix
  mkdir -p "$prefix"
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if ! timeout 120 wine "$out/calls.exe" >"$out/run.log" 2>&1 ||
    ! tr -d '\r' <"$out/run.log" | grep -qx ok; then
    cat "$out/run.log" >&2
    echo "30-windows-build: the Windows program's checks failed under Wine" >&2
    exit 1
  fi
  ran="; the linked ones pass their checks under Wine"
else
  ran="; Wine is not installed, so they were not run"
fi
echo "30-windows-build: $compiled sources compile for Windows, ${#linked[@]} link$ran"
