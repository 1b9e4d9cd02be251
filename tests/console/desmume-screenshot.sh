#!/bin/sh
# desmume-screenshot.sh CARD GBA_IMAGE OUTPUT SECONDS
# Runs DeSmuME with CARD in slot 1 and GBA_IMAGE in the GBA slot on the X
# display that xvfb-run provides and, once a second for SECONDS seconds,
# writes the top screen (the window's top-left 256 x 192 pixels) to
# OUTPUT.1, OUTPUT.2, ... as raw 8-bit RGB: how soon the picture shows
# depends on how busy the machine is.
# DeSmuME's output goes to desmume.log. The caller points HOME at a folder
# of its own: DeSmuME writes its settings there.
#
# DeSmuME 0.9.11 now and then quits at start-up with status 1 and no word
# why (seen about once in ten runs beside other busy processes); such a
# run is tried again, up to three times in all, and said so in the log.
set -u
card=$1
gba=$2
output=$3
seconds=$4

: >desmume.log
attempt=1
while :; do
  "${DESMUME_CLI:-desmume-cli}" --disable-sound --nojoy=1 --load-type=1 --gbaslot-rom="$gba" "$card" \
    >>desmume.log 2>&1 &
  emulator=$!
  status=0
  shot=1
  while [ "$shot" -le "$seconds" ] && sleep 1 && kill -0 "$emulator" 2>/dev/null; do
    import -window root -crop 256x192+0+0 +repage -depth 8 "rgb:$output.$shot" || status=$?
    shot=$((shot + 1))
  done
  if [ "$shot" -gt "$seconds" ]; then
    kill "$emulator" 2>/dev/null
    wait "$emulator" 2>/dev/null
    exit "$status"
  fi
  wait "$emulator"
  echo "desmume-screenshot.sh: DeSmuME ended early with status $? (attempt $attempt)" >>desmume.log
  attempt=$((attempt + 1))
  [ "$attempt" -le 3 ] || exit 3
done
