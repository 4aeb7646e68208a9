#!/usr/bin/env bash
# Frame rate of ADVERT on the target: ADVTEST.EXE in DOSBox at fixed cycle
# settings; prints the retraces that one loop frame takes, from the timer
# ticks counted over loop frames 1..K-1 (3.8495 retraces per tick), and how
# many of frames 2..K-1 took 1, 2, 3 and 4 or more retraces (PIT channel 2),
# and how many retraces a tick's handler hid that the input status read
# reported after it (platform/dos/machine.cpp; the whole run).
# usage: [K=frames] speed.sh ADVTEST.EXE CYCLES...
EXE=$1
shift
for cycles in "$@"; do
  out=$(bash "$(dirname "$0")/advtest_dosbox.sh" "$EXE" "${K:-150}" "$cycles" 2>&1) || {
    echo "$out" >&2
    exit 1
  }
  rpf=$(echo "$out" | awk '$1 == "retraces_per_frame_x100" { print $2 }')
  ticks=$(echo "$out" | awk '$1 == "loop_ticks" { print $2 }')
  hist=$(echo "$out" | awk '$1 ~ /^frames_/ { printf "%s ", $2 }')
  after_tick=$(echo "$out" | awk '$1 == "retraces_after_tick" { print $2 }')
  printf 'cycles=fixed %-6s retraces per frame %d.%02d (%s ticks over %s frames); frames of 1/2/3/4+ retraces: %s; retraces reported after a tick: %s\n' \
    "$cycles" $((rpf / 100)) $((rpf % 100)) "$ticks" $((${K:-150} - 1)) "$hist" "$after_tick"
done
