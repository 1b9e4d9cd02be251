#!/usr/bin/env bash
# Builds the default preset and puts what Tamarell hands out into
# build/dist/, each named with the version:
#   tamarell-VERSION.html          the web page as one file, for any browser
#   tamarell-web-VERSION.zip       the page's folder, for a static web server
#   tamarell_VERSION_ARCH.deb      the Debian package (cpack)
# The GitHub workflows in .github/workflows/ run this after scripts/setup.sh.
#
#   scripts/dist.sh [--no-build] [BUILD_DIR]
#
# --no-build takes BUILD_DIR (default build/) as it is, already built.
# TAMARELL_DIST_DIR names another folder for the files (it is emptied).
set -euo pipefail
cd "$(dirname "$0")/.."

build_first=1
if [ "${1:-}" = --no-build ]; then
  build_first=0
  shift
fi
build=${1:-build}

if [ "$build_first" -eq 1 ]; then
  cmake --preset default >/dev/null
  cmake --build "$build" -j"$(nproc)"
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "dist: no project version in $build/CMakeCache.txt" >&2; exit 1; }
page=$build/web
for file in index.html tamarell.js tamarell.wasm tamarell-wasm.js tamarell.html; do
  [ -f "$page/$file" ] || { echo "dist: $page/$file is missing: build the web edition first" >&2; exit 1; }
done

dist=${TAMARELL_DIST_DIR:-$build/dist}
rm -rf "$dist"
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$page/tamarell.html" "$dist/tamarell-$version.html"

# The folder goes into the ZIP under a folder of its own name, so that
# unpacking it makes one folder.
folder=tamarell-web-$version
cp -r "$page" "$work/$folder"
(cd "$work" && cmake -E tar cf "$dist/$folder.zip" --format=zip "$folder")

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; echo "dist: cpack failed" >&2; exit 1; }
debs=("$work"/deb/tamarell_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "dist: cpack made no single tamarell_*.deb" >&2; exit 1; }
cp "${debs[0]}" "$dist/"

ls -l "$dist"
