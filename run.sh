#!/usr/bin/env bash
# Installs what is missing, builds Ordalis, installs it into dist/ and starts it.
# dist/ is the portable program folder: the address file Ordalis.tamru lives
# there next to the executable, and nothing here ever deletes or replaces it.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORDALIS_TESTS=OFF
cmake --build build/release --target Ordalis
cmake --install build/release --prefix dist

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Ordalis is built and installed as dist/Ordalis, but there is no display to show it on" >&2
  echo "(neither DISPLAY nor WAYLAND_DISPLAY is set). Start it from a desktop session." >&2
  exit 1
fi
exec ./dist/Ordalis
