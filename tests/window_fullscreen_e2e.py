#!/usr/bin/env python3
"""advert's window under Xvfb with no window manager: full screen and the
window's own keys, end to end.

- Alt+Enter fills the screen with the whole picture (both border lines,
  scaled, inside the screen), and a second Alt+Enter brings the window back
  to its earlier place and size, the picture whole again;
- Alt+F shows the frame-time overlay over the picture's top-left corner;
- Alt+M silences the sound device's samples and a second Alt+M brings the
  music back;
- none of these keys reaches the intro, which a key ends: it still runs,
  and only the space bar ends it (exit code 69).

usage: window_fullscreen_e2e.py ADVERT WORKDIR
"""
import array
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_window_e2e import (fail, need_tools, pixel, screenshot, start_xvfb, stop,  # noqa: E402
                             wait_for)

SCREEN_W, SCREEN_H = 1024, 768


def geometry(env, win):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", win], env=env,
                         capture_output=True, text=True, check=True).stdout
    g = dict(line.split("=", 1) for line in out.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def check_picture_whole(shot, place, what):
    """Both border lines white across the picture's free columns, at their
    scaled rows inside the 4:3 picture centred in `place`."""
    x, y, w, h = place
    pw, ph = w, w * 3 // 4
    if ph > h:
        pw, ph = h * 4 // 3, h
    px, py = x + (w - pw) // 2, y + (h - ph) // 2
    if px < 0 or py < 0 or px + pw > SCREEN_W or py + ph > SCREEN_H:
        fail("%s: the picture %s lies outside the screen" % (what, (px, py, pw, ph)))
    for row in (24, 175):
        for column in range(150, 226, 5):
            sx = px + int((column + 0.5) * pw / 320)
            sy = py + int((row + 0.5) * ph / 200)
            r, g, b = pixel(shot, sx, sy)
            if min(r, g, b) < 200:
                fail("%s: border row %d column %d is not white at %d,%d: %s" %
                     (what, row, column, sx, sy, (r, g, b)))


def audio_written(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def audio_between(path, start, end):
    samples = array.array("h")
    with open(path, "rb") as f:
        f.seek(start - start % 2)
        samples.frombytes(f.read((end - start) // 2 * 2))
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def main():
    advert, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    need_tools()
    xvfb, display = start_xvfb()
    program = None
    try:
        env = dict(os.environ)
        audio = os.path.join(work, "audio.raw")
        env.update({"DISPLAY": ":%d" % display, "SDL_AUDIODRIVER": "disk",
                    "SDL_RENDER_DRIVER": "software", "SDL_FRAMEBUFFER_ACCELERATION": "0",
                    "SDL_DISKAUDIOFILE": audio})
        err = open(os.path.join(work, "stderr.txt"), "wb")
        program = subprocess.Popen([advert], env=env, stdout=subprocess.DEVNULL, stderr=err)

        def window():
            r = subprocess.run(["xdotool", "search", "--name", "Smoke Signal BBS advert$"],
                               env=env, capture_output=True, text=True)
            return r.stdout.split()[0] if r.returncode == 0 and r.stdout.split() else None

        def key(name):
            subprocess.run(["xdotool", "key", name], env=env, check=True)

        def still_running(what):
            if program.poll() is not None:
                fail("advert ended after %s (exit code %d): the key reached the intro" %
                     (what, program.returncode))

        win = wait_for(window, 20, "the advert window")
        windowed = geometry(env, win)
        # The opening's lines are drawn within 80 retraces (1.2 s).
        time.sleep(4)
        check_picture_whole(screenshot(env, os.path.join(work, "windowed.ppm")), windowed,
                            "windowed")

        def reaches(place, what):
            seen = []

            def there():
                seen.append(geometry(env, win))
                return seen[-1] == place

            end = time.time() + 10
            while not there():
                if time.time() > end:
                    fail("%s: the window is at %s, expected %s" % (what, seen[-1], place))
                time.sleep(0.1)

        key("alt+Return")
        reaches((0, 0, SCREEN_W, SCREEN_H), "full screen")
        time.sleep(0.5)
        check_picture_whole(screenshot(env, os.path.join(work, "full.ppm")),
                            (0, 0, SCREEN_W, SCREEN_H), "full screen")
        still_running("Alt+Enter")

        key("alt+Return")
        reaches(windowed, "back from full screen")
        time.sleep(0.5)
        check_picture_whole(screenshot(env, os.path.join(work, "back.ppm")), windowed,
                            "back from full screen")

        # The overlay: yellow text on black in the top-left corner, where the
        # picture has none (the logo is red and white, the frame black).
        def yellow_pixels(shot):
            x0, y0 = windowed[0], windowed[1]
            n = 0
            for y in range(y0 + 8, y0 + 40):
                for x in range(x0 + 8, x0 + 400, 2):
                    r, g, b = pixel(shot, x, y)
                    n += r > 200 and g > 200 and b < 120
            return n

        before = yellow_pixels(screenshot(env, os.path.join(work, "no_overlay.ppm")))
        key("alt+f")
        time.sleep(1.5)
        after = yellow_pixels(screenshot(env, os.path.join(work, "overlay.ppm")))
        if after < before + 50:
            fail("no frame-time overlay after Alt+F (%d yellow pixels, %d before)" %
                 (after, before))
        still_running("Alt+F")

        # Mute: what the device writes from a moment after the key on is
        # silence; unmuted, the music is back.
        key("alt+m")
        time.sleep(0.5)
        start = audio_written(audio)
        time.sleep(1.0)
        muted = audio_between(audio, start, audio_written(audio))
        if len(muted) < 4800 or max(abs(s) for s in muted) != 0:
            fail("sound after Alt+M: %d samples, peak %d" %
                 (len(muted), max((abs(s) for s in muted), default=0)))
        key("alt+m")
        time.sleep(0.5)
        start = audio_written(audio)
        time.sleep(1.0)
        loud = audio_between(audio, start, audio_written(audio))
        if max((abs(s) for s in loud), default=0) < 1000:
            fail("no music after the second Alt+M")
        key("alt+Down")
        key("alt+Up")
        still_running("Alt+M, Alt+Down and Alt+Up")

        key("space")
        try:
            code = program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            fail("advert did not end after the space bar")
        if code != 69:
            fail("exit code %d, expected 69" % code)
        print("full screen e2e: windowed %s, full %dx%d whole, back to %s whole; overlay %d "
              "yellow pixels; muted %d samples silent; exit 69" %
              (windowed, SCREEN_W, SCREEN_H, windowed, after, len(muted)))
    finally:
        stop(program, xvfb)


if __name__ == "__main__":
    main()
