#!/usr/bin/env bash
# The real program opened with a vCard file: the import question comes over
# the window, Enter imports, and "Ja" at closing saves the new entries. While
# the window holds the address file, --import is refused and leaves it
# alone, and a second start with a file hands it to that window.
#
# usage: e2e_contacts.sh <build dir> <send_close helper>
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"

printf '%s\r\n' '|Name|Telefon|Adresse|Geburtstag|info|' '1|Zoe|030||||' >"$file"
# Zoe is there already (same name and number); Ute is new.
printf '%s\r\n' BEGIN:VCARD VERSION:3.0 FN:Zoe TEL:030 END:VCARD \
  BEGIN:VCARD VERSION:3.0 'FN:Ute Oz' 'TEL:089 1' BDAY:1990-05-06 END:VCARD >"$work/zwei.vcf"
printf '%s\r\n' BEGIN:VCARD VERSION:2.1 'N:Brecht;Bert' 'TEL;CELL:0171 2' END:VCARD \
  >"$work/drei.vcf"

(cd "$work" && exec "$program" "$work/zwei.vcf") >"$work/app.log" 2>&1 &
app_pid=$!
wait_window '^Ordalis$' >/dev/null || fail "no main window"
sleep 1
window=$(largest_window '^Ordalis$')
question=$(wait_dialog '^Ordalis$') || fail "no import question"
xdotool windowfocus --sync "$question"
xdotool key Return # "Importieren" is the default
sleep 0.5
[ "$(sed -n 3p "$file")" = "" ] || fail "the import wrote the file before a save"

before=$(od -An -tx1 "$file")
if "$program" --import "$work/drei.vcf" >"$work/import.out" 2>"$work/import.err"; then
  fail "--import went ahead while the window holds the file"
fi
grep -q 'Ordalis hat die Adressdatei gerade geöffnet' "$work/import.err" ||
  fail "--import did not say why: $(cat "$work/import.err")"
[ "$(od -An -tx1 "$file")" = "$before" ] || fail "the refused --import changed the file"

# A second start with a file: no second window, the file goes to the first.
timeout 20 "$program" "$work/drei.vcf" >"$work/second.log" 2>&1 ||
  fail "the second start failed: $(cat "$work/second.log")"
question=$(wait_dialog '^Ordalis$') || fail "no import question for the handed-over file"
xdotool windowfocus --sync "$question"
xdotool key Return
sleep 0.5
windows=$(xdotool search --onlyvisible --name '^Ordalis$' | wc -l)
[ "$windows" -eq 1 ] || fail "expected the one main window, found $windows windows"

close_and_save
printf -v expected '%s\r\n' '|Name|Telefon|Adresse|Geburtstag|info|' '1|Zoe|030||||' \
  '2|Ute Oz|089 1||06.05.1990||' '3|Bert Brecht|0171 2 (mobil)||||'
cmp -s <(printf '%s' "$expected") "$file" || {
  od -c "$file" >&2
  fail "the saved bytes are not the imported entries"
}
echo "e2e contacts: all checks passed"
