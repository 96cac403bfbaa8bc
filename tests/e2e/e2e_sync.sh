#!/usr/bin/env bash
# The installed program with a CardDAV account, in a real X server, in a
# desktop session of its own (a D-Bus session bus, an unlocked keyring,
# the accessibility bus) beside a real Radicale: the account set up by
# --sync-setup with the password in the keyring; the window's sync at the
# start brings the server's contact in and sends the file's up; the phone
# changes a contact on the server and F5 shows the change in the open
# table; a name typed in the window goes to the server with F5's "Speichern
# und abgleichen", and the phone reads it back; Ctrl+Shift+K opens the
# account's dialog and Escape leaves the account as it was; "Ja" at
# closing saves the table with all of it, and the password is in no file.
#
# usage: e2e_sync.sh <build dir> <send_close helper>
set -euo pipefail
[ -n "${E2E_TRACE:-}" ] && set -x

# The keyring and the screen reader's bus need a session bus; the test has
# its own.
if [ -z "${ORDALIS_E2E_SESSION_BUS:-}" ]; then
  export ORDALIS_E2E_SESSION_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi

source "$(dirname "$0")/e2e_session.sh"
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
reader() { "$python" "$here/window_reader.py" "$@"; }

# --- the desktop: its folders, the keyring, the accessibility bus ----------
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The login keyring is made with this password and left unlocked.
gnome-keyring-daemon --unlock --components=secrets --foreground \
  < <(printf 'Schlüsselbund-Passwort') >"$work/keyring.log" 2>&1 &
helper_pids+=($!)
for _ in $(seq 200); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true' && break
  sleep 0.1
done
dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true' ||
  fail "no secret store on the session bus: $(cat "$work/keyring.log")"

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
helper_pids+=($!)

# --- the server and the phone ------------------------------------------------
user=anna
password='Geheim-42 ä'
port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
server="http://127.0.0.1:$port"
mkdir -p "$work/radicale/storage"
printf '%s:%s\n' "$user" "$password" >"$work/radicale/users"
cat >"$work/radicale/config" <<EOF
[server]
hosts = 127.0.0.1:$port
[auth]
type = htpasswd
htpasswd_encryption = plain
htpasswd_filename = $work/radicale/users
delay = 0
[storage]
filesystem_folder = $work/radicale/storage
[web]
type = none
[logging]
level = info
mask_passwords = True
EOF
"$python" -m radicale --config "$work/radicale/config" >"$work/radicale.log" 2>&1 &
helper_pids+=($!)
timeout 20 bash -c "until (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; do sleep 0.1; done" ||
  fail "Radicale does not answer: $(cat "$work/radicale.log")"

phone() { "$python" "$here/../common/dav/phone.py" "$server/" "$user" "$password" "$@"; }
book=/$user/kontakte/
phone mkbook "$book" Kontakte >/dev/null || fail "the phone could not make the address book"
printf '%s\r\n' BEGIN:VCARD VERSION:3.0 UID:bert-berg-1 'FN:Bert Berg' 'N:Berg;Bert;;;' \
  'TEL:0171 111' END:VCARD | phone put "${book}bert.vcf" - --create >/dev/null ||
  fail "the phone could not store Bert's card"

# The href of the card whose text holds $1, empty if none does.
card_with() {
  local href
  for href in $(phone list "$book" | "$python" -c 'import json, sys; print("\n".join(json.load(sys.stdin)))'); do
    phone get "$href" | grep -q "$1" && { echo "$href"; return 0; }
  done
  return 0
}

# --- the account --------------------------------------------------------------
printf '%s\r\n' '|Name|Telefon|Adresse|Geburtstag|info|' '1|Anna Adler|030 1234567||||' >"$file"
(cd "$work/Ordalis" && printf '%s\n' "$password" |
  env -u QT_QPA_PLATFORM ./Ordalis --sync-setup "$server$book" "$user") >"$work/setup.log" 2>&1 ||
  fail "--sync-setup failed: $(cat "$work/setup.log")"
[ -f "$file.sync" ] || fail "--sync-setup wrote no account"
grep -rqF "$password" "$work/Ordalis" && fail "the password lies in a file beside the program"

# --- the window: its sync at the start -------------------------------------------
start_reading() {
  (cd "$work" && exec env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program") >"$work/app.log" 2>&1 &
  app_pid=$!
  wait_window '^Ordalis$' >/dev/null || fail "no main window"
  sleep 1
  window=$(largest_window '^Ordalis$')
}
synced='^Abgeglichen [0-2][0-9]:[0-5][0-9]: '

start_reading
said=$(reader wait-status "$synced") || fail "no sync after the start"
echo "after the start: $said"
grep -q 'Bert Berg' "$file" || fail "the start's sync did not save Bert's card into the file"
anna=$(card_with 'FN:Anna Adler')
[ -n "$anna" ] || fail "the start's sync did not send Anna to the server"

# The rows as the grid shows them: which one is Bert's.
bert_row=""
for row in 1 2; do
  [ "$(reader cell "$row" 1)" = "Bert Berg" ] && bert_row=$row
done
[ -n "$bert_row" ] || fail "Bert is not in the open table"
[ "$(reader cell "$bert_row" 2)" = "0171 111" ] || fail "Bert's number in the table: $(reader cell "$bert_row" 2)"

# --- the phone changes Bert; F5 shows it -------------------------------------------
phone edit "${book}bert.vcf" '0171 111' '0171 222' >/dev/null || fail "the phone could not edit Bert"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers F5
said=$(reader wait-status "${synced}.*1 geändert") || fail "F5 did not bring the phone's change"
echo "after F5: $said"
shown=$(reader cell "$bert_row" 2)
[ "$shown" = "0171 222" ] || fail "after F5 the table shows Bert's number as '$shown'"

# --- a name typed here reaches the server -----------------------------------------
anna_row=$((3 - bert_row))
name_of_row "$anna_row"
xdotool key --clearmodifiers ctrl+a
type_text "Anna Adler-Berg"
xdotool key --clearmodifiers F5
# With the change unsaved, F5 asks first; its default saves and syncs.
question=$(wait_dialog '^Ordalis$') || fail "F5 with an unsaved change asked nothing"
xdotool windowfocus --sync "$question"
xdotool key Return
reader wait-status "$synced" >/dev/null || fail "no sync after 'Speichern und abgleichen'"
phone get "$anna" | grep -q 'FN:Anna Adler-Berg' ||
  fail "the server's card of Anna: $(phone get "$anna")"

# --- Ctrl+Shift+K opens the account's dialog; Escape leaves the account -------------
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+shift+k
# The prefix keeps the pattern free of the umlaut in "für".
account=$(wait_dialog '^Konto') || fail "Ctrl+Shift+K opened no account dialog"
xdotool windowfocus --sync "$account"
xdotool key Escape
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Konto' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^Konto' >/dev/null 2>&1 && fail "Escape left the account dialog open"
[ -f "$file.sync" ] || fail "closing the account dialog removed the account"

# --- "Ja" at closing saves it all --------------------------------------------------
name_of_row "$bert_row"
xdotool key --clearmodifiers End
type_text " (Handy)"
close_and_save
grep -q '|Bert Berg (Handy)|0171 222|' "$file" || fail "the file holds no Bert with both changes: $(cat "$file")"
grep -q '|Anna Adler-Berg|030 1234567|' "$file" || fail "the file holds no renamed Anna: $(cat "$file")"
[ "$(wc -l <"$file")" -eq 3 ] || fail "expected three lines, found $(wc -l <"$file")"
# The keyring keeps it encrypted; no other file, and nothing the program said, holds it.
leaks=$(grep -rlF "$password" "$work/Ordalis" "$HOME" "$work/app.log" 2>/dev/null || true)
[ -z "$leaks" ] || fail "the password lies in $leaks"

echo "e2e sync: all checks passed"
