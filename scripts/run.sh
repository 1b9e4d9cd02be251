#!/usr/bin/env bash
# Sets up, builds, and writes build/bin/border.ds.gba from the sample frame
# with the command line, beside the kestrin.dat and test.bin the build made.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target tamarell-cli tamarell_console_data
cd build/bin
./tamarell-cli --verbose "$@"
