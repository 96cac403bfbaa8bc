#!/usr/bin/env bash
# The real program under an address-space limit, with a file of short rows
# that does not fit into it: the load fails with "Zu wenig Arbeitsspeicher",
# the main window still opens and answers, the closing save asks before it
# overwrites the unread file, and "Nein" leaves the file as it was.
#
# usage: e2e_out_of_memory.sh <build dir> <send_close helper>
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"

# The sanitizer reserves far more address space than any limit here allows.
if ldd "$program" | grep -q libasan; then
  echo "e2e out of memory: skipped, the program is built with AddressSanitizer"
  exit 77
fi

# The program itself, with its libraries and the X connection, takes about
# 450 MB of addresses. 20 M rows need more than a gigabyte in the table, so
# their read runs out of memory long before its end. 10 M rows fit on the
# machines tried, and it is the room the window takes for them that runs
# out, once the read is done.
run_with_rows() {
  echo "-- $1 rows"
  {
    printf '%s\r\n' '|Name|Telefon|Adresse|Geburtstag|info|'
    awk -v rows="$1" 'BEGIN { for (i = 0; i < rows; i++) printf "1|a\r\n" }'
  } >"$file"
  before=$(cksum <"$file")

  (cd "$work" && ulimit -v 900000 && exec "$program") >"$work/app.log" 2>&1 &
  app_pid=$!
  box=$(timeout 60 xdotool search --sync --onlyvisible --name '^Ordalis$' | head -n 1) ||
    fail "no error box"
  sleep 0.5
  window=$(largest_window '^Ordalis$')
  [ "$(width_of "$window")" -lt 600 ] || fail "the main window opened before the error was shown"
  xdotool windowfocus --sync "$box"
  xdotool key Return

  main_window=""
  for _ in $(seq 150); do
    window=$(largest_window '^Ordalis$')
    if [ -n "$window" ] && [ "$(width_of "$window")" -ge 600 ]; then
      main_window=$window
      break
    fi
    sleep 0.2
  done
  [ -n "$main_window" ] || fail "the main window did not open after the error"
  window=$main_window

  # "Ja", then "Zurück" at the question about the unread file: nothing written.
  "$send_close" "$window" || fail "could not ask the window to close"
  question=$(wait_window '^Best') || fail "no save question"
  xdotool windowfocus --sync "$question"
  xdotool key Return
  unread=$(wait_dialog '^Ordalis$') || fail "no question before overwriting the unread file"
  xdotool windowfocus --sync "$unread"
  xdotool key Escape
  sleep 0.5
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended at Zurück"
  [ "$(cksum <"$file")" = "$before" ] || fail "the file changed at Zurück"

  # "Nein" closes without writing.
  close_answering n Nein
  [ "$(cksum <"$file")" = "$before" ] || fail "the file changed at Nein"
}

run_with_rows 20000000
run_with_rows 10000000
echo "e2e out of memory: all checks passed"
