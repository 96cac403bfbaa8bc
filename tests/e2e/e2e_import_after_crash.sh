#!/usr/bin/env bash
# The real program killed (SIGKILL) with unsaved changes: Adam's number, a
# sort by name, Zora's number. --import then refuses to save over the book
# and leaves file and record alone; with --ignore-recovery it saves. The
# next start restores the table as it was, none of the imported entries
# mixed in and every number on its own person, and "Ja" offers to keep it
# as a copy beside the changed book.
#
# usage: e2e_import_after_crash.sh <build dir> <send_close helper>
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"

printf '%s\r\n' '|Name|Telefon|Adresse|Geburtstag|info|' '1|Zora|030 1||||' '2|Adam|030 2||||' \
  '3|Bert|||||' >"$file"
printf '%s\r\n' BEGIN:VCARD VERSION:3.0 'FN:Ute Oz' 'TEL:089 1' END:VCARD >"$work/ute.vcf"

# phone_of_row <row>: the telephone cell of a data row.
phone_of_row() { click 365 $((67 + 35 * ($1 - 1) + 17)); }

start
phone_of_row 2 # Adam
xdotool key --clearmodifiers ctrl+a
type_text "0171 Adam"
width=$(width_of "$window")
click $((778 + width - 817 + 17)) 20 # the info button
info=$(wait_dialog '^Ordalis$') || fail "no info dialog"
xdotool mousemove --window "$info" 337 369 click 1 # "Einträge Sortieren nach ..."
sleep 0.5
phone_of_row 3 # Zora, last after the sort
xdotool key --clearmodifiers ctrl+a
type_text "0172 Zora"
sleep 2 # the record is written about a second after a change
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
before=$(od -An -tx1 "$file")
record=$(find "$work/Ordalis" -name '.Ordalis.tamru.recovery-*')
[ "$(echo "$record" | wc -l)" -eq 1 ] || fail "expected one recovery record: $record"
recorded=$(od -An -tx1 "$record")

if "$program" --import "$work/ute.vcf" >"$work/import.out" 2>"$work/import.err"; then
  fail "--import saved over the book while the killed window's changes wait"
fi
grep -q 'ungespeicherte Änderungen' "$work/import.err" ||
  fail "--import did not say why: $(cat "$work/import.err")"
[ "$(od -An -tx1 "$file")" = "$before" ] || fail "the refused --import changed the book"
[ "$(od -An -tx1 "$record")" = "$recorded" ] || fail "the refused --import changed the record"

"$program" --import --ignore-recovery "$work/ute.vcf" >"$work/import.out" 2>"$work/import.err" ||
  fail "--import --ignore-recovery failed: $(cat "$work/import.err")"
printf -v imported '%s\r\n' '|Name|Telefon|Adresse|Geburtstag|info|' '1|Zora|030 1||||' \
  '2|Adam|030 2||||' '3|Bert|||||' '4|Ute Oz|089 1||||'
cmp -s "$file" <(printf '%s' "$imported") || fail "the import did not save the new entry"

start
question=$(wait_dialog '^Ordalis$') || fail "no recovery question"
xdotool windowfocus --sync "$question"
xdotool key Return # "Wiederherstellen"
sleep 0.5
"$send_close" "$window" || fail "could not ask the window to close"
question=$(wait_window '^Best') || fail "no save question"
xdotool windowfocus --sync "$question"
xdotool key Return # "Ja"
changed=$(wait_dialog '^Ordalis$') || fail "no question about the changed book"
xdotool windowfocus --sync "$changed"
xdotool key alt+k # "Als Kopie speichern"
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Ordalis$' 2>/dev/null | grep -qx "$changed" || break
  sleep 0.1
done
note=$(wait_dialog '^Ordalis$') || fail "no note where the copy went"
[ "$note" != "$changed" ] || fail "the question about the changed book stayed open"
xdotool windowfocus --sync "$note"
xdotool key Return
for _ in $(seq 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program is still running after the copy"
wait "$app_pid" || fail "the program ended with an error"
app_pid=""

cmp -s "$file" <(printf '%s' "$imported") || fail "saving the copy changed the imported book"
copy=$(find "$work/Ordalis" -name 'Ordalis Kopie *.tamru')
[ -n "$copy" ] || fail "no copy beside the book: $(ls -a "$work/Ordalis")"
printf -v expected '%s\r\n' '|Name|Telefon|Adresse|Geburtstag|info|' '2|Adam|0171 Adam||||' \
  '3|Bert|||||' '1|Zora|0172 Zora||||'
cmp -s "$copy" <(printf '%s' "$expected") || {
  od -c "$copy" >&2
  fail "the restored table is not the one the killed window showed"
}
left=$(find "$work/Ordalis" -name '.Ordalis.tamru.recovery-*' -o -name '.Ordalis.tamru.base-*' |
  wc -l)
[ "$left" -eq 0 ] || fail "the record or its copy outlived the save"
echo "e2e import after a crash: all checks passed"
