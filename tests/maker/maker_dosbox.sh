#!/usr/bin/env bash
# An ADVERT.EXE made by makeadvert from a content folder, in DOSBox under
# Xvfb, against makeadvert preview's headless run of the same content:
# - a mode 13h screenshot after the opening equals the headless loop frame 1
#   outside the smoke window (border lines and both pictures, in the
#   content's palette) pixel for pixel;
# - a screenshot of the running loop equals one of the headless loop frames
#   1..300 pixel for pixel, smoke and text included (the animation counts
#   frames, not time);
# - a space ends it with errorlevel 69;
# - the 80x28 text buffer it leaves (DOSTEST SCREEN) equals the headless
#   run's end screen byte for byte.
# usage: maker_dosbox.sh MAKEADVERT ADVERT.EXE DOSTEST.EXE CONTENT_DIR
source "$(dirname "$0")/../dos/common.sh"
HERE=$(dirname "$0")
MAKEADVERT=$1
C=$SCRATCH/c
CAP=$SCRATCH/cap
mkdir -p "$C" "$CAP"
# A stand-in site: the build's own may be half made while this runs.
python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import stand_in_site; stand_in_site.make_site(sys.argv[2])' \
  "$HERE" "$SCRATCH/site"
"$MAKEADVERT" build "$4" --out "$SCRATCH/out" --exe "$2" --site "$SCRATCH/site" >/dev/null ||
  fail "makeadvert build"
"$MAKEADVERT" preview "$4" --headless --key-frame 300 --snap "$(seq -s, 1 300)" --out "$SCRATCH/frames" \
  --end-screen "$SCRATCH/end.bin" >/dev/null 2>&1 || [ $? = 69 ] || fail "makeadvert preview"
cp "$SCRATCH/out/ADVERT.EXE" "$C/ADVERT.EXE"
cp "$3" "$C/DOSTEST.EXE"
write_batch "$C/RUN.BAT" "@echo off" "ADVERT" \
  "if errorlevel 70 goto other" "if errorlevel 69 goto ok" ":other" "echo other > RC.TXT" \
  "goto end" ":ok" "echo 69 > RC.TXT" ":end" "DOSTEST SCREEN"
# At 20000 cycles per ms the loop takes two to three retraces a frame, so
# that the shots, which the checks space out by seconds on a busy host, fall
# in the loop's first 300 frames (some 10 s); at 40000 ADVERT.EXE keeps
# 70 fps, and 300 frames pass in 4.3 s.
dosbox_config "$SCRATCH/dosbox.conf" "$CAP" 20000
start_xvfb
dosbox_start "$C" "$SCRATCH/dosbox.conf" RUN.BAT
dosbox_window

# The opening takes 222 retraces: shoot until the lines and pictures are in
# place.
wait_mode13h_window
ok=0
end=$((SECONDS + 30))
while [ $SECONDS -lt $end ]; do
  png=$(dosbox_shot "$CAP") || fail "no mode 13h screenshot"
  if python3 "$HERE/frame_check.py" static "$png" "$SCRATCH/frames/frame-00001.png" >"$SCRATCH/check.txt"; then
    ok=1
    break
  fi
  sleep 0.5
done
[ $ok = 1 ] || fail "the screenshot differs from the headless frame: $(cat "$SCRATCH/check.txt")"
cat "$SCRATCH/check.txt"

# A shot taken while the display shows a frame being drawn holds rows of
# two frames, split at one raster line, which the check allows; a few shots make
# sure one is taken in the loop's first 300 frames.
ok=0
for _ in 1 2 3 4 5 6; do
  png=$(dosbox_shot "$CAP") || fail "no mode 13h screenshot"
  if python3 "$HERE/frame_check.py" find "$png" "$SCRATCH/frames" >"$SCRATCH/check.txt"; then
    ok=1
    break
  fi
done
[ $ok = 1 ] || fail "no screenshot equals a headless frame: $(cat "$SCRATCH/check.txt")"
cat "$SCRATCH/check.txt"

xdotool key space
wait_file "$C/SCREEN.BIN" 20 || fail "the intro did not end after the key"
dosbox_wait 30
[ "$(tr -d ' \r\n' <"$C/RC.TXT")" = 69 ] || fail "errorlevel was not 69"
cmp <(head -c 4480 "$C/SCREEN.BIN") "$SCRATCH/end.bin" ||
  fail "the text screen differs from the headless end screen"
echo "PASS: makeadvert's ADVERT.EXE in DOSBox equals its headless preview"
