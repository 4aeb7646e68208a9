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
expect_intro_ends_with_69 "$C"
echo "PASS: ./kit dos advert's DOSBox shows the intro at 4:3 and a space ends it with 69"
