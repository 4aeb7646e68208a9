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
expect_intro_ends_with_69 "$OUT"
echo "PASS: makeadvert dosbox runs the made ADVERT.EXE at 4:3 and a space ends it with 69"
