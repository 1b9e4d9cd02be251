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

# Waits until the run $pid has a temporary file among GBARunner3's borders,
# or has ended; seen=1 in the first case.
wait_for_temporary() {
  seen=
  for ((tries = 0; tries < 20000; tries++)); do
    if compgen -G "$card/_gba/borders/.tamarell-*" >/dev/null; then
      seen=1
      return
    fi
    kill -0 "$1" 2>/dev/null || return
  done
}

# SIGTERM while the games' borders are being replaced: the run ends by the
# signal, and no temporary file is left.
"$cli" --target gbarunner3 --sd-root "$card" "${game_args[@]}" >/dev/null || fail "the gbarunner3 run failed"
"$cli" --target gbarunner3 --sd-root "$card" --dither ordered "${game_args[@]}" >/dev/null &
pid=$!
wait_for_temporary "$pid"
kill -TERM "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
[ -n "$seen" ] || fail "the run ended before a temporary file was seen (status $status)"
[ "$status" -eq 143 ] || fail "the run did not end by SIGTERM (status $status)"
no_temporaries

# SIGKILL while a batch of the library's files is open leaves their named
# temporaries; the next run removes them, says so, and leaves none.
art=$work/art
mkdir -p "$art" "$card/lib"
for ((i = 0; i < 90; i++)); do
  code=$(printf 'L%03d' "$i")
  { head -c 172 /dev/zero; printf '%s' "$code"; head -c 20 /dev/zero; } >"$card/lib/$code.gba"
done
# GBARunner3's border from the first runs is every game's picture.
for ((i = 0; i < 90; i++)); do cp "$card/_gba/border.bmp" "$art/$(printf 'L%03d' "$i").bmp"; done
"$cli" --sd-root "$card" --game-art "$art" --target gbarunner3 >/dev/null &
pid=$!
wait_for_temporary "$pid"
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ -n "$seen" ] || fail "the library's run ended before a temporary file was seen"
left=$(find "$card" -name '.tamarell-*' | wc -l)
report=$("$cli" --sd-root "$card" --game-art "$art" --target gbarunner3) || fail "the run after SIGKILL failed"
[ "$(grep -c ': removed, a temporary file an earlier run left' <<<"$report")" -eq "$left" ] ||
  fail "not every temporary that SIGKILL left ($left) was said to be removed: $report"
no_temporaries
rm -rf "$card/lib"

# Names the card takes for one: two games whose names differ only in a
# letter's case past ASCII would write one border, and are refused before
# anything is written; game codes in two cases with one picture write one
# file, counted once.
mkdir -p "$card/names/x" "$card/names/y"
printf 'SignDir\t/GBA_SIGN\n' >"$card/GBA_ExpLoader.ini"
rom_for() { { head -c 172 /dev/zero; printf '%s' "$2"; head -c 20 /dev/zero; } >"$1"; }
# fusefat stores no name past ASCII at all ("Operation not permitted"), so
# on FAT32 through it the clash cannot be laid out; exFAT's driver folds
# them as the card does.
if (rom_for "$card/names/x/$(printf '\xc3\x89')mile.gba" EMIL) 2>/dev/null; then
  rom_for "$card/names/y/$(printf '\xc3\xa9')mile.gba" EMIM
  rm -rf "$art"; mkdir -p "$art"
  cp "$card/_gba/border.bmp" "$art/EMIL.bmp"
  cp "$card/_nds/TWiLightMenu/gbaborders/default.png" "$art/EMIM.png"
  before=$(cd "$card" && find . | sort)
  if "$cli" --sd-root "$card" --game-art "$art" --target exploader >/dev/null 2>"$work/err"; then
    fail "two names the card takes for one were both written"
  fi
  grep -q "would both write" "$work/err" || fail "the clash was not named: $(cat "$work/err")"
  [ "$(cd "$card" && find . | sort)" = "$before" ] || fail "something was written before the clash was refused"
else
  [ "$kind" = fat32 ] || fail "a name past ASCII could not be made on $kind"
  echo "note ($kind): fusefat stores no name past ASCII; the clash of É and é is held on exFAT"
fi
rm -rf "$card/names"
mkdir -p "$card/codes"
rom_for "$card/codes/a.gba" abcd
rom_for "$card/codes/b.gba" ABCD
rm -rf "$art"; mkdir -p "$art"
cp "$card/_gba/border.bmp" "$art/abcd.bmp"
report=$("$cli" --sd-root "$card" --game-art "$art" --target gbarunner2) || fail "the run of two cases of a code failed"
grep -q "Borders for 2 of 2 games (1 files)" <<<"$report" || fail "files were not counted as on the card: $report"
[ "$(find "$card/_gba/frames" -iname 'abcd.bin' | wc -l)" -eq 1 ] || fail "not one file for both cases of the code"
no_temporaries

# A full card: the run fails with the reason, every border that stood there
# is left whole, and no temporary file is left. (GBA ExpLoader's settings go
# first: fusefat may give a small file written just before the card filled
# back as zeros.)
rm -f "$card/GBA_ExpLoader.ini"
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

# The same card mounted read-only: the message carries the system's reason,
# also where a folder is to be made.
printf 'SignDir\t/NEWSIGN\n' >"$card/GBA_ExpLoader.ini"
fusermount -u "$card" 2>/dev/null || umount -l "$card"
case $kind in
  fat32) fusefat -o ro "$work/card.img" "$card" >/dev/null 2>&1 ;;
  exfat) mount.exfat-fuse -o ro "$loop" "$card" >/dev/null 2>&1 ;;
esac
mountpoint -q "$card" || fail "the image was not mounted read-only"
if "$cli" --sd-root "$card" --game-art "$art" --target exploader >/dev/null 2>"$work/err"; then
  fail "a read-only card was written"
fi
grep -q "Cannot create the folder $card/NEWSIGN (Read-only file system)" "$work/err" ||
  fail "the reason was not given: $(cat "$work/err")"
echo "ok ($kind): every file written, replaced, and nothing left after SIGTERM, SIGKILL or on a full card; names compared as the card compares them; a read-only card's reason given"
