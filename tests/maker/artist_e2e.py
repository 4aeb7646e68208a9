#!/usr/bin/env python3
"""An artist's content folder (tests/maker/artist) through makeadvert: words
the kit's font cannot write ("SYSOP'S MODS & ANSI #1 <BBS>") in a font of
its own from a PNG grid, its own smoke colours, a round logo drawn at square
pixels, an end.ans with SAUCE credits and a title in advert.txt.

- check passes, and its notes say the logo was made 5:6;
- build writes ADVERT.ANS with the credits of end.ans's SAUCE and the font
  "IBM VGA", and a page titled and installed by advert.txt's title, with the
  credits as its author;
- in the preview's 4:3 frame (--snap-4x3) the logo is as wide as it is tall;
- the smoke in the preview takes the content's gradient, not the kit's.

usage: artist_e2e.py MAKEADVERT ADVERT.EXE CONTENT_DIR SCRATCH_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import frame_check  # noqa: E402
import stand_in_site  # noqa: E402

SAUCE_SIZE = 128


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def sauce_of(path):
    data = open(path, "rb").read()
    record = data[-SAUCE_SIZE:]
    if record[:7] != b"SAUCE00":
        fail(f"{path}: no SAUCE record")
    text = lambda a, b: record[a:b].decode("cp437").rstrip(" \0")
    return {"title": text(7, 42), "author": text(42, 62), "group": text(62, 82),
            "date": text(82, 90), "font": text(106, 128)}


def logo_box(pixels, width, rows, skip):
    """The bounding box (left, top, right, bottom) of the logo's white ring:
    the near-white pixels in `rows` of the left third, where the top logo
    lies, but for the rows `skip` (the border line, white too)."""
    xs, ys = [], []
    for y in rows:
        if y in skip:
            continue
        for x in range(width // 3):
            if min(pixels[y * width + x]) > 200:
                xs.append(x)
                ys.append(y)
    return min(xs), min(ys), max(xs), max(ys)


def main():
    makeadvert, exe, content, scratch = sys.argv[1:5]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)

    checked = run(makeadvert, "check", content)
    if checked.returncode != 0:
        fail(f"check: exit {checked.returncode}\n{checked.stdout}{checked.stderr}")
    if not re.search(r"top-logo\.png: .*square pixels.*42x42.*42x35", checked.stdout):
        fail(f"check's notes do not say the logo was made 5:6:\n{checked.stdout}")

    site = os.path.join(scratch, "site")
    stand_in_site.make_site(site)
    out = os.path.join(scratch, "out")
    built = run(makeadvert, "build", content, "--out", out, "--exe", exe, "--site", site)
    if built.returncode != 0:
        fail(f"build: exit {built.returncode}\n{built.stderr}")
    sauce = sauce_of(os.path.join(out, "ADVERT.ANS"))
    want = {"title": "Sysop's Mods & ANSI #1", "author": "Pixelwitch", "group": "Mods & ANSI",
            "date": "20261213", "font": "IBM VGA"}
    if sauce != want:
        fail(f"ADVERT.ANS's SAUCE is {sauce}, not {want}")
    page = open(os.path.join(out, "web", "index.html"), encoding="utf-8").read()
    if "<title>SYSOP'S MODS &amp; ANSI #1</title>" not in page:
        fail("the page's title is not advert.txt's: " + re.search(r"<title>.*</title>", page).group(0))
    if '<meta name="author" content="Pixelwitch, Mods &amp; ANSI">' not in page:
        fail("the page's author is not the credits'")
    manifest = json.load(open(os.path.join(out, "web", "manifest.webmanifest"), encoding="utf-8"))
    if manifest["name"] != "SYSOP'S MODS & ANSI #1":
        fail(f"the manifest's name is {manifest['name']!r}")

    shots = os.path.join(scratch, "shots")
    previewed = run(makeadvert, "preview", content, "--headless", "--frames", "40", "--snap", "40",
                    "--snap-4x3", "--out", shots)
    if previewed.returncode not in (0, 69):
        fail(f"preview: exit {previewed.returncode}\n{previewed.stderr}")
    width, height, pixels, palette = frame_check.read_png(os.path.join(shots, "frame-00040.png"))
    if palette is not None:
        pixels = [palette[v] for v in pixels]
    if (width, height) != (640, 480):
        fail(f"the 4:3 frame is {width}x{height}")
    # The top picture, framebuffer rows 6..41, is 2.4 rows of the frame's
    # 480 a row; the border line is row 24.
    left, top, right, bottom = logo_box(pixels, width, range(480 * 6 // 200, 480 * 42 // 200),
                                        range(480 * 24 // 200, 480 * 25 // 200 + 1))
    across, down = right - left + 1, bottom - top + 1
    print(f"logo in the 4:3 frame: {across}x{down} pixels")
    if abs(across - down) > 0.04 * across:
        fail(f"the logo is {across}x{down} in the 4:3 frame, not round")
    # Smoke: the content's gradient is violet (blue and red above green),
    # the kit's teal (green above red).
    smoke = [pixels[y * width + x] for y in range(200, 300) for x in range(300, 600, 7)
             if pixels[y * width + x] != (0, 0, 0)]
    if not smoke or sum(1 for r, g, b in smoke if r >= g) < 0.9 * len(smoke):
        fail(f"the smoke does not take the content's colours: {smoke[:5]}")
    print("artist content: check, build, credits, title, round logo and smoke colours as made")


main()
