#!/usr/bin/env bash
# What "./kit dos advert" runs (platform/dos/dosbox.sh) under Xvfb: DOSBox
# with the configuration the kit writes shows the intro in a 640x480 (4:3)
# window with sound on (SDL's dummy audio driver here), and a real space
# ends it with errorlevel 69.
# usage: kit_dosbox.sh DOSBOX.SH ADVERT.EXE
source "$(dirname "$0")/common.sh"
C=$SCRATCH/c
mkdir -p "$C"
cp "$2" "$C/ADVERT.EXE"
start_xvfb
# DOSBox's shell opens a command's output file before it tests the "if": one
# file for each test.
SDL_AUDIODRIVER=dummy bash "$1" "$C" ADVERT -c "if errorlevel 69 echo yes > RC69.TXT" \
  -c "if errorlevel 70 echo yes > RC70.TXT" -c "exit" >"$SCRATCH/dosbox.log" 2>&1 &
DOSBOX_PID=$!
dosbox_window
# Mode 13h's 320x200, twice as wide and 2.4 times as high.
end=$((SECONDS + 30))
until window_shot "$SCRATCH/window.png" &&
  [ "$(identify -format %wx%h "$SCRATCH/window.png")" = 640x480 ] &&
  awk -v m="$(convert "$SCRATCH/window.png" -format "%[fx:mean]" info:)" 'BEGIN { exit !(m > 0.02) }'; do
  [ $SECONDS -lt $end ] || fail "no 640x480 picture of the intro ($(identify -format %wx%h "$SCRATCH/window.png" 2>/dev/null))"
  sleep 0.2
done
grep -q '^oplmode=opl2$' "$C/dosbox-advert.conf" || fail "the configuration has no OPL2"
xdotool key --window "$DOSBOX_WID" space
dosbox_wait 30 || fail "DOSBox did not end after the key"
[ "$(tr -d ' \r\n' <"$C/RC69.TXT")" = yes ] && [ ! -s "$C/RC70.TXT" ] ||
  fail "errorlevel was not 69"
echo "PASS: ./kit dos advert's DOSBox shows the intro at 4:3 and a space ends it with 69"
