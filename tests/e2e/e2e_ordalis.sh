#!/usr/bin/env bash
# Uses the installed program the way a person does, in a real X server:
# first start in an empty folder, edit the sample entry in the inline box,
# close the window with its close request, answer the question with the
# keyboard and check the saved bytes; start again, add an entry, search and
# edit the entry the search left visible, and check the file once more.
#
# usage: e2e_ordalis.sh <build dir> <send_close helper>
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"

# --- first start: the sample, edited in the inline box ---------------------
start
name_of_row 1
xdotool key --clearmodifiers ctrl+a
type_text "Jörg Müller"
close_and_save

[ -f "$file" ] || fail "no address file was written"
printf -v expected '%s\r\n' \
  '|Name|Telefon|Adresse|Geburtstag|info|' \
  '1|J'$'\xf6''rg M'$'\xfc''ller|030 1234567|Bisch'$'\xf6''flich-Geistlicher-Rat-Odric-Velmont-Stra'$'\xdf''e\r\n84130 Dingolfing\r\n\r\nDie l'$'\xe4''ngste Adresse Deutschlands! :-)|11.12.1977|Doppelklick\r\n{\r\n   mehr info...\r\n}\r\n\r\n"Wichtig"\r\n   // Hat noch mein USB Stick!\r\n\r\n\r\nAlte Tel: 0177 123 45 678 910\r\n\r\n   mehr...|'
cmp -s <(printf '%s' "$expected") "$file" || {
  od -c "$file" | head -20 >&2
  fail "the saved bytes differ from the expected ones"
}

# --- second start: the entry is back; add one, search, edit the match ------
start
click 29 20 # the add button selects the new row and its name
type_text "Anna Adler"
width=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
click $((328 + width - 817 + 60)) 19 # the search box
type_text "ADLER"
name_of_row 1 # the first visible row is now Anna's
xdotool key --clearmodifiers End
type_text " (gefunden)"
close_and_save

expect_line 1 $'1|J\xf6rg M\xfcller|030 1234567|Bisch\xf6flich-Geistlicher-Rat-Odric-Velmont-Stra\xdfe\\r\\n84130 Dingolfing\\r\\n\\r\\nDie l\xe4ngste Adresse Deutschlands! :-)|11.12.1977|Doppelklick\\r\\n{\\r\\n   mehr info...\\r\\n}\\r\\n\\r\\n"Wichtig"\\r\\n   // Hat noch mein USB Stick!\\r\\n\\r\\n\\r\\nAlte Tel: 0177 123 45 678 910\\r\\n\\r\\n   mehr...|\r'
expect_line 2 $'2|Anna Adler (gefunden)|||||\r'
[ "$(wc -l <"$file")" -eq 3 ] || fail "expected three lines, found $(wc -l <"$file")"
# --- a file-size limit smaller than the new file ----------------------------
# The save fails like a full disk: the program lives on with every edit, the
# old file stays as it was and no temporary file is left behind.
{
  printf '|Name|Telefon|Adresse|Geburtstag|info|\r\n'
  for i in $(seq 11); do printf '%d|Eintrag %02d||||%068d|\r\n' "$i" "$i" 0; done
} >"$file"
before=$(od -An -tx1 "$file")
[ "$(wc -c <"$file")" -lt 1024 ] || fail "the file for the limit must be below 1 KiB"
start 1
sig_ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$app_pid/status")
(( (0x$sig_ignored >> 24) & 1 )) || fail "the program does not ignore SIGXFSZ (SigIgn $sig_ignored)"
click 29 20
type_text "Zu lang für die Grenze"
"$send_close" "$window" || fail "could not ask the window to close"
question=$(wait_window '^Best') || fail "no save question"
xdotool windowfocus --sync "$question"
xdotool key Return
wait_dialog '^Ordalis$' >/dev/null || fail "no error box after the failed save"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended during the save"
[ "$(od -An -tx1 "$file")" = "$before" ] || fail "the failed save changed the file"
# (The recovery record of the edits and its copy of the file stay: the
# program has not ended yet.)
leftovers=$(find "$work/Ordalis" -name '.Ordalis.tamru.*' ! -name '.Ordalis.tamru.recovery-*' \
  ! -name '.Ordalis.tamru.base-*')
[ -z "$leftovers" ] || fail "temporary files were left behind: $leftovers"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

echo "e2e: all checks passed"
