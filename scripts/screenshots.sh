#!/usr/bin/env bash
# Makes the pictures in docs/screenshots again: the three tabs of the window
# with a sample company and invoices that fakturi_screenshots types into a
# fresh program folder, shown on Xvfb and grabbed from it, and the first page
# of one invoice's PDF, of a credit note's and of a buyer's statement of open
# items rendered with pdftoppm. Builds in build/screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

FAKTURI_DEPS=screenshots bash scripts/install-deps.sh
build=build/screenshots
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFAKTURI_BUILD_TESTS=OFF -DFAKTURI_BUILD_BENCH=OFF >/dev/null
# FAKTURI_JOBS limits the build's jobs on a shared machine.
cmake --build "$build" --target fakturi_screenshots ${FAKTURI_JOBS:+--parallel "$FAKTURI_JOBS"}

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
[[ -s $work/display ]] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }

out=docs/screenshots
mkdir -p "$out" "$work/program"
DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb \
  "$build/packaging/fakturi_screenshots" "$work/program" "$out" >"$work/pdfs"
pdftoppm -png -r 100 -f 1 -l 1 -singlefile "$(sed -n 1p "$work/pdfs")" "$out/invoice-page"
pdftoppm -png -r 100 -f 1 -l 1 -singlefile "$(sed -n 2p "$work/pdfs")" "$out/credit-note-page"
pdftoppm -png -r 100 -f 1 -l 1 -singlefile "$(sed -n 3p "$work/pdfs")" "$out/statement-page"
ls -l "$out"
