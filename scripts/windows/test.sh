#!/usr/bin/env bash
# make windows-test: checks what make windows built, under Wine on a virtual
# X display, with Cyrillic letters in every path:
#
#  1. the tests of the store, the PDF and the system calls, built for Windows,
#     through ctest (each test program runs under wine-run.sh), and the
#     reports' workbook read back by openpyxl; then the chain's libraries
#     the program is about to use, each called once (tests/windows/libraries);
#  2. fakturi.exe unpacked from the zip: it starts, creates fakturi.db beside
#     itself, saves an invoice typed into its window, writes the PDF and hands
#     it to the shell's open verb, and switches the keyboard to Macedonian in
#     the buyer's field; a picture of the window goes to
#     build/windows/checks/window.png (the README's is a copy of one);
#  3. the installer: the program in %LOCALAPPDATA%\Programs\Tovel фактури and
#     its Start-menu entry, whose target is the Unicode path; the installed
#     program, started through that entry by the shell as a click would,
#     does the same as in 2; while
#     it runs, the installer stops and leaves it whole; a
#     second install over the data (an upgrade) keeps the data byte for byte
#     and the program starts over it; the uninstaller removes the program and
#     leaves the data; installing again keeps the data too;
#  4. the program in a folder the user cannot write, as Program Files is: it
#     says so at start-up and writes nothing there (as the user nobody, in a
#     Wine prefix of its own, when this runs as root);
#  5. the book on a PostgreSQL server of this machine (a throwaway cluster of
#     scripts/server/test-cluster.sh, set up by scripts/server/setup.sh as the
#     README tells an office, its tables made by the Windows program itself):
#     the program, given the server with --database, asks for the password,
#     connects through libpq and OpenSSL, verifying the server's certificate,
#     and saves the invoice there under the person's own login;
#  6. e-Faktura: the program, unpacked from the zip, gets the company's
#     details and turns e-Faktura on in its frame with a throwaway PKCS#12
#     certificate made here by openssl and the address of the stand-in
#     gateway of the tests (tests/efaktura/gateway_standin.py on 127.0.0.1 of
#     this machine, over HTTPS with a certificate of an authority made by the
#     test); it saves an invoice, sends it and asks its status. While Wine's
#     store of trusted roots lacks that authority, the program must refuse
#     the gateway and send nothing; with it there, the gateway must have
#     taken the document, whose signature is checked here again with the
#     certificate's public key, the program must have stored the EUID and
#     the status it was given, and the invoice's PDF, opened again from the
#     list, prints the EUID and the link as a QR code (read by zbarimg).
#
#   test.sh [units] [libraries] [zip] [installer] [readonly] [server] [efaktura]  (no argument: all)
#
# The window is driven from inside by tests/windows/drive_plugin.cpp, loaded
# through Qt's own plugin variables. The Wine prefix (build/windows/wine)
# holds Liberation Sans as C:\windows\Fonts\arial.ttf and arialbd.ttf, Wine's
# Tahoma as the dialog font, and a
# stand-in PDF viewer (open_recorder.exe) that notes what the shell opened.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1400x1000x24" bash "$0" "$@"
fi

out=$root/build/windows
name=fakturi-$(project_version)-windows-x86_64
zip=$out/$name.zip
setup=$out/$name-setup.exe
build=$out/program
[[ -f $zip && -f $setup ]] || { echo "windows-test: run make windows first" >&2; exit 1; }

export WINEPREFIX=$out/wine WINEDEBUG=-all
# Wine takes the Windows locale and its ANSI code page from the Unix locale:
# C.UTF-8 makes it an English Windows (code page 1252, without Cyrillic), on
# which every path of the program must still work.
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
checks=$out/checks
rm -rf "$checks"
mkdir -p "$checks"
failures=0
parts=${*:-units libraries zip installer readonly server efaktura}
for part in $parts; do
  [[ $part =~ ^(units|libraries|zip|installer|readonly|server|efaktura)$ ]] ||
    { echo "windows-test: no part $part" >&2; exit 2; }
done
# The test server of part 5 and the stand-in gateway of part 6, stopped
# however the run ends.
server_state=
standin_pid=
stop_helpers() {
  [[ -z $server_state ]] || bash "$root/scripts/server/test-cluster.sh" stop "$server_state"
  [[ -z $standin_pid ]] || { kill "$standin_pid" 2>/dev/null; wait "$standin_pid" 2>/dev/null || true; }
}
trap stop_helpers EXIT

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
fail() {
  echo "windows-test: FAILED: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "windows-test: ok: $*"; }
# check DESCRIPTION COMMAND...: runs COMMAND, counts a failure when it fails.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
wine_quiet() { wine "$@" >>"$checks/wine.log" 2>&1; }

# --- The Wine prefix ----------------------------------------------------------

if [[ ! -e $WINEPREFIX/system.reg ]]; then
  echo "windows-test: making the Wine prefix"
  wineboot --init >>"$checks/wine.log" 2>&1
  wineserver -w
fi
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
cp /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf "$fonts/arial.ttf"
cp /usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf "$fonts/arialbd.ttf"
# Wine's own Tahoma, which it names as the system's dialog font: without it
# Qt would draw the window in whatever font Wine lists first.
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$fonts/"
# Temporary files of every test program go below a Cyrillic folder.
temp="$checks/Привремени датотеки"
mkdir -p "$temp"
wine_quiet reg add 'HKCU\Environment' /v TEMP /d "$(windows_path "$temp")" /f
wine_quiet reg add 'HKCU\Environment' /v TMP /d "$(windows_path "$temp")" /f
# The shell opens .pdf files with the recorder (in HKLM: Wine's shell reads
# the classes from there only).
recorder=$(windows_path "$build/tests/windows/open_recorder.exe")
wine_quiet reg add 'HKLM\Software\Classes\.pdf' /ve /d fakturi.test.pdf /f
wine_quiet reg add 'HKLM\Software\Classes\fakturi.test.pdf\shell\open\command' /ve \
  /d "\"$recorder\" \"%1\"" /f
# fakturi.exe takes zlib1.dll from its folder, not Wine's built-in one.
wine_quiet reg add 'HKCU\Software\Wine\AppDefaults\fakturi.exe\DllOverrides' /v zlib1 /d native /f
wineserver -w

# --- 1. The tests built for Windows -------------------------------------------

check_units() {
  echo "windows-test: the tests of core, document and platform under Wine"
  if ctest --test-dir "$build" -j "${FAKTURI_JOBS:-6}" --output-on-failure \
    >"$checks/ctest.log" 2>&1; then
    pass "$(grep -E 'tests passed' "$checks/ctest.log")"
  else
    tail -n 40 "$checks/ctest.log" >&2
    fail "ctest under Wine (the whole log: $checks/ctest.log)"
  fi
  # The reports' workbook and CSV written by the Windows build, read back by
  # openpyxl and csv as on Linux (in the C and the Macedonian locale).
  local tool=$checks/ledger_export_tool
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$windows_dir/wine-run.sh" \
    "$build/tests/document/ledger_export_tool.exe" >"$tool"
  chmod +x "$tool"
  check "the Windows exports read back by openpyxl and csv" \
    bash -c '/usr/bin/python3 "$1" "$2" >"$3" 2>&1' _ "$root/tests/document/ledger_export_readback.py" \
    "$tool" "$checks/ledger_readback.log"
}

# --- The libraries of the chain ------------------------------------------------

# HarfBuzz with its subsetter, libdeflate, OpenSSL, libpq, libcurl and
# libqrencode, found through the chain's pkg-config files and CMake packages
# as the program's CMake finds them, linked into tests/windows/libraries and
# called once each under Wine.
check_libraries() {
  echo "windows-test: the chain's libraries, found, linked and called under Wine"
  local build_dir=$out/libraries
  if cmake -G Ninja -S "$root/tests/windows/libraries" -B "$build_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DFAKTURI_WINDOWS_DEPS="$deps_prefix" \
    -DCMAKE_BUILD_TYPE=Release >"$checks/libraries.log" 2>&1 &&
    cmake --build "$build_dir" >>"$checks/libraries.log" 2>&1 &&
    "$windows_dir/wine-run.sh" "$build_dir/chain_libraries.exe" >>"$checks/libraries.log" 2>&1 &&
    tr -d '\r' <"$checks/libraries.log" | grep -qx ok; then
    pass "$(tr -d '\r' <"$checks/libraries.log" | grep '^harfbuzz ')"
  else
    tail -n 30 "$checks/libraries.log" >&2
    fail "the chain's libraries (the whole log: $checks/libraries.log)"
  fi
}

# --- The program, driven ------------------------------------------------------

wait_for_file() {
  for _ in $(seq 50); do
    [[ -s $1 ]] && return
    sleep 0.2
  done
}

# run_program FOLDER LABEL [SCREENSHOT] [INVOICES] [SHORTCUT]: starts
# FOLDER/fakturi.exe (or, given SHORTCUT, a Windows path, the program that
# shortcut names, through the shell, as a click in the Start menu does) in a Wine desktop of
# its own, with no library path but its folder, and lets the driver save one
# invoice; then checks what it left behind, INVOICES (1 unless told) of that
# invoice in the database, the last one saved just now. With server_book set
# (a libpq URI; server_login, server_password and server_query beside it),
# the program opens that book with --database, the driver types the
# password, and the invoice is looked for on the server instead. With
# efaktura_gateway set (efaktura_certificate, efaktura_id, efaktura_edb and
# efaktura_password beside it), the driver turns e-Faktura on first and sends
# the invoice once it is saved.
run_program() {
  local dir=$1 label=$2 shot=${3:-} invoices=${4:-1} shortcut=${5:-}
  local report=$checks/$label.report opened=$checks/$label.opened trace=$checks/$label.wine.log
  local start=("$(windows_path "$dir/fakturi.exe")") book=${server_book:-}
  rm -f "$report" "$opened"
  if [[ -n $shortcut ]]; then
    echo "windows-test: $label: the program of ${shortcut##*\\}, through the shell"
    start=(start.exe /wait "$shortcut")
  elif [[ -n $book ]]; then
    echo "windows-test: $label: fakturi.exe in $dir --database $book"
    start+=(--database "$book")
  else
    echo "windows-test: $label: fakturi.exe in $dir"
  fi
  # Wine hands QT_* variables to Windows programs only when written WINEQT_*.
  # The shell starts the viewer without waiting; it writes into $opened.
  WINEPATH= WINEDEBUG=-all,+keyboard,+loaddll \
    WINEQT_PLUGIN_PATH="$(windows_path "$build/tests/windows/plugins")" \
    WINEQT_QPA_GENERIC_PLUGINS=fakturi_drive \
    FAKTURI_DRIVE_REPORT="$(windows_path "$report")" \
    FAKTURI_DRIVE_SCREENSHOT="${shot:+$(windows_path "$shot")}" \
    FAKTURI_OPENED="$(windows_path "$opened")" \
    FAKTURI_DRIVE_PASSWORD="${server_password:-${efaktura_password:-}}" \
    FAKTURI_DRIVE_EFAKTURA_GATEWAY="${efaktura_gateway:-}" \
    FAKTURI_DRIVE_EFAKTURA_CERTIFICATE="${efaktura_certificate:-}" \
    FAKTURI_DRIVE_EFAKTURA_ID="${efaktura_id:-}" FAKTURI_DRIVE_EFAKTURA_EDB="${efaktura_edb:-}" \
    timeout 240 wine explorer /desktop="fakturi,1240x860" "${start[@]}" >"$trace" 2>&1 || true
  wineserver -w
  [[ -f $report ]] || { fail "$label: the program did not start the driver"; return; }
  sed 's/^/    /' "$report"

  report_has() { grep -qxF "$1" "$report"; }
  check "$label: the window's title" report_has "title	Tovel фактури"
  check "$label: the item went into the table" report_has "items	1"
  check "$label: no field or button was missing" bash -c '! grep -q "^missing" "$1"' _ "$report"
  # Wine has a zlib1.dll of its own; the zip's must be the one loaded.
  check "$label: the program loaded the zip's zlib1.dll, not Wine's" \
    grep -qE 'Loaded L".*\\zlib1\.dll" at [0-9A-F]+: native' "$trace"
  # Wine's user32 takes the calls but keeps one layout (its LoadKeyboardLayoutW
  # is a stub), so its keyboard trace shows what the program asked for.
  local start
  start=$(sed -n 's/^layout.start\t//p' "$report")
  check "$label: the buyer's field asked user32 for the Macedonian layout, the next field for $start" \
    python3 - "$trace" "$start" <<'PY'
import sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
load = [i for i, line in enumerate(lines) if 'LoadKeyboardLayoutW name L"0000042F", flags 1' in line]
back = [i for i, line in enumerate(lines)
        if "NtUserActivateKeyboardLayout layout 0x" + sys.argv[2] + "," in line]
sys.exit(not (load and back and back[-1] > load[0]))
PY
  check "$label: the keyboard is $start again in the price field" report_has "layout.price	$start"

  if [[ -n $book ]]; then
    check "$label: the program asked for the password of $server_login" \
      grep -q "^password	Лозинка за серверот: .*„$server_login“" "$report"
    check "$label: no fakturi.db beside the program" test ! -e "$dir/fakturi.db"
    check "$label: the invoice on the server, saved by $server_login, $invoices in all" bash -c '
      [[ $($1 "SELECT customer_name, subtotal, vat_total, grand_total, saved_by FROM invoices") == \
        "$(for _ in $(seq "$2"); do echo "Трговија Јужна ДООЕЛ|3751.50|675.27|4426.77|$3"; done)" ]]' \
      _ "$server_query" "$invoices" "$server_login"
  else
    check "$label: fakturi.db beside the program" test -s "$dir/fakturi.db"
    check "$label: the invoice in fakturi.db, $invoices in all" python3 - "$dir/fakturi.db" "$invoices" <<'PY'
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute(
    "SELECT customer_name, subtotal, vat_total, grand_total FROM invoices").fetchall()
sys.exit(rows != [("Трговија Јужна ДООЕЛ", "3751.50", "675.27", "4426.77")] * int(sys.argv[2]))
PY
  fi
  local pdf
  # The newest: the one this run wrote.
  pdf=$(find "$dir/PDF фактури" -name 'Фактура *.pdf' -printf '%T@\t%p\n' 2>/dev/null |
    sort -n | tail -n 1 | cut -f 2- || true)
  if [[ -z $pdf ]]; then
    fail "$label: no PDF in $dir/PDF фактури"
    return
  fi
  pass "$label: wrote ${pdf#"$dir/"}"
  pdftotext -layout "$pdf" "$checks/$label.txt"
  check "$label: the PDF names the buyer" grep -q "Трговија Јужна ДООЕЛ" "$checks/$label.txt"
  check "$label: the PDF shows the total" grep -q "4 426.77" "$checks/$label.txt"
  pdftoppm -png -r 60 -f 1 -l 1 "$pdf" "$checks/$label-page"
  # The viewer got the PDF's own path, through ShellExecuteW.
  wait_for_file "$opened"
  # A program started through its shortcut knows its folder by the shortcut's
  # C: path; one started from this side, by the Z: path of the same folder.
  local on_c=""
  [[ $pdf == "$WINEPREFIX/drive_c/"* ]] && on_c="C:\\$(tr / '\\' <<<"${pdf#"$WINEPREFIX/drive_c/"}")"
  # With e-Faktura the driver opens the invoice's PDF a second time from the list.
  check "$label: the shell opened $(basename "$pdf")" python3 - "$opened" "${efaktura_gateway:+2}" \
    "$(windows_path "$pdf")" "$on_c" <<'PY'
import sys
got = [line.lower() for line in open(sys.argv[1], encoding="utf-8").read().splitlines()]
times = int(sys.argv[2] or 1)
sys.exit(not any(got == [path.lower()] * times for path in sys.argv[3:] if path))
PY
}

# --- 2. From the zip ----------------------------------------------------------

check_zip() {
  local unpacked="$checks/Мои програми/Tovel фактури (zip)"
  mkdir -p "$unpacked"
  unzip -q "$zip" -d "$unpacked"
  check "the zip holds only the program, its DLLs and its two plugins" bash -c '
    ! unzip -Z1 "$1" |
      grep -vE "^(fakturi\.exe|[^/]+\.dll|platforms/qwindows\.dll|styles/qwindowsvistastyle\.dll)$"' \
    _ "$zip"
  local dll
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll Qt6Core.dll Qt6Gui.dll \
    Qt6Widgets.dll libharfbuzz-subset-0.dll libdeflate.dll libpq.dll libssl-3-x64.dll \
    libcrypto-3-x64.dll libcurl.dll libqrencode.dll sqlite3.dll; do
    check "the zip holds $dll" test -f "$unpacked/$dll"
  done
  # The PDFs are drawn by our own writer: neither the zip nor the chain's
  # libraries it was packed from hold cairo or pixman.
  check "no cairo or pixman in the zip or the chain's libraries" bash -c '
    ! { unzip -Z1 "$1"; find "$2/bin" "$2/lib" -maxdepth 1; } | grep -iE "cairo|pixman"' \
    _ "$zip" "$deps_prefix"
  run_program "$unpacked" zip "$checks/window.png"
}

# --- 3. The installer ---------------------------------------------------------

# data_of FOLDER: the size, time and checksum of each of the user's files in
# FOLDER (the database, the PDFs, the backups), one line each.
data_of() {
  (cd "$1" && find fakturi.db "PDF фактури" "Резервни копии" -type f -printf '%s %T@ %p\n' \
    2>/dev/null | LC_ALL=C sort -k 3 && find fakturi.db "PDF фактури" "Резервни копии" -type f \
    -print0 2>/dev/null | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}

# program_of FOLDER: the checksum of each of the program's files (those the
# zip names) in FOLDER, one line each; fails when one is missing. (The zip is
# packed again on every build, the installer not, so their DLLs differ in the
# time that stripping stamps into them: an install is compared with the first.)
program_of() {
  (cd "$1" && unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' '\0' | xargs -0 sha256sum)
}

# install_silently LABEL: runs the installer with /S; its exit code is in $installer_code.
install_silently() {
  echo "windows-test: $1: $(basename "$setup") /S"
  installer_code=0
  wine "$(windows_path "$setup")" /S >>"$checks/wine.log" 2>&1 || installer_code=$?
}

check_installer() {
  local user installed installed_windows shortcut shortcut_windows uninstaller
  user=$(id -un)
  installed="$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/Tovel фактури"
  installed_windows="C:\\users\\$user\\AppData\\Local\\Programs\\Tovel фактури"
  shortcut="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tovel фактури.lnk"
  shortcut_windows="C:\\users\\$user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Tovel фактури.lnk"
  uninstaller="$(windows_path "$installed/Отстрани Tovel фактури.exe")"
  rm -rf "$installed" "$shortcut"
  install_silently "installing"
  wineserver -w
  if [[ ! -f $installed/fakturi.exe ]]; then
    fail "installed into %LOCALAPPDATA%\\Programs\\Tovel фактури"
    return
  fi
  pass "installed into %LOCALAPPDATA%\\Programs\\Tovel фактури"
  check "the installed files are the zip's and the uninstaller" bash -c '
    diff <(cd "$1" && find . -type f | sed "s|^\./||" | sort) \
         <({ unzip -Z1 "$2"; echo "Отстрани Tovel фактури.exe"; } | sort)' _ "$installed" "$zip"
  local program=$checks/installed.program
  program_of "$installed" >"$program"
  check "the Start-menu entry" test -s "$shortcut"
  # Read from Wine's file of the user's registry: its console shows no Cyrillic.
  check "the entry in the apps list names the program and its uninstaller" \
    python3 - "$WINEPREFIX/user.reg" "$installed_windows" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
section = text.split("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\TovelFakturi]")[1].split("\n[")[0]
unescape = lambda s: re.sub(r"\\x([0-9a-f]{1,4})", lambda m: chr(int(m.group(1), 16)), s).replace("\\\\", "\\")
values = {key: unescape(value) for key, value in re.findall(r'^"(\w+)"="(.*)"$', section, re.M)}
sys.exit(values.get("DisplayName") != "Tovel фактури" or
         values.get("UninstallString") != '\\"' + sys.argv[2] + '\\Отстрани Tovel фактури.exe\\"')
PY
  # The Start-menu entry names the program with the Unicode path (an English
  # Windows has no code page for Cyrillic), and starting it starts the program.
  check "the Start-menu entry names $installed_windows\\fakturi.exe" \
    python3 "$windows_dir/shortcut_target.py" "$shortcut" "$installed_windows\\fakturi.exe"
  run_program "$installed" installed "" 1 "$shortcut_windows"

  # A backup the user made beside the program, which the uninstaller must keep,
  # and one as the program names its own: with it, the program, started again
  # within a day, makes no new one, so the data below changes only if the
  # installer changes it.
  mkdir -p "$installed/Резервни копии"
  cp "$installed/fakturi.db" "$installed/Резервни копии/fakturi-копија.db" 2>/dev/null || true
  cp -p "$installed/fakturi.db" "$installed/Резервни копии/fakturi-$(date +%Y-%m-%d-%H%M%S).db" \
    2>/dev/null || true
  local data=$checks/installed.data
  data_of "$installed" >"$data"
  check "the data to keep: fakturi.db, a PDF and a backup" bash -c '
    grep -q " fakturi.db$" "$1" && grep -q " PDF фактури/Фактура .*\.pdf$" "$1" &&
      grep -q " Резервни копии/fakturi-копија.db$" "$1"' _ "$data"

  # While the program runs, the installer may not touch it.
  local report=$checks/running.report release=$checks/running.release
  rm -f "$report" "$release"
  echo "windows-test: running: fakturi.exe in $installed, kept open"
  WINEPATH= WINEQT_PLUGIN_PATH="$(windows_path "$build/tests/windows/plugins")" \
    WINEQT_QPA_GENERIC_PLUGINS=fakturi_drive FAKTURI_DRIVE_REPORT="$(windows_path "$report")" \
    FAKTURI_DRIVE_HOLD="$(windows_path "$release")" \
    timeout 240 wine explorer /desktop="fakturi,1240x860" "$(windows_path "$installed/fakturi.exe")" \
    >"$checks/running.wine.log" 2>&1 &
  local held=$!
  for _ in $(seq 300); do
    grep -qs '^held' "$report" && break
    sleep 0.2
  done
  if grep -qs '^held' "$report"; then
    install_silently "installing while the program runs"
    check "the installer stops while the program runs (exit code $installer_code)" \
      test "$installer_code" -ne 0
  else
    fail "running: the program did not open its window"
  fi
  touch "$release"
  wait "$held" || true
  wineserver -w
  check "running: the program is whole afterwards" diff "$program" <(program_of "$installed")
  check "running: the data is byte for byte as it was" diff "$data" <(data_of "$installed")

  # A new version over the installed one and its data.
  install_silently "upgrading"
  wineserver -w
  check "upgrading: the installer succeeded (exit code $installer_code)" test "$installer_code" -eq 0
  check "upgrading: the program is whole" diff "$program" <(program_of "$installed")
  check "upgrading: the data is byte for byte as it was" diff "$data" <(data_of "$installed")
  run_program "$installed" upgraded "" 2
  data_of "$installed" >"$data"

  echo "windows-test: uninstalling"
  wine_quiet "$uninstaller" /S "_?=$installed_windows"
  wineserver -w
  check "the uninstaller removed the program" test ! -e "$installed/fakturi.exe"
  check "the uninstaller removed the plugins" test ! -e "$installed/platforms"
  check "the uninstaller removed the Start-menu entry" test ! -e "$shortcut"
  check "the uninstaller kept fakturi.db" test -s "$installed/fakturi.db"
  check "the uninstaller kept the PDFs" \
    bash -c 'compgen -G "$1/PDF фактури/Фактура *.pdf" >/dev/null' _ "$installed"
  check "the uninstaller kept the backups" test -s "$installed/Резервни копии/fakturi-копија.db"
  check "the uninstaller left the data and nothing else" bash -c '
    [[ $(cd "$1" && find . -type f ! -path "./PDF фактури/*" ! -path "./Резервни копии/*") == \
      ./fakturi.db ]]' _ "$installed"
  check "the uninstaller left the data byte for byte as it was" diff "$data" <(data_of "$installed")

  # Installed again over what the uninstaller kept.
  install_silently "installing again"
  wineserver -w
  check "installing again: the installer succeeded (exit code $installer_code)" \
    test "$installer_code" -eq 0
  check "installing again: the program is whole" diff "$program" <(program_of "$installed")
  check "installing again: the Start-menu entry" test -s "$shortcut"
  check "installing again: the data is byte for byte as it was" diff "$data" <(data_of "$installed")
}

# --- 4. A folder the user cannot write -----------------------------------------

check_readonly() {
  local locked="$checks/Програмски датотеки/Tovel фактури"
  mkdir -p "$locked"
  unzip -q "$zip" -d "$locked"
  local as_user=() who home
  who=$(id -un)
  if [[ $(id -u) -eq 0 ]]; then
    # Root writes anywhere; the user nobody, with a home and a Wine of its own, cannot.
    who=nobody
    home=$(mktemp -d /tmp/fakturi-nobody.XXXXXX)
    chown nobody:nogroup "$home"
    chmod -R a+rX "$checks"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups
      env HOME="$home" WINEPREFIX="$home/wine" xvfb-run -a -s "-screen 0 1024x768x24")
  else
    home=$checks
    chmod -R a-w "$locked"
  fi
  local report=$home/readonly.report
  echo "windows-test: readonly: fakturi.exe in $locked, which $who cannot write"
  "${as_user[@]}" env WINEPATH= WINEDEBUG=-all \
    WINEQT_PLUGIN_PATH="$(windows_path "$build/tests/windows/plugins")" \
    WINEQT_QPA_GENERIC_PLUGINS=fakturi_drive FAKTURI_DRIVE_REPORT="$(windows_path "$report")" \
    timeout 240 wine "$(windows_path "$locked/fakturi.exe")" >"$checks/readonly.wine.log" 2>&1 || true
  if [[ -f $report ]]; then
    sed 's/^/    /' "$report"
    check "readonly: the start-up box says the folder cannot be written" \
      grep -q "^box	Грешка при стартување: .*Во папката на програмата не може да се запишува" "$report"
    check "readonly: the window did not open" grep -qxF "window	none" "$report"
  else
    fail "readonly: the program did not start the driver"
  fi
  check "readonly: nothing was written into the folder" test ! -e "$locked/fakturi.db"
  if [[ ${#as_user[@]} -gt 0 ]]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$home" WINEPREFIX="$home/wine" \
      wineserver -w
    rm -rf "$home"
  else
    chmod -R u+w "$locked"
  fi
}

# --- 5. The book on a server --------------------------------------------------

check_server() {
  echo "windows-test: the book on a PostgreSQL server of this machine"
  local state=$checks/server.state log=$checks/server.log
  if ! bash "$root/scripts/server/test-cluster.sh" start "$state" >"$log" 2>&1; then
    cat "$log" >&2
    fail "server: the test server did not start"
    return
  fi
  server_state=$state
  local port superuser certificate
  port=$(sed -n 's/^port=//p' "$state")
  superuser=$(sed -n 's/^password=//p' "$state")
  certificate=$(sed -n 's/^certificate=//p' "$state")
  [[ -n $certificate ]] || { fail "server: the test server has no certificate (openssl)"; return; }
  local dir="$checks/Мои програми/Tovel фактури (сервер)"
  mkdir -p "$dir"
  unzip -q "$zip" -d "$dir"
  # The office's set-up as the README gives it: the database with its owner
  # and group, one login, and the tables, made by the Windows program
  # itself (--upgrade-server-schema under the owner's login).
  local owner_password=owner-$RANDOM$RANDOM login_password="лозинка-$RANDOM$RANDOM"
  local program=$checks/fakturi-under-wine
  printf '#!/bin/sh\nWINEPATH= exec wine "%s" "$@"\n' "$(windows_path "$dir/fakturi.exe")" >"$program"
  chmod +x "$program"
  if ! env PGHOST=127.0.0.1 PGPORT="$port" PGUSER=postgres PGPASSWORD="$superuser" \
    FAKTURI_OWNER_PASSWORD="$owner_password" FAKTURI_LOGIN_PASSWORD="$login_password" \
    FAKTURI_PROGRAM="$program" bash -c '
      setup=$1/scripts/server/setup.sh
      bash "$setup" database && bash "$setup" login ana && bash "$setup" tables' _ "$root" \
    >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    fail "server: setting up the office's database (the whole log: $log)"
    return
  fi
  local query=$checks/server-query
  printf '#!/bin/sh\nPGPASSWORD="%s" exec psql -X -q -At -h 127.0.0.1 -p %s -U postgres -d fakturi -c "$1"\n' \
    "$superuser" "$port" >"$query"
  chmod +x "$query"
  check "server: the Windows program made the tables, owned by fakturi_owner" bash -c '
    [[ $($1 "SELECT tableowner FROM pg_tables WHERE tablename = '"'invoices'"'") == fakturi_owner &&
      $($1 "SELECT count(*) FROM invoices") == 0 ]]' _ "$query"
  local server_book server_login=ana server_password=$login_password server_query=$query
  server_book=$(python3 -c '
import sys, urllib.parse
print("postgresql://ana@127.0.0.1:%s/fakturi?sslmode=verify-full&sslrootcert=%s"
      % (sys.argv[1], urllib.parse.quote("Z:" + sys.argv[2].replace("/", "\\"), safe="")))' \
    "$port" "$certificate")
  run_program "$dir" server "$checks/server-window.png"
  check "server: the login ana may not change the tables" bash -c '
    ! PGPASSWORD="$1" psql -X -q -h 127.0.0.1 -p "$2" -U ana -d fakturi \
      -c "DROP TABLE invoices" >/dev/null 2>&1' _ "$login_password" "$port"
  bash "$root/scripts/server/test-cluster.sh" stop "$state"
  server_state=
}

# --- 6. e-Faktura --------------------------------------------------------------

# The registry key of CERTIFICATE (a PEM file) in Wine's store of trusted root
# authorities, and the value that holds it there: the certificate as a
# serialized store element (property 32, the certificate itself, in DER).
root_store_key() {
  openssl x509 -in "$1" -noout -fingerprint -sha1 |
    sed 's/.*=//; s/://g; s/^/HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\/'
}
root_store_blob() {
  openssl x509 -in "$1" -outform DER | python3 -c '
import struct, sys
der = sys.stdin.buffer.read()
print((struct.pack("<III", 32, 1, len(der)) + der).hex())'
}

check_efaktura() {
  echo "windows-test: e-Faktura, from the program to a stand-in gateway on this machine over HTTPS"
  local keys="$checks/Сертификати" received=$checks/efaktura.received
  local log=$checks/efaktura.log answers=$checks/efaktura.answers serial=5EC0DE01
  local efaktura_password=p12-$RANDOM$RANDOM efaktura_id=1234567 efaktura_edb=4030000000001
  mkdir -p "$keys" "$received"
  # The company's signing certificate, and the gateway's for HTTPS: one for
  # 127.0.0.1, issued by an authority of the test's own.
  if ! {
    openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=Tovel test" -days 2 -set_serial "0x$serial" \
      -keyout "$keys/фирма.key" -out "$keys/фирма.pem" &&
      openssl pkcs12 -export -inkey "$keys/фирма.key" -in "$keys/фирма.pem" \
        -passout "pass:$efaktura_password" -out "$keys/фирма.p12" &&
      openssl x509 -in "$keys/фирма.pem" -pubkey -noout -out "$keys/фирма.pub" &&
      openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=Tovel test authority $RANDOM" -days 2 \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$keys/authority.key" -out "$keys/authority.pem" &&
      openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$keys/gateway.key" \
        -out "$keys/gateway.csr" &&
      openssl x509 -req -in "$keys/gateway.csr" -CA "$keys/authority.pem" -CAkey "$keys/authority.key" \
        -set_serial "0x$RANDOM$RANDOM" -days 2 -out "$keys/gateway.pem" -extfile <(
        printf '%s\n' "subjectAltName=IP:127.0.0.1" "extendedKeyUsage=serverAuth" "basicConstraints=CA:FALSE")
  } >"$log" 2>&1; then
    cat "$log" >&2
    fail "efaktura: openssl made no certificate"
    return
  fi
  python3 "$root/tests/efaktura/gateway_standin.py" --public-key "$keys/фирма.pub" --serial "$serial" \
    --eujp-id "$efaktura_id" --edb "$efaktura_edb" --log "$answers" --received "$received" \
    --tls-cert "$keys/gateway.pem" --tls-key "$keys/gateway.key" >"$checks/efaktura.port" 2>>"$log" &
  standin_pid=$!
  wait_for_file "$checks/efaktura.port"
  local port
  port=$(sed -n 's/^PORT //p' "$checks/efaktura.port")
  [[ -n $port ]] || { fail "efaktura: the stand-in gateway did not start"; return; }
  local dir="$checks/Мои програми/Tovel фактури (е-Фактура)"
  mkdir -p "$dir"
  unzip -q "$zip" -d "$dir"
  local efaktura_gateway=https://127.0.0.1:$port efaktura_certificate
  efaktura_certificate=$(windows_path "$keys/фирма.p12")

  # While Windows trusts no authority that issued the gateway's certificate,
  # nothing is sent.
  run_program "$dir" efaktura-untrusted
  local report=$checks/efaktura-untrusted.report
  check "efaktura: an untrusted gateway certificate: the program says the connection failed" \
    grep -q "^box	е-Фактура: Врската со е-Фактура не успеа: " "$report"
  check "efaktura: an untrusted gateway certificate: nothing reached the gateway" \
    test ! -s "$answers"

  # The authority among the trusted roots, as a company's network would have it.
  local authority
  authority=$(root_store_key "$keys/authority.pem")
  wine_quiet reg add "$authority" /v Blob /t REG_BINARY /d "$(root_store_blob "$keys/authority.pem")" /f
  wineserver -w
  run_program "$dir" efaktura "$checks/efaktura-window.png" 2
  wine_quiet reg delete "$authority" /f
  wineserver -w
  kill "$standin_pid" 2>/dev/null
  wait "$standin_pid" 2>/dev/null || true
  standin_pid=

  local euid
  report=$checks/efaktura.report
  euid=$(sed -n 's/^box\tе-Фактура: е-Фактура го прими документот\. EUID: \([0-9a-f-]\{36\}\)$/\1/p' "$report")
  check "efaktura: the form found nothing to mend before saving" \
    bash -c '! grep -q "^box	Проверка за е-Фактура" "$1" "$2"' _ "$report" "$checks/efaktura-untrusted.report"
  if [[ -z $euid ]]; then
    fail "efaktura: the program did not say the gateway took the document (the gateway's answers: $(paste -sd ';' "$answers" 2>/dev/null))"
    return
  fi
  pass "efaktura: the gateway took the document over HTTPS, EUID $euid"
  check "efaktura: the program showed the status the gateway gave" \
    grep -qxF "box	е-Фактура: Статус е-Фактура: Испратена (Нова) (01) EUID: $euid" "$report"
  check "efaktura: the server's time, the document and its status, each answered 200" bash -c '
    diff <(cut -d " " -f 1-3 "$1") - <<EOF
GET /einvoice_api/api/v1/server-time 200
POST /JSONReceiver/api/v1/sales-invoices/send 200
GET /einvoice_api/api/v1/server-time 200
POST /einvoice_api/api/v1/documents/sales-invoice/current-status 200
EOF' _ "$answers"
  check "efaktura: the document the gateway took is signed by the certificate and is the invoice" \
    python3 - "$received" "$euid" "$keys/фирма.pub" "$dir/fakturi.db" "$efaktura_edb" <<'PY'
import base64, decimal, json, os, sqlite3, subprocess, sys, tempfile
folder, euid, public_key, db, edb = sys.argv[1:]
names = os.listdir(folder)
if names != [euid + ".jws"]:
    sys.exit(f"received {names}")
jws = open(os.path.join(folder, names[0]), encoding="ascii").read()
head, body, signature = jws.split(".")
unb64 = lambda t: base64.urlsafe_b64decode(t + "=" * (-len(t) % 4))
with tempfile.TemporaryDirectory() as d:
    open(d + "/data", "wb").write((head + "." + body).encode())
    open(d + "/sig", "wb").write(unb64(signature))
    if subprocess.run(["openssl", "dgst", "-sha256", "-verify", public_key, "-signature", d + "/sig",
                       d + "/data"], capture_output=True).returncode:
        sys.exit("the signature does not verify")
if json.loads(unb64(head)).get("alg") != "RS256":
    sys.exit("not RS256")
document = json.loads(unb64(body))["document"]
number, buyer, gross = sqlite3.connect(db).execute(
    "SELECT i.number, i.customer_name, i.grand_total FROM invoices i "
    "JOIN efaktura_documents e ON e.invoice_id = i.id WHERE e.euid = ?", (euid,)).fetchone()
header, totals = document["header"], document["docTotals"]
got = (header["docType"], header["docNumber"], document["seller"]["sellerTin"],
       document["buyer"]["buyerName"], decimal.Decimal(str(totals["docGrossAmount"])),
       len(document["docItems"]))
want = ("100", number, edb, buyer, decimal.Decimal(gross), 1)
if got != want:
    sys.exit(f"got {got}, want {want}")
PY
  # The page drawn again after the send: the EUID, and the QR code of the link.
  local pdf="$dir/PDF фактури/Фактура 002-2026.pdf"
  pdftoppm -png -r 200 -f 1 -l 1 -singlefile "$pdf" "$checks/efaktura-qr" 2>>"$log"
  check "efaktura: the PDF's QR code reads $efaktura_gateway/euid/$euid" bash -c '
    [[ $(zbarimg -q --raw "$1" 2>/dev/null) == "$2" ]]' _ "$checks/efaktura-qr.png" \
    "$efaktura_gateway/euid/$euid"
  check "efaktura: the PDF prints the EUID; the unsent invoice's does not" bash -c '
    pdftotext "$1" - | grep -qF "EUID: $3" && ! pdftotext "$2" - | grep -q EUID' _ "$pdf" \
    "$dir/PDF фактури/Фактура 001-2026.pdf" "$euid"
  # The invoice of the first run was never sent: it alone has no record.
  check "efaktura: fakturi.db keeps the EUID, the link and the status of the invoice sent" python3 - \
    "$dir/fakturi.db" "$euid" "$efaktura_gateway" <<'PY'
import sqlite3, sys
db, euid, gateway = sys.argv[1:]
rows = sqlite3.connect(db).execute(
    "SELECT i.number, e.euid, e.qr_link, e.status_code FROM invoices i "
    "LEFT JOIN efaktura_documents e ON e.invoice_id = i.id ORDER BY i.id").fetchall()
sys.exit(rows != [("001/2026", None, None, None), ("002/2026", euid, f"{gateway}/euid/{euid}", "01")])
PY
}

for part in $parts; do "check_$part"; done
if [[ $failures -gt 0 ]]; then
  echo "windows-test: $failures checks failed" >&2
  exit 1
fi
echo "windows-test: all checks passed"
