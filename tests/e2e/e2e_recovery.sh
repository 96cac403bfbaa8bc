#!/usr/bin/env bash
# The real program killed with SIGKILL after edits in the inline box, an
# added row and a sort: the next start offers the unsaved changes, Enter
# restores them, and "Ja" at closing saves exactly what was typed.
#
# usage: e2e_recovery.sh <build dir> <send_close helper>
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"

printf '%s\r\n' '|Name|Telefon|Adresse|Geburtstag|info|' '1|Zoe|||||' '2|adam|||||' \
  '3|Bert|||||' >"$file"
before=$(od -An -tx1 "$file")

start
name_of_row 3
xdotool key --clearmodifiers ctrl+a
type_text "Bert Brecht"
click 29 20 # the add button selects the new row and its name
type_text "Cleo"
width=$(width_of "$window")
click $((778 + width - 817 + 17)) 20 # the info button
info=$(wait_dialog '^Ordalis$') || fail "no info dialog"
xdotool mousemove --window "$info" 337 369 click 1 # "Einträge Sortieren nach ..."
sleep 0.5
click 365 84 # row 1's telephone, adam's after sorting
type_text "0171"
sleep 2 # the record is written about a second after a change
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
[ "$(od -An -tx1 "$file")" = "$before" ] || fail "the file changed without a save"
records=$(find "$work/Ordalis" -name '.Ordalis.tamru.recovery-*' | wc -l)
[ "$records" -eq 1 ] || fail "expected one recovery record, found $records"

start
question=$(wait_dialog '^Ordalis$') || fail "no recovery question"
xdotool windowfocus --sync "$question"
xdotool key Return # "Wiederherstellen" is the default
sleep 0.5
close_and_save

printf -v expected '%s\r\n' '|Name|Telefon|Adresse|Geburtstag|info|' '2|adam|0171||||' \
  '3|Bert Brecht|||||' '4|Cleo|||||' '1|Zoe|||||'
cmp -s <(printf '%s' "$expected") "$file" || {
  od -c "$file" >&2
  fail "the saved bytes differ from what was typed before the kill"
}
records=$(find "$work/Ordalis" -name '.Ordalis.tamru.recovery-*' | wc -l)
[ "$records" -eq 0 ] || fail "the record outlived the save"
[ -f "$file.bak" ] || fail "no backup of the replaced file"
[ "$(od -An -tx1 "$file.bak")" = "$before" ] || fail "the backup is not the replaced file"
echo "e2e recovery: all checks passed"
