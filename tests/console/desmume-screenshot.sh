#!/bin/sh
# desmume-screenshot.sh CARD GBA_IMAGE OUTPUT SECONDS
# Runs DeSmuME with CARD in slot 1 and GBA_IMAGE in the GBA slot on the X
# display that xvfb-run provides, waits SECONDS, and writes the top screen
# (the window's top-left 256 x 192 pixels) to OUTPUT as raw 8-bit RGB.
# The caller points HOME at a folder of its own: DeSmuME writes its
# settings there.
set -eu
card=$1
gba=$2
output=$3
seconds=$4

"${DESMUME_CLI:-desmume-cli}" --disable-sound --gbaslot-rom="$gba" "$card" >desmume.log 2>&1 &
emulator=$!
sleep "$seconds"
status=0
import -window root -crop 256x192+0+0 +repage -depth 8 "rgb:$output" || status=$?
kill "$emulator" 2>/dev/null || true
wait "$emulator" 2>/dev/null || true
exit "$status"
