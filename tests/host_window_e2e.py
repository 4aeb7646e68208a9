#!/usr/bin/env python3
"""advert in a real window under Xvfb, end to end.

Starts Xvfb and advert in it, with SDL's disk audio driver.
The window's title names the program. Two screenshots a second apart: the border lines are white at the scaled rows
24 and 175, and the smoke window changes between them. A key press then ends
the intro: exit code 69, the end screen on the terminal, and music in the
recorded audio.

usage: host_window_e2e.py ADVERT ENDSCREEN.bin WORKDIR
"""
import array
import os
import re
import shutil
import subprocess
import sys
import time


TITLE = "TRB \u2014 Smoke Signal BBS advert"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


# The programs these tests drive, and the Debian package of each.
TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool", "import": "imagemagick"}


def need_tools():
    """Fails, in one line naming it, when a tool the test drives is missing."""
    for tool, package in TOOLS.items():
        if shutil.which(tool) is None:
            fail("%s is missing (install it: apt-get install %s)" % (tool, package))


def start_xvfb():
    """Xvfb on a display number it picks itself (-displayfd), so that tests
    running side by side never share one."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip().isdigit():
        xvfb.kill()
        fail("Xvfb did not start")
    return xvfb, int(number)


def stop(program, xvfb):
    """Ends the program, if it still runs, and then Xvfb."""
    if program and program.poll() is None:
        program.kill()
        program.wait()
    xvfb.terminate()
    try:
        xvfb.wait(timeout=10)
    except subprocess.TimeoutExpired:
        xvfb.kill()


def wait_for(predicate, seconds, what):
    end = time.time() + seconds
    while time.time() < end:
        result = predicate()
        if result:
            return result
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # P6 header: magic, width, height, maxval, each followed by whitespace.
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not fields:
        fail("screenshot %s is not a binary PPM" % path)
    w, h = int(fields.group(1)), int(fields.group(2))
    if fields.group(3) != b"255":
        fail("screenshot %s is not 8 bits deep" % path)
    return w, h, data[fields.end():]


def screenshot(env, path):
    subprocess.run(["timeout", "30", "import", "-window", "root", "-depth", "8", path], env=env, check=True)
    return read_ppm(path)


def pixel(shot, x, y):
    w, _, rgb = shot
    i = (y * w + x) * 3
    return rgb[i], rgb[i + 1], rgb[i + 2]


def main():
    advert, endscreen_bin, work = sys.argv[1], sys.argv[2], sys.argv[3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    need_tools()
    xvfb, display = start_xvfb()
    program = None
    try:
        env = dict(os.environ)
        # SDL's own software renderer: Xvfb has no GPU, and Mesa's threaded
        # software GL is not built for ThreadSanitizer runs of this test.
        env.update({"DISPLAY": ":%d" % display, "SDL_AUDIODRIVER": "disk",
                    "SDL_RENDER_DRIVER": "software", "SDL_FRAMEBUFFER_ACCELERATION": "0",
                    "SDL_DISKAUDIOFILE": os.path.join(work, "audio.raw")})
        out = open(os.path.join(work, "stdout.txt"), "wb")
        err = open(os.path.join(work, "stderr.txt"), "wb")
        program = subprocess.Popen([advert], env=env, stdout=out, stderr=err)

        def window():
            r = subprocess.run(["xdotool", "search", "--name", "Smoke Signal BBS advert$"],
                               env=env, capture_output=True, text=True)
            return r.stdout.split()[0] if r.returncode == 0 and r.stdout.split() else None

        win = wait_for(window, 20, "the advert window")
        title = subprocess.run(["xdotool", "getwindowname", win], env=env, capture_output=True,
                               check=True).stdout.decode("utf-8").strip()
        if title != TITLE:
            fail("window title %r, expected %r" % (title, TITLE))
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", win], env=env,
                                  capture_output=True, text=True, check=True).stdout
        g = dict(line.split("=", 1) for line in geometry.split())
        wx, wy, ww, wh = int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])
        # The 4:3 picture, centred in the window.
        pw, ph = ww, ww * 3 // 4
        if ph > wh:
            pw, ph = wh * 4 // 3, wh
        px, py = wx + (ww - pw) // 2, wy + (wh - ph) // 2

        def screen_x(column):
            return px + int((column + 0.5) * pw / 320)

        def screen_y(row):
            return py + int((row + 0.5) * ph / 200)

        # The opening takes 222 retraces (3.2 s); then the frame loop runs.
        time.sleep(5)
        shot1 = screenshot(env, os.path.join(work, "shot1.ppm"))
        time.sleep(1)
        shot2 = screenshot(env, os.path.join(work, "shot2.ppm"))

        # Columns 150..225 lie right of the top picture and left of the
        # corner picture: the lines show there.
        for row in (24, 175):
            for column in range(150, 226, 5):
                r, gr, b = pixel(shot1, screen_x(column), screen_y(row))
                if min(r, gr, b) < 200:
                    fail("border row %d column %d is not white: %s" % (row, column, (r, gr, b)))
        changed = total = 0
        for row in range(60, 140, 4):
            for column in range(150, 226, 2):
                total += 1
                x, y = screen_x(column), screen_y(row)
                changed += pixel(shot1, x, y) != pixel(shot2, x, y)
        if changed < total // 10:
            fail("the smoke window barely changed: %d of %d pixels" % (changed, total))

        subprocess.run(["xdotool", "key", "space"], env=env, check=True)
        try:
            code = program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            fail("advert did not end after the key")
        out.close()
        err.close()
        if code != 69:
            fail("exit code %d, expected 69; stderr: %s" %
                 (code, open(os.path.join(work, "stderr.txt")).read()))

        # The terminal holds the end screen: rows 0..24 as code page 437 in
        # UTF-8 (printable codes compared), each ended by a colour reset.
        text = open(os.path.join(work, "stdout.txt"), encoding="utf-8").read()
        lines = re.sub(r"\x1b\[[0-9;]*m", "", text).split("\n")
        if len(lines) != 26 or lines[25] != "":
            fail("expected 25 end screen rows on the terminal, got %d lines" % (len(lines) - 1))
        expected = open(endscreen_bin, "rb").read()
        for row in range(25):
            if len(lines[row]) != 80:
                fail("terminal row %d has %d characters" % (row, len(lines[row])))
            for column in range(80):
                code_point = expected[(row * 80 + column) * 2]
                if 0x20 <= code_point < 0x7F or code_point >= 0x80 and code_point != 0xFF:
                    want = bytes([code_point]).decode("cp437")
                    if lines[row][column] != want:
                        fail("terminal row %d column %d: %r, expected %r" %
                             (row, column, lines[row][column], want))

        # The music reached the audio device: not silent.
        samples = array.array("h")
        with open(os.path.join(work, "audio.raw"), "rb") as f:
            samples.frombytes(f.read())
        if sys.byteorder != "little":
            samples.byteswap()
        if len(samples) < 48000:
            fail("less than half a second of audio was written")
        peak = max(abs(s) for s in samples)
        loud = sum(1 for s in samples if abs(s) > 500)
        if peak < 2000 or loud < len(samples) // 20:
            fail("the recorded music is silent (peak %d, %d loud samples)" % (peak, loud))
        print("window e2e: lines white, smoke moving (%d/%d), exit 69, end screen on the "
              "terminal, audio peak %d" % (changed, total, peak))
    finally:
        stop(program, xvfb)


if __name__ == "__main__":
    main()
