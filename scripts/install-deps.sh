#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the launcher need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  libcurl4-openssl-dev ca-certificates curl openssl
  nlohmann-json3-dev libtomlplusplus-dev libfmt-dev libssl-dev
  libstb-dev libtiff-dev libopenh264-dev
  libglfw3-dev libimgui-dev libfreetype-dev libgl1-mesa-dev libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth x11-utils openbox zenity xdg-utils
  python3-pil python3-numpy
  fonts-dejavu-core fonts-symbola
  clang-16 libclang-rt-16-dev clang-format
  openjdk-17-jdk-headless ffmpeg xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
