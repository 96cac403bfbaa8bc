#!/usr/bin/env bash
# The installed program as a screen reader meets it, in a real X server and
# in what a Wayland session's environment looks like (no platform chosen,
# XDG_SESSION_TYPE=wayland): its window comes up on the X server with the
# class its desktop entry names; over the accessibility bus every control
# has a name, pressing the add button through its action adds a row, and the
# status line's new text is heard. Saving afterwards writes the new row.
#
# usage: e2e_screen_reader.sh <build dir> <send_close helper>
set -euo pipefail

# Screen readers reach programs through a session bus; the test has its own.
if [ -z "${ORDALIS_E2E_SESSION_BUS:-}" ]; then
  export ORDALIS_E2E_SESSION_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi

source "$(dirname "$0")/e2e_session.sh"
here=$(cd "$(dirname "$0")" && pwd)

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
helper_pids+=($!)

printf '%s\r\n' '|Name|Telefon|Adresse|Geburtstag|info|' '1|Anna|030 1234567|||Chor|' \
  '2|Bert||||' >"$file"

# No platform chosen, session variables that say Wayland.
(cd "$work" && exec env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland \
  WAYLAND_DISPLAY=wayland-ordalis-e2e QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  "$work/Ordalis/Ordalis") >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ordalis$' | head -n 1) ||
  fail "no main window on the X server"
sleep 1

# Docks match the window to the menu entry by its class.
XDG_DATA_HOME="$work/data" "$work/Ordalis/desktop-entry.sh" >/dev/null ||
  fail "the launcher script failed"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$work/data/applications/ordalis.desktop")
xprop -id "$window" WM_CLASS | grep -q ", \"$wm_class\"\$" ||
  fail "the window's class ($(xprop -id "$window" WM_CLASS)) is not the entry's $wm_class"

/usr/bin/python3 "$here/screen_reader.py" 2 || fail "the screen reader's checks failed"

close_and_save
[ "$(sed -n 4p "$file")" = $'3||||||\r' ] || fail "the added row was not saved: $(od -c "$file" | tail -3)"
[ "$(wc -l <"$file")" -eq 4 ] || fail "expected four lines, found $(wc -l <"$file")"
echo "e2e screen reader: all checks passed"
