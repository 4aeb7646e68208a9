#!/usr/bin/env bash
# ADVERT.EXE in DOSBox under Xvfb, ended by a real key press:
# - a mode 13h screenshot (DOSBox's Ctrl+F5) after the opening shows the
#   border lines and both pictures exactly in place;
# - the return code is 69;
# - the end screen: DOSTEST SCREEN, run right after, records the text buffer,
#   the cursor and the key left waiting; a text-mode screenshot is kept.
# usage: advert_dosbox.sh ADVERT.EXE DOSTEST.EXE BUILD_DIR
source "$(dirname "$0")/common.sh"
HERE=$(dirname "$0")
ASSETS=$3/assets
C=$SCRATCH/c
CAP=$SCRATCH/cap
mkdir -p "$C" "$CAP"
cp "$1" "$C/ADVERT.EXE"
cp "$2" "$C/DOSTEST.EXE"
write_batch "$C/RUN.BAT" "@echo off" "ADVERT" \
  "if errorlevel 70 goto other" "if errorlevel 69 goto ok" ":other" "echo other > RC.TXT" \
  "goto end" ":ok" "echo 69 > RC.TXT" ":end" "DOSTEST SCREEN"
dosbox_config "$SCRATCH/dosbox.conf" "$CAP" 40000
start_xvfb
dosbox_start "$C" "$SCRATCH/dosbox.conf" RUN.BAT
dosbox_window

# The opening takes 222 retraces (3.2 s): shoot until the lines and pictures
# are in place, before any key.
wait_mode13h_window
ok=0
end=$((SECONDS + 30))
while [ $SECONDS -lt $end ]; do
  png=$(dosbox_shot "$CAP") || fail "no mode 13h screenshot"
  convert "$png" -depth 8 rgb:"$SCRATCH/frame.rgb"
  if python3 "$HERE/advert_check.py" frame "$SCRATCH/frame.rgb" "$ASSETS" >"$SCRATCH/check.txt"; then
    ok=1
    break
  fi
  sleep 0.5
done
[ $ok = 1 ] || fail "the mode 13h screenshot does not show the lines and pictures in place: $(cat "$SCRATCH/check.txt")"
cat "$SCRATCH/check.txt"
cp "$png" "$SCRATCH/advert-frame.png"

xdotool key space
for _ in $(seq 1 200); do
  [ -f "$C/SCREEN.BIN" ] && break
  sleep 0.1
done
[ -f "$C/SCREEN.BIN" ] || fail "the intro did not end after the key"
# The capture of a text mode is 640 pixels wide; a shot taken while DOSBox
# still renders the last mode 13h picture is 320: take another.
for attempt in 1 2 3; do
  sleep 0.5
  png=$(dosbox_shot "$CAP") || fail "no text-mode screenshot"
  [ "$(identify -format %w "$png")" = 640 ] && break
done
[ "$(identify -format %wx%h "$png")" = 640x400 ] || fail "no text-mode screenshot"
dosbox_wait 30
[ "$(tr -d ' \r\n' <"$C/RC.TXT")" = 69 ] || fail "errorlevel was not 69"
python3 "$HERE/advert_check.py" end "$C/SCREEN.BIN" "$ASSETS" || fail "end screen"
if [ -n "${KIT_DOS_SHOTS:-}" ]; then
  mkdir -p "$KIT_DOS_SHOTS"
  cp "$SCRATCH/advert-frame.png" "$KIT_DOS_SHOTS/advert-frame.png"
  cp "$png" "$KIT_DOS_SHOTS/advert-end.png"
fi
echo "PASS: ADVERT.EXE in DOSBox"
