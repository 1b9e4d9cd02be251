#!/usr/bin/env bash
# Installs the Debian packages Tamarell builds and tests with. Safe to run
# again: it only calls apt-get when something is missing.
set -euo pipefail

# What each is for: the build; tests and benchmarks; the window and the
# picture kinds; the loaders' settings files on an SD card (INI and JSON)
# and the FAT32 and exFAT file systems the card tests mount through FUSE;
# the console template and its emulator tests (DeSmuME read through its GDB
# stub); Xvfb and ImageMagick for running and looking at the window (and
# ImageMagick for the photo benchmark to race); the
# window's fonts; the fuzz build (clang and its runtime for libFuzzer and the
# sanitizers); the desktop files' validators and the Debian package; the
# two browsers the web page is tested in.
packages=(
  cmake g++ make pkg-config
  libgtest-dev libbenchmark-dev
  qt6-base-dev libjpeg-dev libpng-dev libwebp-dev libgif-dev libtiff-dev libheif-dev liblcms2-dev libimagequant-dev
  libinih-dev nlohmann-json3-dev dosfstools exfatprogs fusefat exfat-fuse
  binutils-arm-none-eabi libmgba-dev libunicorn-dev desmume gdb-multiarch xvfb xauth imagemagick
  fonts-dejavu-core fonts-dejavu-extra
  clang libclang-rt-dev
  desktop-file-utils appstream dpkg-dev man-db
  emscripten node-acorn chromium firefox-esr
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

# From the npm registry at the versions of their lock files: the browser
# tests' driver (it uses the Chromium and Firefox ESR above and never
# downloads a browser), and the ZIP writer the web page bundles at build time.
for folder in tests/web web; do
  packages_folder="$(dirname "$0")/../$folder"
  if [ ! -d "$packages_folder/node_modules" ] || [ "$packages_folder/package-lock.json" -nt "$packages_folder/node_modules" ]; then
    echo "Installing the npm packages of $folder"
    npm ci --prefix "$packages_folder" --no-audit --no-fund --loglevel=error
  fi
done
