#!/bin/sh
# desmume-state.sh CARD GBA_IMAGE HALT_ADDRESS LOWER_SCREEN PORT...
# Runs DeSmuME with CARD in slot 1, GBA_IMAGE in the GBA slot and its ARM9
# GDB stub on the first PORT, drawing through SDL's dummy video driver (no
# display needed), and reads the machine through gdb-multiarch once the
# ARM9 reaches HALT_ADDRESS (its final wait for interrupt): VRAM banks A and B into bank-a.bin and
# bank-b.bin, and the registers as "NAME value" lines into state.txt.
# The stub holds the ARM9 at its first instruction until GDB is attached;
# with LOWER_SCREEN 1, GDB then sets the "GBA screen" bit (bit 3 of the
# byte at 0x027FFCE4) in DeSmuME's copy of its firmware user settings,
# which its command line cannot set, before anything reads it: at the
# card's second ARM9 instruction (its header's entry word at 0x24, plus 4;
# the stub does not stop at the instruction the reset starts at), once
# DeSmuME has loaded the ROM and laid out the firmware's settings. Written
# at the first instruction, the bit was now and then written over by that
# layout, when GDB attached before DeSmuME had loaded the ROM.
# DeSmuME's output goes to desmume.log, GDB's errors to gdb.log. The caller
# points HOME at a folder of its own: DeSmuME writes its settings there.
#
# DeSmuME 0.9.11 quits soon after start-up with status 1 when SDL cannot
# open its display (seen now and then under xvfb-run on a busy machine; the
# dummy video driver avoids it). Such a run, and one whose stub GDB cannot
# reach, is tried again on the next PORT (the last one may still be held by
# the closing emulator), once for each PORT, and said so in the log. A run
# that reaches the stub but never halts is not tried again.
set -u
SDL_VIDEODRIVER=dummy
export SDL_VIDEODRIVER
card=$1
gba=$2
halt=$3
lower=$4
shift 4

settings=""
if [ "$lower" = 1 ]; then
  entry=$(od -An -tu4 -j36 -N4 "$card" | tr -d ' ')
  settings="break *$((entry + 4))
continue
delete
set {unsigned char}0x027FFCE4 = *(unsigned char*)0x027FFCE4 | 8"
fi
cat >state.gdb.in <<GDB
set architecture armv5te
set pagination off
set confirm off
set tcp auto-retry on
set tcp connect-timeout 30
target remote 127.0.0.1:PORT
$settings
break *$halt
continue
dump binary memory bank-a.bin 0x06800000 0x06818000
dump binary memory bank-b.bin 0x06820000 0x06838000
printf "POWCNT1 %u\n", *(unsigned short*)0x04000304
printf "EXMEMCNT %u\n", *(unsigned short*)0x04000204
printf "VRAMCNT_A %u\n", *(unsigned char*)0x04000240
printf "VRAMCNT_B %u\n", *(unsigned char*)0x04000241
printf "DISPCNT %u\n", *(unsigned int*)0x04000000
printf "SETTINGS %u\n", *(unsigned char*)0x027FFCE4
printf "PC %u\n", \$pc
kill
GDB

: >desmume.log
attempt=1
for port in "$@"; do
  rm -f bank-a.bin bank-b.bin state.txt
  sed "s/PORT/$port/" state.gdb.in >state.gdb
  "${DESMUME_CLI:-desmume-cli}" --disable-sound --nojoy=1 --load-type=1 --arm9gdb="$port" \
    --gbaslot-rom="$gba" "$card" >>desmume.log 2>&1 &
  emulator=$!
  # Bounded: a cartridge that never halts must not hang the test. GDB
  # retries its connection until the stub listens.
  timeout -k 5 120 "${GDB:-gdb-multiarch}" -nx -batch -x state.gdb >state.txt 2>gdb.log &
  debugger=$!
  while kill -0 "$debugger" 2>/dev/null && kill -0 "$emulator" 2>/dev/null; do
    sleep 0.2
  done
  # DeSmuME also ends when GDB ends the session: give GDB two seconds to
  # finish before taking the emulator's end for a failure.
  ticks=0
  while kill -0 "$debugger" 2>/dev/null && [ "$ticks" -lt 10 ]; do
    sleep 0.2
    ticks=$((ticks + 1))
  done
  kill "$debugger" 2>/dev/null
  wait "$debugger"
  status=$?
  if grep -q '^PC ' state.txt; then
    kill "$emulator" 2>/dev/null
    wait "$emulator" 2>/dev/null
    exit 0
  fi
  connected=no
  grep -q '^Breakpoint 1 at' state.txt && connected=yes
  if kill -0 "$emulator" 2>/dev/null; then
    kill "$emulator"
    wait "$emulator" 2>/dev/null
    if [ "$connected" = yes ]; then
      echo "desmume-state.sh: the ARM9 did not halt (GDB status $status)" >>desmume.log
      exit 2
    fi
    echo "desmume-state.sh: GDB could not reach the stub on port $port (attempt $attempt)" >>desmume.log
  else
    wait "$emulator"
    echo "desmume-state.sh: DeSmuME ended early with status $? (attempt $attempt)" >>desmume.log
  fi
  attempt=$((attempt + 1))
done
exit 3
