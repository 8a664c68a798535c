#!/usr/bin/env bash
# The portable bundle, checked as a user meets it: built with CPack from the
# CI build and unpacked into a folder whose name has spaces, Cyrillic letters
# and shell characters; its desktop entry and metainfo validated; the program
# started there, once through a link from another folder and once through the
# menu entry that install-desktop-entry.sh writes, each time until it has
# created fakturi.db beside itself.
#
# FAKTURI_BUILD_DIR names another configured build folder (default build/ci).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${FAKTURI_BUILD_DIR:-build/ci}
work=$(mktemp -d)
app=

fail() {
  echo "40-bundle: $*" >&2
  exit 1
}

# The processes running the unpacked program; only this stage starts it.
program_pids() {
  local exe
  for exe in /proc/[0-9]*/exe; do
    if [[ $(readlink "$exe" 2>/dev/null) == "$app/fakturi" ]]; then
      exe=${exe#/proc/}
      echo "${exe%/exe}"
    fi
  done
}

stop_program() {
  [[ -n $app ]] || return 0
  local pid
  for pid in $(program_pids); do
    kill "$pid" 2>/dev/null || true
  done
  for _ in $(seq 50); do
    [[ -z $(program_pids) ]] && return 0
    sleep 0.1
  done
}

cleanup() {
  stop_program
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until the program has created fakturi.db beside itself and still runs
# a second later, in its event loop; $1 names how it was started.
expect_start() {
  local pids=
  for _ in $(seq 100); do
    [[ -z $pids ]] && pids=$(program_pids)
    [[ -n $pids && -f $app/fakturi.db ]] && break
    sleep 0.1
  done
  [[ -n $pids ]] || fail "started $1, the program did not run"
  [[ -f $app/fakturi.db ]] || fail "started $1, no fakturi.db beside the program after 10 s"
  sleep 1
  [[ -n $(program_pids) ]] || fail "started $1, the program ended after creating its database"
  stop_program
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $build/CMakeCache.txt"
name=fakturi-$version-linux-$(uname -m)

cpack -G TGZ --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
archive=$work/packages/$name.tar.gz
[[ -f $archive ]] || fail "cpack did not write $name.tar.gz"

# Exactly these files, under one folder named like the archive.
expected="$name/fakturi
$name/install-desktop-entry.sh
$name/share/fakturi.svg
$name/share/mk.tovel.fakturi.desktop
$name/share/mk.tovel.fakturi.metainfo.xml"
actual=$(tar -tzf "$archive" | sed 's|^\./||' | grep -v '/$' | sort)
[[ $actual == "$(sort <<<"$expected")" ]] || fail "unexpected bundle contents:"$'\n'"$actual"

place="$work/Мои \"програми\" \$HOME \\x"
mkdir -p "$place"
tar -xzf "$archive" -C "$place"
app=$place/$name
[[ -x $app/fakturi && -x $app/install-desktop-entry.sh ]] || fail "program or script not executable"

desktop-file-validate "$app/share/mk.tovel.fakturi.desktop"
appstreamcli validate --no-net --pedantic "$app/share/mk.tovel.fakturi.metainfo.xml" >"$work/as.log" ||
  { cat "$work/as.log" >&2; fail "the metainfo does not validate"; }
grep -qx "X-Tovel-Version=$version" "$app/share/mk.tovel.fakturi.desktop" ||
  fail "the desktop entry does not carry version $version"
grep -q "<release version=\"$version\"" "$app/share/mk.tovel.fakturi.metainfo.xml" ||
  fail "the metainfo does not carry version $version"

export QT_QPA_PLATFORM=offscreen

# Through a link in another folder and from a third working folder, the
# database still goes beside the real program.
mkdir -p "$work/bin" "$work/cwd"
ln -s "$app/fakturi" "$work/bin/fakturi"
(cd "$work/cwd" && exec "$work/bin/fakturi" >"$work/link.log" 2>&1 &)
expect_start "through a link"
[[ ! -e $work/bin/fakturi.db && ! -e $work/cwd/fakturi.db ]] ||
  fail "fakturi.db was created beside the link or in the working folder"
rm "$app/fakturi.db"

# The menu entry goes to $XDG_DATA_HOME/applications, or to ~/.local/share
# without it; both copies are the same valid entry, with the icon's path.
HOME=$work/home XDG_DATA_HOME=$work/data "$app/install-desktop-entry.sh" >/dev/null
(unset XDG_DATA_HOME && HOME=$work/home "$app/install-desktop-entry.sh" >/dev/null)
entry=$work/data/applications/mk.tovel.fakturi.desktop
for installed in "$entry" "$work/home/.local/share/applications/mk.tovel.fakturi.desktop"; do
  [[ -f $installed ]] || fail "install-desktop-entry.sh wrote no $installed"
  desktop-file-validate "$installed"
done
cmp -s "$entry" "$work/home/.local/share/applications/mk.tovel.fakturi.desktop" ||
  fail "the two installed entries differ"
grep -qxF "Icon=${app//\\/\\\\}/share/fakturi.svg" "$entry" ||
  fail "wrong icon path: $(grep '^Icon=' "$entry")"

# A % in the folder's path is refused, since GLib's menus would drop the entry.
mkdir -p "$work/100%"
cp -a "$app" "$work/100%/"
if HOME=$work/home XDG_DATA_HOME=$work/data-pct "$work/100%/$name/install-desktop-entry.sh" \
  2>/dev/null; then
  fail "install-desktop-entry.sh accepted a folder with % in its path"
fi
[[ ! -e $work/data-pct ]] ||
  fail "install-desktop-entry.sh wrote an entry for a folder with % in its path"

# The desktop starts the program from the entry's Exec line, quoting and all.
HOME=$work/home gio launch "$entry" >"$work/gio.log" 2>&1 ||
  { cat "$work/gio.log" >&2; fail "gio could not launch the installed entry"; }
expect_start "from the menu entry"

echo "40-bundle: $name.tar.gz builds, unpacks, starts beside its data and installs its menu entry"
