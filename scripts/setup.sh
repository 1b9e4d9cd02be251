#!/usr/bin/env bash
# Installs the Debian packages Tamarell builds and tests with. Safe to run
# again: it only calls apt-get when something is missing.
set -euo pipefail

# What each is for: the build; tests and benchmarks; the window and the
# picture kinds; the loaders' settings files on an SD card (INI and JSON);
# the console template and its emulator tests (DeSmuME read through its GDB
# stub); Xvfb and ImageMagick for running and looking at the window; the
# window's fonts; the fuzz build (clang and its runtime for libFuzzer and the
# sanitizers); the desktop files' validators and the Debian package.
packages=(
  cmake g++ make pkg-config
  libgtest-dev libbenchmark-dev
  qt6-base-dev libjpeg-dev libpng-dev libwebp-dev libgif-dev libtiff-dev libheif-dev libimagequant-dev
  libinih-dev nlohmann-json3-dev
  binutils-arm-none-eabi libmgba-dev libunicorn-dev desmume gdb-multiarch xvfb xauth imagemagick
  fonts-dejavu-core fonts-dejavu-extra
  clang libclang-rt-dev
  desktop-file-utils appstream dpkg-dev man-db
  emscripten node-acorn chromium
)
# Node.js and npm come with the machine where they can; Debian's otherwise.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The browser tests' driver, from the npm registry at the versions of its lock
# file; it uses the Chromium above and never downloads a browser.
web_tests="$(dirname "$0")/../tests/web"
if [ ! -d "$web_tests/node_modules" ] || [ "$web_tests/package-lock.json" -nt "$web_tests/node_modules" ]; then
  echo "Installing the browser tests' npm packages"
  npm ci --prefix "$web_tests" --no-audit --no-fund --loglevel=error
fi
