#!/usr/bin/env bash
# Runs a DOS program of the kit (./kit dos) or a made ADVERT.EXE (makeadvert
# dosbox) in DOSBox: writes DIR/dosbox-NAME.conf and
# starts DOSBox with it. The configuration mounts DIR as C: and runs the
# program; the CPU runs at the fixed speed that keeps ADVERT at one frame per
# retrace (70 fps), the sound card's FM part is an OPL2 (AdLib), and the
# window shows mode 13h at the 4:3 of a VGA monitor (320x200 as 640x480;
# DOSBox 0.74's surface output leaves 80-column text at 640x400). Further
# arguments go to DOSBox (e.g. -c commands, run after the program).
# usage: dosbox.sh DIR PROGRAM [DOSBOX ARGUMENTS...]
set -euo pipefail
DIR=$(cd "$1" && pwd)
PROGRAM=$2
shift 2
[ -f "$DIR/$PROGRAM.EXE" ] || {
  echo "dosbox.sh: no $PROGRAM.EXE in $DIR" >&2
  exit 1
}
NAME=$(echo "$PROGRAM" | tr 'A-Z' 'a-z')
CONF=$DIR/dosbox-$NAME.conf
cat >"$CONF" <<CONF
# Written by the kit's dosbox.sh (./kit dos, makeadvert dosbox); dosbox -conf $CONF runs it again.
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
[render]
frameskip=0
aspect=true
scaler=normal2x
[cpu]
core=normal
cputype=386
cycles=fixed 45000
[sblaster]
sbtype=sb16
oplmode=opl2
[autoexec]
mount c "$DIR"
c:
$PROGRAM
CONF
exec dosbox -conf "$CONF" "$@"
