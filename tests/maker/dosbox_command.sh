#!/usr/bin/env bash
# makeadvert dosbox OUT under Xvfb: the ADVERT.EXE that makeadvert build made
# of a content folder runs in DOSBox with the kit's configuration (the
# dosbox.sh that ./kit dos uses, found beside ADVERT.EXE in the build), shows
# the intro in a 640x480 (4:3) window, and a real space ends it with
# errorlevel 69.
# usage: dosbox_command.sh MAKEADVERT ADVERT.EXE CONTENT_DIR
source "$(dirname "$0")/../dos/common.sh"
OUT=$SCRATCH/out
# A stand-in site: the build's own may be half made while this runs.
python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import stand_in_site; stand_in_site.make_site(sys.argv[2])' \
  "$(dirname "$0")" "$SCRATCH/site"
"$1" build "$3" --out "$OUT" --exe "$2" --site "$SCRATCH/site" >/dev/null || fail "makeadvert build"
start_xvfb
SDL_AUDIODRIVER=dummy "$1" dosbox "$OUT" -c "if errorlevel 69 echo yes > RC69.TXT" \
  -c "if errorlevel 70 echo yes > RC70.TXT" -c "exit" >"$SCRATCH/dosbox.log" 2>&1 &
DOSBOX_PID=$!
dosbox_window
end=$((SECONDS + 30))
until window_shot "$SCRATCH/window.png" &&
  [ "$(identify -format %wx%h "$SCRATCH/window.png")" = 640x480 ] &&
  awk -v m="$(convert "$SCRATCH/window.png" -format "%[fx:mean]" info:)" 'BEGIN { exit !(m > 0.02) }'; do
  [ $SECONDS -lt $end ] || fail "no 640x480 picture of the intro ($(identify -format %wx%h "$SCRATCH/window.png" 2>/dev/null))"
  sleep 0.2
done
grep -q '^oplmode=opl2$' "$OUT/dosbox-advert.conf" || fail "the configuration has no OPL2"
xdotool key --window "$DOSBOX_WID" space
dosbox_wait 30 || fail "DOSBox did not end after the key"
[ "$(tr -d ' \r\n' <"$OUT/RC69.TXT")" = yes ] && [ ! -s "$OUT/RC70.TXT" ] ||
  fail "errorlevel was not 69"
echo "PASS: makeadvert dosbox runs the made ADVERT.EXE at 4:3 and a space ends it with 69"
