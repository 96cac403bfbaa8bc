#!/usr/bin/env bash
# Adds Ordalis to the user's application menu, or takes it out again.
#
#   desktop-entry.sh           add the entry, or bring it up to date
#   desktop-entry.sh --remove  take the entry and its icon out
#
# The entry starts the Ordalis of the program folder this script lies in
# (dist/, where ./run.sh installs it; run from the source tree's scripts/,
# it takes ../dist). It is written for the current user only, under
# $XDG_DATA_HOME (normally ~/.local/share): applications/ordalis.desktop and
# the icon icons/hicolor/scalable/apps/ordalis.svg. Running it again, also
# from a moved copy of the folder, replaces that one entry.
set -euo pipefail

usage() {
  sed -n '2,12s/^# \{0,1\}//p' "$0"
}

remove=false
case "${1:-}" in
  "") ;;
  --remove) remove=true ;;
  -h | --help) usage; exit 0 ;;
  *) usage >&2; exit 2 ;;
esac

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
entry="$data_home/applications/ordalis.desktop"
icon="$data_home/icons/hicolor/scalable/apps/ordalis.svg"

refresh_caches() {
  # Menus pick the change up by themselves; these only speed it up.
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q "$data_home/applications" 2>/dev/null || true
  fi
  if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -d "$data_home/icons/hicolor" ]; then
    gtk-update-icon-cache -q -t -f "$data_home/icons/hicolor" 2>/dev/null || true
  fi
}

if $remove; then
  if [ ! -e "$entry" ] && [ ! -e "$icon" ]; then
    echo "Ordalis has no entry in the application menu."
    exit 0
  fi
  rm -f "$entry" "$icon"
  refresh_caches
  echo "Removed Ordalis from the application menu."
  exit 0
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
if [ -x "$here/Ordalis" ]; then
  folder=$here
  picture="$here/ordalis.svg"
elif [ -x "$here/../dist/Ordalis" ]; then
  folder=$(cd "$here/../dist" && pwd -P)
  picture="$here/../resources/pictures/ordalis.svg"
else
  echo "error: no Ordalis program next to this script, nor in ../dist." >&2
  echo "Build and install it first with ./run.sh." >&2
  exit 1
fi
[ -f "$picture" ] || { echo "error: the icon $picture is missing." >&2; exit 1; }

program="$folder/Ordalis"
case "$program" in
  *$'\n'* | *$'\r'* | *$'\t'*)
    echo "error: the program's path holds a line break or a tab, which a menu entry cannot name:" >&2
    echo "  $program" >&2
    exit 1
    ;;
esac

# Exec= takes the path as one quoted argument: inside the quotes a backslash
# goes before ", `, $ and \; "%" is written "%%"; then the value as a whole
# doubles every backslash once more.
quoted=$program
quoted=${quoted//\\/\\\\}
quoted=${quoted//\"/\\\"}
quoted=${quoted//\`/\\\`}
quoted=${quoted//\$/\\\$}
quoted=${quoted//%/%%}
quoted=${quoted//\\/\\\\}

mkdir -p "$(dirname "$entry")" "$(dirname "$icon")"
cp "$picture" "$icon.new"
mv -f "$icon.new" "$icon"

# Written beside the old entry and moved over it in one step, so a menu never
# reads half an entry.
cat >"$entry.new" <<DESKTOP
[Desktop Entry]
Type=Application
Version=1.4
Name=Ordalis
GenericName=Adressbuch
Comment=Adressen speichern, suchen und bearbeiten; zeigt, wer heute Geburtstag hat
Keywords=Adressen;Adressbuch;Kontakte;Telefon;Geburtstag;
Exec="$quoted" %F
Icon=ordalis
Terminal=false
Categories=Office;ContactManagement;
MimeType=text/vcard;text/x-vcard;text/csv;
StartupNotify=true
StartupWMClass=Ordalis
DESKTOP
mv -f "$entry.new" "$entry"
refresh_caches
echo "Ordalis is in the application menu: $entry"
echo "It starts $program"
