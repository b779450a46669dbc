#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the launcher need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  libcurl4-openssl-dev ca-certificates curl openssl
  nlohmann-json3-dev libtomlplusplus-dev libfmt-dev libssl-dev
  libstb-dev libtiff-dev libopenh264-dev libutf8proc-dev
  libglfw3-dev libimgui-dev libfreetype-dev libgl1-mesa-dev libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth x11-utils openbox zenity xdg-utils
  python3 python3-pil python3-numpy python3-fonttools
  fonts-dejavu-core fonts-symbola
  clang-16 libclang-rt-16-dev clang-format
  openjdk-17-jdk-headless ffmpeg xdotool
  # ss and gdb: the tests' report of what a stuck X client and its server were doing
  iproute2 gdb
  # strace: the check that the benchmarks ask nothing outside the machine
  strace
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
# Bounded: a stalled mirror or a lock held by another apt fails here, saying so, rather than
# holding up whatever waits for the packages. Limits in seconds.
update_limit=300 install_limit=900
apt_options=(-o DPkg::Lock::Timeout=120 -o Acquire::http::Timeout=60 -o Acquire::Retries=3)
# apt_bounded LIMIT ARGS...: apt-get ARGS, ended after LIMIT seconds.
apt_bounded() {
  local limit=$1
  shift
  local status=0
  $SUDO timeout -k 30 "$limit" apt-get "${apt_options[@]}" "$@" || status=$?
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    echo "install-deps.sh: apt-get $1 did not finish within $limit s" >&2
  fi
  return "$status"
}
apt_bounded "$update_limit" update -q
apt_bounded "$install_limit" install -y -q --no-install-recommends "${missing[@]}"
