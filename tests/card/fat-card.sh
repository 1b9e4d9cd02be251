#!/usr/bin/env bash
# tamarell-cli on the file systems of real SD cards: a FAT32 image made by
# mkfs.vfat and mounted through fusefat, or an exFAT image made by
# mkfs.exfat on a loop device and mounted through exfat-fuse (neither has
# unnamed temporary files, so every output goes through a named one). On
# the card: a run that writes every loader's border, a second that replaces
# every file, per-game borders written and replaced, and SIGTERM during a
# long run, after which no temporary file may be left.
#   fat-card.sh TAMARELL-CLI fat32|exfat
set -euo pipefail
cli=$1
kind=$2

fail() {
  echo "FAIL ($kind): $*" >&2
  exit 1
}

work=$(mktemp -d)
card=$work/card
mkdir "$card"
loop=
cleanup() {
  if mountpoint -q "$card"; then
    fusermount -u "$card" 2>/dev/null || umount -l "$card"
  fi
  if [ -n "$loop" ]; then losetup -d "$loop"; fi
  rm -rf "$work"
}
trap cleanup EXIT

truncate -s 160M "$work/card.img"
case $kind in
  fat32)
    mkfs.vfat -F 32 "$work/card.img" >/dev/null
    fusefat -o rw+ "$work/card.img" "$card" >/dev/null 2>&1
    ;;
  exfat)
    mkfs.exfat "$work/card.img" >/dev/null
    # exfat-fuse mounts block devices only.
    loop=$(losetup -f --show "$work/card.img")
    mount.exfat-fuse "$loop" "$card" >/dev/null 2>&1
    ;;
  *) fail "unknown file system" ;;
esac
mountpoint -q "$card" || fail "the image was not mounted"

# Every loader, laid out as each leaves its files.
mkdir -p "$card/_nds/TWiLightMenu" "$card/_gba" "$card/_nds/akmenunext/ui/zelda" "$card/3ds/open_agb_firm"
printf '[emulation]\nframe=true\n' >"$card/_gba/gbarunner2.ini"
printf '{}' >"$card/_gba/gbarunner3.json"
printf 'SignDir\t/GBA_SIGN\n' >"$card/GBA_ExpLoader.ini"
printf '[system]\nuiName=zelda\n' >"$card/_nds/akmenunext/globalsettings.ini"
printf '[video]\nscaler=none\n' >"$card/3ds/open_agb_firm/config.ini"
borders=(_nds/TWiLightMenu/gbaborders/default.png _gba/frames/default.bin _gba/border.bmp gbaframe.bmp
         _nds/akmenunext/ui/zelda/gbaframe.bmp 3ds/open_agb_firm/border.bgr)

no_temporaries() {
  local left
  left=$(find "$card" -name '.tamarell-*')
  [ -z "$left" ] || fail "temporary files were left: $left"
}

# The first run writes every file, the second replaces each one.
for run in new "replaced the one there"; do
  [ "$run" = new ] && options=() || options=(--dither ordered)
  report=$("$cli" --sd-root "$card" "${options[@]}") || fail "the run that should say '$run' failed"
  [ "$(grep -c "($run)" <<<"$report")" -eq 6 ] || fail "not every loader's file was $run: $report"
  no_temporaries
  for border in "${borders[@]}"; do
    "$cli" --check "$card/$border" >/dev/null || fail "$border is not shown by its loader after the run ($run)"
  done
done

# Per-game borders for many games: written, then replaced.
games=40
game_args=()
for ((i = 0; i < games; i++)); do
  rom=$work/rom$i.gba
  head -c 172 /dev/zero >"$rom"
  printf 'G%03d' "$i" >>"$rom"
  head -c 20 /dev/zero >>"$rom"
  game_args+=(--game "$rom")
done
"$cli" --target gbarunner2 --sd-root "$card" "${game_args[@]}" >/dev/null || fail "the run of $games games failed"
"$cli" --target gbarunner2 --sd-root "$card" "${game_args[@]}" >/dev/null ||
  fail "the second run of $games games failed"
[ "$(find "$card/_gba/frames" -name 'G*.bin' | wc -l)" -eq "$games" ] || fail "not every game has its border"
no_temporaries

# SIGTERM while the games' borders are being replaced: the run ends by the
# signal, and no temporary file is left.
"$cli" --target gbarunner3 --sd-root "$card" "${game_args[@]}" >/dev/null || fail "the gbarunner3 run failed"
"$cli" --target gbarunner3 --sd-root "$card" --dither ordered "${game_args[@]}" >/dev/null &
pid=$!
seen=
for ((tries = 0; tries < 20000; tries++)); do
  if compgen -G "$card/_gba/borders/.tamarell-*" >/dev/null; then
    seen=1
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
done
kill -TERM "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
[ -n "$seen" ] || fail "the run ended before a temporary file was seen (status $status)"
[ "$status" -eq 143 ] || fail "the run did not end by SIGTERM (status $status)"
no_temporaries
# A full card: the run fails with the reason, every border that stood there
# is left whole, and no temporary file is left.
before=$(cd "$card" && sha256sum "${borders[@]}")
head -c 200M /dev/zero >"$card/filler" 2>/dev/null || true
if "$cli" --sd-root "$card" --fit cover --background '#123456' >"$work/full.out" 2>"$work/full.err"; then
  fail "a run on a full card said it wrote everything"
fi
# (fusefat reports a full FAT32 card as "Operation not permitted", exFAT's
# driver as no space left: the message names the file and passes that on.)
grep -q "^Cannot write file $card/" "$work/full.err" || fail "the full card's failure does not name the file: $(cat "$work/full.err")"
no_temporaries
[ "$(cd "$card" && sha256sum "${borders[@]}")" = "$before" ] || fail "a border on the full card was changed or cut"
rm -f "$card/filler"

echo "ok ($kind): every file written, replaced, nothing left after SIGTERM or on a full card"
