#!/usr/bin/env bash
# Installs, as root on Debian 12, everything the module's build, tests and demo need.
# Does nothing when all of it is already there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config qt6-base-dev libqt6opengl6-dev libpugixml-dev
  # substitute web service, its TLS front and throw-away certificates
  php8.2-cli php8.2-soap php8.2-sqlite3 stunnel4 openssl curl
  # the window under a virtual display, driven as a user would, and its screenshots
  xvfb xauth xdotool x11-utils imagemagick fonts-liberation2 fonts-dejavu-core
  # fuzzing (libFuzzer comes with clang's runtime libraries)
  clang-14 libclang-rt-14-dev
  # the benchmark: peak memory of each run, its driver
  time python3
  # the slow-line benchmark: a server front that keeps connections, and the second peer
  nginx python3-zeep
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "Missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
fi
