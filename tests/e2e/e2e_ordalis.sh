#!/usr/bin/env bash
# Uses the installed program the way a person does, in a real X server:
# first start in an empty folder, edit the sample entry in the inline box,
# close the window with its close request, answer the question with the
# keyboard and check the saved bytes; start again, add an entry, search and
# edit the entry the search left visible, and check the file once more.
#
# usage: e2e_ordalis.sh <build dir> <send_close helper>
set -euo pipefail

build_dir=$1
send_close=$2
work=$(mktemp -d)
xvfb_pid=""
app_pid=""

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$work/app.log" ]; then
    echo "--- the program's output:" >&2
    tail -n 60 "$work/app.log" >&2
  fi
  if [ -n "${DISPLAY:-}" ]; then
    import -display "$DISPLAY" -window root "$work/failure.png" 2>/dev/null &&
      cp "$work/failure.png" "${TMPDIR:-/tmp}/e2e_ordalis_failure.png" &&
      echo "screen at the failure: ${TMPDIR:-/tmp}/e2e_ordalis_failure.png" >&2
  fi
  exit 1
}

# --- a display of our own ---------------------------------------------------
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 display_number <&3 || fail "Xvfb did not start"
export DISPLAY=":$display_number"
export QT_QPA_PLATFORM=xcb

# --- the installed program, alone in its folder ----------------------------
cmake --install "$build_dir" --prefix "$work/Ordalis" >/dev/null
program="$work/Ordalis/Ordalis"
[ -x "$program" ] || fail "the program was not installed"
file="$work/Ordalis/Ordalis.tamru"

# The first visible window whose name matches, waiting up to 30 seconds.
wait_window() {
  timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1
}

start() {
  (cd "$work" && exec "$program") >"$work/app.log" 2>&1 &
  app_pid=$!
  window=$(wait_window '^Ordalis$') || fail "no main window"
  sleep 1
}

# Window-relative spots: the top bar is 37 high, the header row 30, data
# rows 35; the number column is 50 wide and the name column 230.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
name_of_row() { click 165 $((67 + 35 * ($1 - 1) + 17)); }

type_text() {
  xdotool windowfocus --sync "$window"
  xdotool type --delay 40 "$1"
  sleep 0.3
}

close_and_save() {
  "$send_close" "$window" || fail "could not ask the window to close"
  # The question box's title is "Bestätigen"; the prefix keeps the pattern
  # free of letters that xdotool's pattern matching mishandles.
  question=$(wait_window '^Best') || fail "no save question"
  xdotool windowfocus --sync "$question"
  xdotool key Return
  for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the program is still running after Ja"
  wait "$app_pid" || fail "the program ended with an error"
  app_pid=""
}

expect_line() {
  local row=$1 expected=$2 actual
  actual=$(sed -n "$((row + 1))p" "$file")
  [ "$actual" = "$expected" ] || fail "line of row $row is '$actual', expected '$expected'"
}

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
echo "e2e: all checks passed"
