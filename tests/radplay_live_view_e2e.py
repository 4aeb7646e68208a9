#!/usr/bin/env python3
"""radplay's live view in a real terminal: a tmux pane of 80x30.

Plays a two-order song made from the built-in one (its orders 0 and 1, with
a description block added) through SDL's dummy audio driver and checks the
description, the level bars moving, seeking, pausing (with the pattern
lines of the verse at the line heard), the volume, looping past the end of
the pass, the song ending by itself with looping off, Ctrl-C, NO_COLOR, and
the terminal's modes given back after each run.

usage: radplay_live_view_e2e.py RADPLAY SONG.rad WORKDIR
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

DESCRIPTION = b"Smoke Signals, two orders\r\n\xb0\xb1\xb2 end-to-end \xb2\xb1\xb0"
DESCRIPTION_TEXT = ["Smoke Signals, two orders", "░▒▓ end-to-end ▓▒░"]

# Lines 0 and 4 of pattern 1 (the verse) as the view shows them: note,
# instrument, effect for channels 1..9.
DOT = "\u00b7"
EMPTY = "---" + DOT * 4
VERSE = {
    0: ["E-52", EMPTY, "A-33", "C-43", "E-43", "A-11", "A-24", EMPTY, EMPTY],
    4: [EMPTY] * 7 + ["A-35", EMPTY],
}


def verse_row(line):
    cells = [c if c == EMPTY else c + DOT * 3 for c in VERSE[line]]
    return "%02d\u2502%s\u2502" % (line, "\u2502".join(cells))


def two_order_song(song):
    """The built-in song with a description and the order list 0, 1."""
    assert song[17] & 0x80 == 0
    p = 18
    while song[p] != 0:
        p += 12
    instruments = song[18:p + 1]
    count = song[p + 1]
    table = p + 2 + count
    rest = song[table + 64:]
    head = bytearray(song[:18])
    head[17] |= 0x80
    out = head + DESCRIPTION + b"\0" + instruments + bytes([2, 0, 1])
    delta = len(out) + 64 - (table + 64)
    for n in range(32):
        offset = song[table + 2 * n] | song[table + 2 * n + 1] << 8
        if offset:
            offset += delta
        out += bytes([offset & 0xFF, offset >> 8])
    return bytes(out + rest)


class Pane:
    def __init__(self, socket):
        self.socket = socket

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args),
                              capture_output=True, text=True, timeout=20).stdout

    def screen(self, colours=False):
        return self.tmux("capture-pane", "-p", "-J", *(["-e"] if colours else []))

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def wait(self, what, pattern, timeout=10.0):
        end = time.time() + timeout
        while True:
            text = self.screen()
            match = re.search(pattern, text, re.M)
            if match:
                return text, match
            if time.time() > end:
                raise AssertionError("%s: no /%s/ within %.0f s; the screen:\n%s" %
                                     (what, pattern, timeout, text))
            time.sleep(0.05)


def status(text):
    match = re.search(r"order +(\d+) \(\d+/\d+\) +pattern +(\d+) +line +(\d+).* (\d+):(\d+\.\d)",
                      text)
    assert match, "no status row:\n" + text
    order, pattern, line, minutes, seconds = match.groups()
    return int(order), int(pattern), int(line), int(minutes) * 60 + float(seconds)


def bars(text):
    return "\n".join(l for l in text.splitlines() if re.search("[\u2581-\u2588]", l))


def check_modes(path):
    with open(path) as f:
        modes = f.read().split()
    assert "icanon" in modes and "echo" in modes, "terminal left in raw mode: %s" % modes


def main():
    radplay, song_path, work = sys.argv[1:4]
    if shutil.which("tmux") is None:
        print("FAIL: tmux is missing (install it: apt-get install tmux)")
        sys.exit(1)
    os.makedirs(work, exist_ok=True)
    with open(song_path, "rb") as f:
        module = os.path.join(work, "two_orders.rad")
        with open(module, "wb") as out:
            out.write(two_order_song(f.read()))
    for name in ("modes1.txt", "modes2.txt"):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))

    run = "env SDL_AUDIODRIVER=dummy %s %s" % (shlex.quote(radplay), shlex.quote(module))
    # Between the runs the shell waits for a line. It catches Ctrl-C for itself (its children start with the
    # default action), so the pane outlives the second run.
    script = ("trap : INT; %s; echo \"exit=$?\"; stty -a > %s; read go; NO_COLOR=1 %s; echo \"exit=$?\"; "
              "stty -a > %s; sleep 120") % (run, shlex.quote(os.path.join(work, "modes1.txt")),
                                           run, shlex.quote(os.path.join(work, "modes2.txt")))
    pane = Pane("radplay-e2e-%d" % os.getpid())
    pane.tmux("new-session", "-d", "-x", "80", "-y", "30", "sh -c %s" % shlex.quote(script))
    try:
        # The description under the title, the song at its start.
        text, _ = pane.wait("view", r"order +0 \(1/2\)")
        lines = text.splitlines()
        assert lines[0].startswith(" radplay"), lines[0]
        assert [l.strip() for l in lines[1:3]] == DESCRIPTION_TEXT, lines[1:3]
        assert all(len(l) <= 80 for l in lines), "wider than 80 columns"
        assert "\x1b[3" in pane.screen(colours=True), "no colours on a terminal"

        # The level bars move while the song plays.
        seen = set()
        for _ in range(12):
            seen.add(bars(pane.screen()))
            time.sleep(0.1)
        assert len(seen) >= 3, "level bars did not move: %s" % seen

        # Right: the verse (order 1) from its start; space pauses there.
        pane.keys("Right")
        pane.wait("seek", r"order +1 \(2/2\) +pattern +1 ")
        pane.keys("Space")
        text, _ = pane.wait("pause", r"PAUSED")
        time.sleep(0.3)
        text = pane.screen()
        order, pattern, heard, clock = status(text)
        assert (order, pattern) == (1, 1) and heard <= 12, status(text)
        rows = {int(m.group(1)): m.group(0) for m in
                re.finditer(r"^[ >](\d\d)\u2502.*$", text, re.M)}
        assert heard in rows and rows[heard].startswith(">"), "line heard not marked"
        for line in VERSE:
            if line in rows:
                assert rows[line][1:] == verse_row(line), "line %d: %r" % (line, rows[line])
        assert 0 in rows or 4 in rows, "the verse's first lines are not shown"
        time.sleep(0.5)
        assert status(pane.screen()) == (order, pattern, heard, clock), "time went on paused"

        # Playing again; the volume goes down a step.
        pane.keys("Space", "-")
        pane.wait("volume", r"playing +vol 90%")
        _, _, _, later = status(pane.wait("play on", r"line +%d " % ((heard + 3) % 64))[0])
        assert later > clock, "time stood still after the pause"

        # Looping on: after the verse the song goes on with order 0.
        pane.keys("l")
        pane.wait("loop on", r"loop on")
        text, _ = pane.wait("next pass", r"order +0 \(1/2\)", timeout=10)
        assert status(text)[3] > 7.0, status(text)

        # Looping off and on to the verse: the pass ends there by itself.
        pane.keys("l", "Right")
        pane.wait("loop off", r"loop off")
        text, _ = pane.wait("end of the pass", r"^exit=0$", timeout=12)
        assert re.search(r"radplay: .*two_orders.rad: \d+ ticks", text), text
        check_modes(os.path.join(work, "modes1.txt"))
        # The shell reads a line: the terminal is back in canonical mode.
        pane.keys("go", "Enter")

        # Second run, NO_COLOR: no colour codes; Ctrl-C stops it.
        pane.wait("second view", r"order +0 \(1/2\).*\n(.*\n)*.*\u2502 1 ")
        assert "\x1b[3" not in pane.screen(colours=True), "colours with NO_COLOR set"
        pane.keys("C-c")
        pane.wait("Ctrl-C", r"two_orders.rad: stopped\nexit=0$", timeout=5)
        end = time.time() + 5
        while not os.path.exists(os.path.join(work, "modes2.txt")) and time.time() < end:
            time.sleep(0.05)
        check_modes(os.path.join(work, "modes2.txt"))
    except AssertionError as e:
        print("FAIL:", e)
        return 1
    finally:
        pane.tmux("kill-server")
    print("radplay live view: description, bars, seek, pause, volume, loop, end, Ctrl-C: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
