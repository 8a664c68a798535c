#!/bin/sh
# Puts Tovel фактури into the application menu of the current user: writes a
# desktop entry that starts the program in this folder, with its icon.
# Run it again after moving the folder.
set -eu

here=$(cd "$(dirname "$0")" && pwd -P)
app_id=mk.tovel.fakturi
template="$here/share/$app_id.desktop"

fail() {
  printf '%s\n' "$*" >&2
  exit 1
}

# A desktop entry cannot hold a line break, and a % in the program's path makes
# GLib-based menus drop the entry even when it is written as %%.
case "$here" in
  *'
'* | *%*)
    fail "Патеката на папката содржи нов ред или знакот %, па програмата не може да се додаде во менито. Преместете ја папката и обидете се повторно: $here" ;;
esac
[ -x "$here/fakturi" ] || fail "Програмата не е пронајдена: $here/fakturi"
[ -f "$template" ] || fail "Недостасува описот за менито: $template"

# A relative or empty XDG_DATA_HOME is to be ignored.
case "${XDG_DATA_HOME:-}" in
  /*) data_home=$XDG_DATA_HOME ;;
  *) data_home=$HOME/.local/share ;;
esac
target_dir=$data_home/applications
target=$target_dir/$app_id.desktop

# Exec is one quoted argument: \ " ` $ get a backslash, then every backslash
# is doubled as in any string value.
exec_value=\"$(printf '%s' "$here/fakturi" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')\"
icon_value=$(printf '%s' "$here/share/fakturi.svg" | sed -e 's/\\/\\\\/g')

mkdir -p "$target_dir"
partial=$(mktemp "$target_dir/.$app_id.XXXXXX")
trap 'rm -f "$partial"' EXIT
EXEC_VALUE=$exec_value ICON_VALUE=$icon_value awk '
  /^Exec=/ { print "Exec=" ENVIRON["EXEC_VALUE"]; next }
  /^Icon=/ { print "Icon=" ENVIRON["ICON_VALUE"]; next }
  { print }
' "$template" >"$partial"
chmod 644 "$partial"
mv -f "$partial" "$target"
trap - EXIT

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$target_dir" 2>/dev/null || true
fi
printf 'Tovel фактури е додадена во менито: %s\n' "$target"
