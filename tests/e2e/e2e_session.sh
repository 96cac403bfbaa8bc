# Shared by the end-to-end tests: a display of their own, the installed
# program alone in a fresh folder, and how to start, drive and close it.
# Sourced; expects $1 = build dir and $2 = send_close helper.

build_dir=$1
send_close=$2
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
# Further helpers a test starts (an accessibility bus), ended with the rest.
helper_pids=()

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  for pid in "${helper_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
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
      cp "$work/failure.png" "${TMPDIR:-/tmp}/$(basename "$0" .sh)_failure.png" &&
      echo "screen at the failure: ${TMPDIR:-/tmp}/$(basename "$0" .sh)_failure.png" >&2
  fi
  exit 1
}

# --- a display of our own ---------------------------------------------------
exec 3<> <(:)
Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 display_number <&3 || fail "Xvfb did not start"
export DISPLAY=":$display_number"
export QT_QPA_PLATFORM=xcb

# The umlauts and the sharp s get keys of their own, which the server keeps
# since it does not reset when its last client leaves (-noreset). Without
# them xdotool lends a spare key for each such character and takes it back
# at once, and a program slow to read the key, on a busy machine, sees no
# character.
spare_keys=($(xmodmap -pke | awk 'NF == 3 && $2 > 8 { print $2 }'))
lower_keysyms=(adiaeresis odiaeresis udiaeresis ssharp)
upper_keysyms=(Adiaeresis Odiaeresis Udiaeresis ssharp)
# One spare key stays free for xdotool's other characters.
[ ${#spare_keys[@]} -gt ${#lower_keysyms[@]} ] || fail "the X server has no spare keys"
for i in "${!lower_keysyms[@]}"; do
  xmodmap -e "keycode ${spare_keys[$i]} = ${lower_keysyms[$i]} ${upper_keysyms[$i]}"
done

# --- the installed program, alone in its folder ----------------------------
cmake --install "$build_dir" --prefix "$work/Ordalis" >/dev/null
program="$work/Ordalis/Ordalis"
[ -x "$program" ] || fail "the program was not installed"
file="$work/Ordalis/Ordalis.tamru"

# The first visible window whose name matches, waiting up to 30 seconds.
wait_window() {
  timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1
}

# start [file size limit in KiB]
start() {
  (cd "$work" && ulimit -f "${1:-unlimited}" && exec "$program") >"$work/app.log" 2>&1 &
  app_pid=$!
  wait_window '^Ordalis$' >/dev/null || fail "no main window"
  sleep 1
  window=$(largest_window '^Ordalis$')
}

width_of() {
  xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'
}

# Dialogs share the main window's caption "Ordalis"; the main window is the
# largest of them.
largest_window() {
  local id best="" best_area=0 w h
  for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    read -r w h < <(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    if [ $((w * h)) -gt "$best_area" ]; then
      best=$id
      best_area=$((w * h))
    fi
  done
  echo "$best"
}

# A visible window of that caption other than the main window, waiting up
# to 10 seconds.
wait_dialog() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "$window" | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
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

close_and_save() { close_answering Return Ja; }

# close_answering <key> <answer's name>: asks the window to close and gives
# the save question that key; the program must end without an error.
close_answering() {
  "$send_close" "$window" || fail "could not ask the window to close"
  # The question box's title is "Bestätigen"; the prefix keeps the pattern
  # free of letters that xdotool's pattern matching mishandles.
  question=$(wait_window '^Best') || fail "no save question"
  xdotool windowfocus --sync "$question"
  xdotool key "$1"
  for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the program is still running after $2"
  wait "$app_pid" || fail "the program ended with an error"
  app_pid=""
}

expect_line() {
  local row=$1 expected=$2 actual
  actual=$(sed -n "$((row + 1))p" "$file")
  [ "$actual" = "$expected" ] || fail "line of row $row is '$actual', expected '$expected'"
}

