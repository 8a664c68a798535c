#!/usr/bin/env bash
# Runs a Windows program under Wine, in the Windows build's own Wine prefix
# (build/windows/wine, made by test.sh), with the cross-built libraries and
# the MinGW runtime on its DLL search path. ctest's emulator for the tests.
#
#   wine-run.sh <program.exe> [arguments...]
set -euo pipefail
source "$(dirname "$0")/common.sh"

# A Unix path as Wine's Z: drive names it.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko download prompts, no menu entries on the Linux desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
runtime=$(dirname "$("$host-g++-posix" -print-file-name=libstdc++-6.dll)")
WINEPATH="$(windows_path "$deps_prefix/bin");$(windows_path "$runtime");$(windows_path "/usr/$host/lib")"
export WINEPATH
exec wine "$@"
