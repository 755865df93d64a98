#!/usr/bin/env bash
# Installs the Debian packages Lumora builds, tests and runs with, when any is missing.
# Uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  libtiff-dev libopenjp2-7-dev libopenjp2-tools libpng-dev libjpeg-dev zlib1g-dev
  libcairo2-dev libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core
  xvfb xauth xdotool openbox poppler-utils libsane-dev sane-utils libx11-dev libxcb1-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
