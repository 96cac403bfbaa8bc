#!/usr/bin/env bash
# The real program killed (SIGKILL) while "Ja" writes into a file that has a
# second name, at several bytes of the write (none, half, all but the
# last): the next start finishes the save from its complete copy, says so,
# and offers nothing more. Killed after a save replaced the file but before
# its recovery record went, the next start asks nothing and leaves the file
# as saved.
#
# usage: e2e_interrupted_save.sh <build dir> <send_close helper>
set -euo pipefail

source "$(dirname "$0")/e2e_session.sh"

shim="$build_dir/tests/libordalis_kill_shim.so"
[ -f "$shim" ] || fail "no kill shim at $shim"

printf -v before '%s\r\n' '|Name|Telefon|Adresse|Geburtstag|info|' '1|Zoe|||||' '2|adam|||||' \
  '3|Bert|||||'
printf -v after '%s\r\n' '|Name|Telefon|Adresse|Geburtstag|info|' '1|Zoe|||||' \
  '2|adam|||||' '3|Bertha Brecht|||||'

# edit_and_die <kill settings...>: the edit, then "Ja" with the shim set;
# the program must die by SIGKILL.
edit_and_die() {
  start_with env "$@"
  name_of_row 3
  xdotool key --clearmodifiers ctrl+a
  type_text "Bertha Brecht"
  sleep 2 # the record is written about a second after a change
  "$send_close" "$window" || fail "could not ask the window to close"
  question=$(wait_window '^Best') || fail "no save question"
  xdotool windowfocus --sync "$question"
  xdotool key Return
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 137 ] || fail "the save was not killed (exit status $status)"
}

# start_with <command prefix...>: start, with the shim and its settings.
start_with() {
  (cd "$work" && exec "$@" LD_PRELOAD="$shim" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" "$program") >"$work/app.log" 2>&1 &
  app_pid=$!
  wait_window '^Ordalis$' >/dev/null || fail "no main window"
  sleep 1
  window=$(largest_window '^Ordalis$')
}

# No box over the main window for three seconds.
expect_no_dialog() {
  local id
  for _ in $(seq 30); do
    id=$(xdotool search --onlyvisible --name '^Ordalis$' 2>/dev/null | grep -vx "$window" | head -n 1) || true
    [ -n "$id" ] && fail "a box appeared at the start: $(xdotool getwindowname "$id")"
    sleep 0.1
  done
}

size=${#after}
for at in 0 $((size / 2)) $((size - 1)); do
  printf '%s' "$before" >"$file"
  rm -f "$work/Ordalis/Zweitname.tamru" "$file.bak"
  ln "$file" "$work/Ordalis/Zweitname.tamru"
  edit_and_die ORDALIS_KILL_FILE="$file" ORDALIS_KILL_AFTER_BYTES="$at"
  cmp -s "$file" <(printf '%s' "$after") && fail "the kill at byte $at left the save complete"

  start
  note=$(wait_dialog '^Ordalis$') || fail "no note that the save was finished (byte $at)"
  xdotool windowfocus --sync "$note"
  xdotool key Return
  sleep 0.5
  expect_no_dialog
  close_answering n Nein
  cmp -s "$file" <(printf '%s' "$after") || {
    od -c "$file" >&2
    fail "after a kill at byte $at the file is not the saved table"
  }
  cmp -s "$file" "$work/Ordalis/Zweitname.tamru" || fail "the second name lost the file"
  left=$(find "$work/Ordalis" -name '.Ordalis.tamru.*' | wc -l)
  [ "$left" -eq 0 ] || fail "side files left after byte $at: $(ls -a "$work/Ordalis")"
done

# One name: the save replaces the file; killed right after that.
printf '%s' "$before" >"$file"
rm -f "$work/Ordalis/Zweitname.tamru" "$file.bak"
edit_and_die ORDALIS_KILL_FILE="$file" ORDALIS_KILL_AFTER_RENAME=1
cmp -s "$file" <(printf '%s' "$after") || fail "the replaced file is not the saved table"
start
expect_no_dialog
close_answering n Nein
cmp -s "$file" <(printf '%s' "$after") || fail "the file changed after a finished save"
left=$(find "$work/Ordalis" -name '.Ordalis.tamru.recovery-*' | wc -l)
[ "$left" -eq 0 ] || fail "the finished save's record was kept"
echo "e2e interrupted save: all checks passed"
