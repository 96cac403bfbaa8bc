#!/usr/bin/env bash
# Takes a picture of the main window with a few addresses, under Xvfb, for
# the README: docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORDALIS_TESTS=OFF >/dev/null
cmake --build build/release --target Ordalis >/dev/null

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
trap '[ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT

cp build/release/app/Ordalis "$work/"
# A small address book in the file's own format (Windows-1252, CR LF).
printf '%s\r\n' \
  '|Name|Telefon|Adresse|Geburtstag|info|' \
  '1|Anna Schmidt|030 1234567|Lindenstra'$'\xdf''e 12\r\n10115 Berlin|14.03.1985|Tennis dienstags|' \
  '2|Bernd M'$'\xfc''ller|089 445566|Leopoldstr. 7\r\n80802 M'$'\xfc''nchen|02.11.1962||' \
  '3|Clara Wei'$'\xdf''|0221 998877|Aachener Str. 201\r\n50931 K'$'\xf6''ln|27.06.1990|Nachbarin\r\n"Wichtig": Schl'$'\xfc''ssel|' \
  '4|Dieter Hoffmann|040 3344556|Elbchaussee 88\r\n22763 Hamburg|09.01.1955|Onkel|' \
  '5|Elke Fischer|0711 223344|K'$'\xf6''nigstra'$'\xdf''e 3\r\n70173 Stuttgart||neue Nummer?|' \
  '6|Frank Becker|069 7788990|Berger Str. 45\r\n60316 Frankfurt|18.08.1978||' \
  '7|Gabi Wagner|0351 556677|Prager Str. 10\r\n01069 Dresden|30.12.1983|Kollegin|' \
  '8|Hans Sch'$'\xe4''fer|0511 121314|Lister Meile 5\r\n30161 Hannover|05.05.1949||' \
  '9|Ingrid Koch|0341 909090|Karl-Liebknecht-Str. 9\r\n04107 Leipzig|21.02.1971|Chor|' \
  >"$work/Ordalis.tamru"

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1100x700x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 display_number <&3
export DISPLAY=":$display_number"

# German regional settings, so the birthdays read as dates.
LANG=de_DE.UTF-8 LC_CTYPE=C.UTF-8 "$work/Ordalis" >/dev/null 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ordalis$' | head -n 1)
sleep 1.5 # the birthday check runs a second after the start
xdotool mousemove --window "$window" 165 $((67 + 35 * 2 + 17)) click 1
sleep 0.5
import -window "$window" docs/screenshot.png
echo "docs/screenshot.png"
