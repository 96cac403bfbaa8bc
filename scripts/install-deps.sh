#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Ordalis
# needs, and nothing when all of them are already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools qt6-translations-l10n
  libqscintilla2-qt6-dev libqscintilla2-qt6-l10n libicu-dev libgl-dev
  qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  libx11-dev libxcb1-dev xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick
  fonts-dejavu-core
  tzdata dbus at-spi2-core python3-pyatspi desktop-file-utils
  clang libclang-rt-14-dev
  libcsv-dev
  python3-vobject khard python3-gi gir1.2-ebookcontacts-1.2 gnumeric
  acl time
  radicale openssl vdirsyncer
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus-bin dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run=(sudo)
elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
  run=(sudo)
else
  echo "error: these packages are missing and I cannot install them without root rights:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -q
"${run[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
