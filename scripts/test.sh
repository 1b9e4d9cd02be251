#!/usr/bin/env bash
# Sets up, builds and runs every test, in the three builds of
# CMakePresets.json: the normal build, the same tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, and the fuzz targets (with clang), which
# replay their corpora and search briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
for preset in default sanitize fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done
