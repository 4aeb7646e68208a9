# Shared helpers of the DOS end-to-end tests (sourced).
#   dosbox_config FILE CAPTURE_DIR CYCLES   writes a DOSBox configuration
#   dosbox_start  DIR CONF BATCH            starts DOSBox on DIR as C:, running BATCH
#   dosbox_window                            finds and focuses its window ($DOSBOX_WID)
#   dosbox_wait   SECONDS                    waits for DOSBox to end
#   dosbox_stop                              ends DOSBox
#   write_batch   FILE LINES...              a batch file with CR LF line ends
#   start_xvfb                               a private X display in $DISPLAY
#   wait_file     FILE SECONDS               waits for a file to appear
#   wait_screen   SECONDS                    waits for the next faded-in screen
#   pixels_differ A.png B.png                how many pixels differ
set -euo pipefail

SCRATCH=$(mktemp -d /tmp/kit-dos.XXXXXX)
XVFB_PID=""
DOSBOX_PID=""
cleanup() {
  [ -n "$DOSBOX_PID" ] && kill "$DOSBOX_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  if [ -z "${KIT_KEEP_SCRATCH:-}" ]; then rm -rf "$SCRATCH"; else echo "scratch kept: $SCRATCH"; fi
}
trap cleanup EXIT
export HOME=$SCRATCH/home
mkdir -p "$HOME"

dosbox_config() {  # file capture_dir cycles
  cat >"$1" <<CONF
[sdl]
output=surface
autolock=false
fullscreen=false
waitonerror=false
usescancodes=false
[dosbox]
machine=svga_s3
captures=$2
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cputype=386
cycles=fixed $3
[sblaster]
oplmode=opl2
[mixer]
nosound=true
[speaker]
pcspeaker=false
CONF
}

write_batch() {  # file lines...
  local file=$1
  shift
  : >"$file"
  for line in "$@"; do printf '%s\r\n' "$line" >>"$file"; done
}

# Starts DOSBox in the background; the caller waits with dosbox_wait.
dosbox_start() {  # dir conf batch
  dosbox -conf "$2" -c "mount c $1" -c "c:" -c "call $3" -c "exit" \
    >"$SCRATCH/dosbox.log" 2>&1 &
  DOSBOX_PID=$!
}

dosbox_wait() {  # seconds
  local limit=$1 waited=0
  while kill -0 "$DOSBOX_PID" 2>/dev/null; do
    sleep 0.5
    waited=$((waited + 1))
    if [ $waited -gt $((limit * 2)) ]; then
      echo "DOSBox did not finish within ${limit}s" >&2
      return 1
    fi
  done
  wait "$DOSBOX_PID" || true
  DOSBOX_PID=""
}

dosbox_stop() {
  if [ -n "$DOSBOX_PID" ]; then
    kill "$DOSBOX_PID" 2>/dev/null || true
    wait "$DOSBOX_PID" 2>/dev/null || true
    DOSBOX_PID=""
  fi
}

# The DOSBox window, once mapped, focused so that xdotool's keys reach it.
dosbox_window() {
  DOSBOX_WID=$(timeout 20 xdotool search --sync --name DOSBox | head -1)
  [ -n "$DOSBOX_WID" ] || fail "no DOSBox window"
  xdotool windowfocus --sync "$DOSBOX_WID" 2>/dev/null || true
}

wait_file() {  # file seconds
  local end=$((SECONDS + $2))
  while [ ! -e "$1" ]; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# The window's picture as the display shows it now.
window_shot() {  # file
  timeout 5 import -window "$DOSBOX_WID" "$1" 2>/dev/null
}

# How many pixels differ; every pixel when the sizes differ.
pixels_differ() {  # a b
  local out
  if [ "$(identify -format %wx%h "$1")" != "$(identify -format %wx%h "$2")" ]; then
    echo 999999
    return 0
  fi
  out=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  awk -v n="$out" 'BEGIN { printf "%d\n", n }'
}

# Waits for the next screen of a program that fades every screen out to
# black and the next one in (the form): the window goes dark (a fade takes
# about a second; below 5% of full brightness for about half of one), then
# shows a bright picture that holds still, but for a blinking cursor, over
# three looks. The picture is left in $SCRATCH/screen.png.
wait_screen() {  # seconds
  local end=$((SECONDS + $1)) dark=0 still=0 size mean before_size="" differ
  local look=$SCRATCH/look.png before=$SCRATCH/look-before.png
  while [ $SECONDS -lt $end ]; do
    if window_shot "$look"; then
      read -r size mean < <(convert "$look" -format "%wx%h %[fx:mean]\n" info:)
      if [ $dark = 0 ]; then
        if awk -v m="$mean" 'BEGIN { exit !(m < 0.05) }'; then dark=1; fi
      elif [ "$size" = "$before_size" ] && awk -v m="$mean" 'BEGIN { exit !(m > 0.1) }'; then
        differ=$(compare -metric AE "$before" "$look" null: 2>&1 || true)
        if awk -v n="$differ" 'BEGIN { exit !(n <= 32) }'; then
          still=$((still + 1))
        else
          still=0
        fi
        if [ $still -ge 2 ]; then
          cp "$look" "$SCRATCH/screen.png"
          return 0
        fi
      else
        still=0
      fi
      cp "$look" "$before"
      before_size=$size
    fi
    sleep 0.05
  done
  return 1
}

start_xvfb() {
  # Xvfb picks a free display itself and writes its number once it listens
  # (-displayfd), so that tests running at once never take the same one.
  local n=""
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$SCRATCH/xvfb.display" \
    >"$SCRATCH/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 100); do
    n=$(tr -dc 0-9 <"$SCRATCH/xvfb.display")
    [ -n "$n" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$n" ]; then
    export DISPLAY=":$n"
    for _ in $(seq 1 50); do
      xdpyinfo >/dev/null 2>&1 && return 0
      sleep 0.1
    done
  fi
  echo "no X display" >&2
  return 1
}

# Presses DOSBox's screenshot key and waits for the new capture file in
# CAP_DIR; prints its name.
dosbox_shot() {  # capture_dir
  local before after
  before=$(ls "$1" | wc -l)
  xdotool key ctrl+F5
  for _ in $(seq 1 40); do
    after=$(ls "$1" | wc -l)
    [ "$after" -gt "$before" ] && { sleep 0.3; ls -t "$1"/*.png | head -1; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits up to 30 s until the intro runs in mode 13h: DOSBox takes the
# screenshot keys only then, and its window is then 320 pixels wide.
wait_mode13h_window() {
  local end=$((SECONDS + 30))
  until window_shot "$SCRATCH/window.png" && [ "$(identify -format %w "$SCRATCH/window.png")" = 320 ]; do
    [ $SECONDS -lt $end ] || fail "the intro did not start"
    sleep 0.2
  done
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The intro run by the kit's dosbox.sh in DIR: its 640x480 (4:3) window
# within 30 s, an OPL2 in the configuration, and a space that ends it with
# errorlevel 69 (the run's -c commands write RC69.TXT and RC70.TXT).
expect_intro_ends_with_69() {  # dir
  local dir=$1 end=$((SECONDS + 30))
  until window_shot "$SCRATCH/window.png" &&
    [ "$(identify -format %wx%h "$SCRATCH/window.png")" = 640x480 ] &&
    awk -v m="$(convert "$SCRATCH/window.png" -format "%[fx:mean]" info:)" 'BEGIN { exit !(m > 0.02) }'; do
    [ $SECONDS -lt $end ] || fail "no 640x480 picture of the intro ($(identify -format %wx%h "$SCRATCH/window.png" 2>/dev/null))"
    sleep 0.2
  done
  grep -q '^oplmode=opl2$' "$dir/dosbox-advert.conf" || fail "the configuration has no OPL2"
  xdotool key --window "$DOSBOX_WID" space
  dosbox_wait 30 || fail "DOSBox did not end after the key"
  [ "$(tr -d ' \r\n' <"$dir/RC69.TXT")" = yes ] && [ ! -s "$dir/RC70.TXT" ] ||
    fail "errorlevel was not 69"
}
