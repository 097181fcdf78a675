#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run (Debian 12, as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
PKGS=(
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev lld
  qtbase5-dev qtbase5-dev-tools qttools5-dev-tools libqt5sql5-sqlite qtmultimedia5-dev libqt5multimedia5-plugins
  libtinyxml2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libfaad-dev
  libssl-dev
  libsqlite3-dev
  ffmpeg
  googletest libgtest-dev libgmock-dev
  xvfb xauth
  libx11-dev libxext-dev libxtst6
  libxcb1-dev libxcb-shm0-dev
  libxml2-utils
  desktop-file-utils
  clang libclang-rt-14-dev
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
