#!/usr/bin/env bash
# The launcher script of the installed program folder: it writes a desktop
# entry that desktop-file-validate accepts and whose Exec line names this
# folder's program, also for a path full of characters the entry must
# escape; it installs the icon; a second run, from a moved copy, updates the
# one entry; --remove takes entry and icon out again.
#
# usage: desktop_entry.sh <build dir> <source dir>
set -euo pipefail

build_dir=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "${entry:-}" ] && { echo "--- the entry:" >&2; cat "$entry" >&2; }
  exit 1
}

export XDG_DATA_HOME="$work/data"
export HOME="$work/home"
entry="$XDG_DATA_HOME/applications/ordalis.desktop"
icon="$XDG_DATA_HOME/icons/hicolor/scalable/apps/ordalis.svg"

# The program the entry's Exec line starts, read by the rules of the desktop
# entry format: string escapes first, then the quoting of arguments, then %%.
exec_program() {
  /usr/bin/python3 - "$1" <<'PY'
import sys

value = None
for line in open(sys.argv[1], encoding="utf-8"):
    if line.startswith("Exec="):
        value = line[len("Exec="):].rstrip("\n")
if value is None:
    sys.exit("no Exec line")

unescaped, i = "", 0
while i < len(value):
    if value[i] == "\\" and i + 1 < len(value):
        unescaped += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(
            value[i + 1], "\\" + value[i + 1])
        i += 2
    else:
        unescaped += value[i]
        i += 1

args, current, quoted, i = [], None, False, 0
while i < len(unescaped):
    ch = unescaped[i]
    if quoted:
        if ch == "\\" and unescaped[i + 1] in '"`$\\':
            current += unescaped[i + 1]
            i += 1
        elif ch == '"':
            quoted = False
        else:
            current += ch
    elif ch == '"':
        quoted, current = True, current or ""
    elif ch == " ":
        if current is not None:
            args.append(current)
        current = None
    else:
        if ch in '"`$\\<>~|&;*?#()':
            sys.exit("unquoted reserved character %r" % ch)
        current = (current or "") + ch
    i += 1
if quoted:
    sys.exit("unterminated quote")
if current is not None:
    args.append(current)
print("\n".join(a.replace("%%", "%") for a in args))
PY
}

install_folder() {
  mkdir -p "$1"
  cmake --install "$build_dir" --prefix "$1" >/dev/null
  [ -x "$1/Ordalis" ] && [ -x "$1/desktop-entry.sh" ] || fail "no program folder at $1"
}

# --- first run, from a folder whose path needs escaping --------------------
first="$work/Adressen \"Büro\" \$HOME 100% \\neu/dist"
install_folder "$first"
"$first/desktop-entry.sh" >"$work/out.txt" || fail "the script failed: $(cat "$work/out.txt")"
[ -f "$entry" ] || fail "no entry at $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
[ "$(exec_program "$entry" | head -n 1)" = "$first/Ordalis" ] ||
  fail "Exec starts '$(exec_program "$entry")', not '$first/Ordalis'"
# Contact files opened with Ordalis come as its arguments.
[ "$(exec_program "$entry" | tail -n +2)" = "%F" ] || fail "Exec does not pass the files (%F)"
grep -qx 'MimeType=text/vcard;text/x-vcard;text/csv;' "$entry" ||
  fail "the entry does not offer itself for vCard and CSV files"
cmp -s "$icon" "$source_dir/resources/pictures/ordalis.svg" || fail "the icon is not the program's"
grep -qx 'Icon=ordalis' "$entry" || fail "the entry does not name the icon"
grep -qx 'StartupWMClass=Ordalis' "$entry" || fail "no StartupWMClass"
grep -qx 'GenericName=Adressbuch' "$entry" || fail "no German generic name"
grep -q '^Comment=Adressen ' "$entry" || fail "no German comment"

# --- second run, from a moved copy: the same one entry, now for the copy ---
second="$work/Kopie/dist"
install_folder "$second"
"$second/desktop-entry.sh" >/dev/null || fail "the second run failed"
entries=$(cd "$XDG_DATA_HOME/applications" && ls -- *.desktop)
[ "$entries" = "ordalis.desktop" ] || fail "expected one entry, found: $(echo $entries)"
[ "$(grep -c '^\[Desktop Entry\]' "$entry")" -eq 1 ] || fail "the entry holds two groups"
[ "$(exec_program "$entry" | head -n 1)" = "$second/Ordalis" ] || fail "the entry still starts the first folder"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the updated entry"

# --- remove, twice ------------------------------------------------------------
"$second/desktop-entry.sh" --remove >/dev/null || fail "--remove failed"
[ ! -e "$entry" ] && [ ! -e "$icon" ] || fail "--remove left the entry or the icon"
"$second/desktop-entry.sh" --remove >/dev/null || fail "a second --remove failed"

# --- a folder without the program is refused ----------------------------------
mkdir -p "$work/leer"
cp "$source_dir/scripts/desktop-entry.sh" "$work/leer/"
if "$work/leer/desktop-entry.sh" 2>/dev/null; then fail "an entry for a folder without the program"; fi
[ ! -e "$entry" ] || fail "an entry appeared for a folder without the program"

echo "desktop entry: all checks passed"
