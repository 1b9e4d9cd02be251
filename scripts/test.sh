#!/usr/bin/env bash
# Sets up, builds and runs every test, in the three builds of
# CMakePresets.json: the normal build, the same tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, and the fuzz targets (with clang), which
# replay their corpora and search briefly. Then, once and alone, the
# headline figures against their goals (ctest --preset speed), which print
# their table.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
for preset in default sanitize fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done

# Timed figures, after every other test so that nothing of ours runs beside
# them.
ctest --preset speed
