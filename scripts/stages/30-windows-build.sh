#!/usr/bin/env bash
# Compiles the Windows-only sources with MinGW-w64, warnings as errors, and
# links them with a small program that calls each of their functions, so that
# code that cannot run here at least builds and finds its libraries.
set -euo pipefail
cd "$(dirname "$0")/../.."

compiler=x86_64-w64-mingw32-g++
sources=(platform/app_dir_windows.cpp platform/desktop_windows.cpp platform/keyboard_windows.cpp
  platform/fonts.cpp)
flags=(-std=c++20 -Wall -Wextra -Wpedantic -Werror -I.)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cat >"$out/calls.cpp" <<'CPP'
#include "platform/app_dir.h"
#include "platform/desktop.h"
#include "platform/fonts.h"
#include "platform/keyboard.h"

int main() {
  const auto desktop = fakturi::make_system_desktop();
  const auto keyboard = fakturi::make_system_keyboard();
  const auto folder = fakturi::executable_dir();
  try {
    const auto fonts = fakturi::find_arial_fonts();
    return fonts.regular.empty() ? 1 : 0;
  } catch (const fakturi::FontNotFound&) {
    return keyboard->is_windows() && desktop && !folder.empty() ? 0 : 1;
  }
}
CPP

objects=()
pids=()
for source in "${sources[@]}" "$out/calls.cpp"; do
  object=$out/$(basename "$source" .cpp).o
  "$compiler" "${flags[@]}" -c "$source" -o "$object" &
  pids+=($!)
  objects+=("$object")
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
[[ $status -eq 0 ]] || { echo "30-windows-build: compiling failed" >&2; exit 1; }

"$compiler" -static -o "$out/calls.exe" "${objects[@]}" -lshell32 -luser32
echo "30-windows-build: ${#sources[@]} Windows sources compile and link"
