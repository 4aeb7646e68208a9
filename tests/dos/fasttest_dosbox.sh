#!/usr/bin/env bash
# FASTTEST.EXE HASH in DOSBox (no display needed): the hand-written loops
# over the random generator's whole seeding cycle (2,048 frames) and 50
# frames without seeding, as after a key; their trace must equal the
# portable core's from dos_fast_expected. (The Bochs test compares the
# pieces frame by frame on the target, for 300 frames.)
# usage: fasttest_dosbox.sh FASTTEST.EXE DOS_FAST_EXPECTED
source "$(dirname "$0")/common.sh"
C=$SCRATCH/c
mkdir -p "$C" "$SCRATCH/cap"
cp "$1" "$C/FASTTEST.EXE"
"$2" >"$SCRATCH/expected.txt"
write_batch "$C/RUN.BAT" "@echo off" "FASTTEST HASH > OUT.TXT"
dosbox_config "$SCRATCH/dosbox.conf" "$SCRATCH/cap" 20000
# As fast as the host allows: the trace counts frames, not time.
sed -i 's/^cycles=.*/cycles=max/' "$SCRATCH/dosbox.conf"
SDL_VIDEODRIVER=dummy dosbox_start "$C" "$SCRATCH/dosbox.conf" RUN.BAT
dosbox_wait 400
tr -d '\r' <"$C/OUT.TXT" >"$SCRATCH/out.txt"
cat "$SCRATCH/out.txt"
[ "$(wc -l <"$SCRATCH/expected.txt")" -ge 17 ] || fail "dos_fast_expected printed too little"
diff "$SCRATCH/expected.txt" "$SCRATCH/out.txt" || fail "the hand-written loops' trace differs from the core's"
echo "PASS: the hand-written loops over the whole seeding cycle in DOSBox"
