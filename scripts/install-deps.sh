#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; does nothing when all are there.
# With --program, only those that building and running the program need.
set -euo pipefail

# Building the program (the configuration also finds what the tests and benchmarks link),
# and running it: a broker, Hangul glyphs, and xdg-open for the menu's "INI 파일 열기".
packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev libx11-dev
  libmosquitto-dev libjsoncpp-dev
  mosquitto mosquitto-clients
  fonts-noto-cjk imagemagick xdg-utils
)
# The tests' second compiler, virtual screens and notification areas, and the desktop of the
# tray tests' StatusNotifierItem host without the rest of a desktop.
test_packages=(clang xvfb x11-utils trayer xdotool)
bare_packages=(xfce4-panel openbox dbus-daemon)
if [ "${1:-}" = --program ]; then
  test_packages=()
  bare_packages=()
fi

missing_of() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || echo "$package"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}" "${test_packages[@]}")
mapfile -t missing_bare < <(missing_of "${bare_packages[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_bare[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]} ${missing_bare[*]}"
"${as_root[@]}" apt-get update -qq
install=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq)
[ ${#missing[@]} -eq 0 ] || "${install[@]}" "${missing[@]}"
[ ${#missing_bare[@]} -eq 0 ] || "${install[@]}" --no-install-recommends "${missing_bare[@]}"
