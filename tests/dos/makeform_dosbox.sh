#!/usr/bin/env bash
# makeform's APPFORM.EXE in DOSBox under Xvfb. The kit's own form, written by
# init and built again, is the kit's APPFORM.EXE byte for byte. A maker's form
# (tests/form/nova: other questions, a branch, ANSI screens, a long address,
# checked answers) built by makeform runs to its end in DOSBox, and its file
# has the exact bytes the form engine makes from the same content and keys on
# the simulated PC (the bytes the e2e test gets over telnet and as a door).
# usage: makeform_dosbox.sh MAKEFORM CONTENT DOS_DIR FORM_EXPECTED
source "$(dirname "$0")/common.sh"
MAKEFORM=$1
CONTENT=$2
DOS_DIR=$3
EXPECT=$4

"$MAKEFORM" init "$SCRATCH/kit" >/dev/null
"$MAKEFORM" build "$SCRATCH/kit" --out "$SCRATCH/kit-out" --dos "$DOS_DIR" >/dev/null
cmp "$SCRATCH/kit-out/APPFORM.EXE" "$DOS_DIR/APPFORM.EXE" ||
  fail "the kit's own form does not build the kit's APPFORM.EXE"
echo "PASS: the kit's own form builds the kit's APPFORM.EXE"

"$MAKEFORM" build "$CONTENT" --out "$SCRATCH/out" --dos "$DOS_DIR" >/dev/null
C=$SCRATCH/c
mkdir -p "$C" "$SCRATCH/cap"
cp "$SCRATCH/out/APPFORM.EXE" "$C/APPFORM.EXE"
write_batch "$C/RUN.BAT" "@echo off" "echo started > STARTED.TXT" "APPFORM > MSG.TXT" \
  "if errorlevel 1 goto other" "echo 0 > RC.TXT" "goto end" ":other" "echo other > RC.TXT" ":end"
start_xvfb
dosbox_config "$SCRATCH/nova.conf" "$SCRATCH/cap" 30000
dosbox_start "$C" "$SCRATCH/nova.conf" RUN.BAT
dosbox_window
wait_file "$C/STARTED.TXT" 30 || fail "the batch file did not start"
wait_screen 30 || fail "no title screen"
keys=""
type_line() {
  xdotool type --delay 60 "$1"
  xdotool key Return
  keys+="$1"$'\r'
  sleep 0.15
}
xdotool key space
keys+=" "
wait_screen 30 || fail "no question page"
for answer in Vex Turku y Renoise 12 vex@nova.example; do type_line "$answer"; done
wait_screen 30 || fail "no last page"
type_line nv
xdotool key space
keys+=" "
dosbox_wait 40
[ "$(tr -d ' \r\n' <"$C/RC.TXT" 2>/dev/null || true)" = 0 ] ||
  fail "return code was not 0 ($(cat "$C/MSG.TXT" 2>/dev/null || true))"
mkdir -p "$SCRATCH/expect"
"$EXPECT" --form "$SCRATCH/out/FORM.BIN" "$SCRATCH/expect" "$keys"
[ -f "$C/NV-NOVA.APP" ] || fail "NV-NOVA.APP was not written (folder: $(ls "$C"))"
cmp "$SCRATCH/expect/NV-NOVA.APP" "$C/NV-NOVA.APP" ||
  fail "NV-NOVA.APP differs from the simulated PC's"
echo "PASS: a maker's form in DOSBox, NV-NOVA.APP ($(stat -c %s "$C/NV-NOVA.APP") bytes)"
