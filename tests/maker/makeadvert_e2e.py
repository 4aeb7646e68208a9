#!/usr/bin/env python3
"""makeadvert end to end: init, check, build and its all-or-nothing output.

  makeadvert_e2e.py MAKEADVERT ADVERT.EXE CONTENT_DIR SCRATCH

- init writes the built-in content and README.txt, and refuses a folder
  that already holds content files;
- build of the built-in content (a fresh init, or an empty folder) gives
  ADVERT.EXE byte for byte; the test folder builds, and its web/ holds the
  site's intro page with content.bin, the block inside its ADVERT.EXE;
- each broken content gives exactly its messages, exit 1, and writes
  nothing; so does a program without a content block, or a site that lacks
  a page file.
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from frame_check import read_png  # noqa: E402

MAKEADVERT, ADVERT, CONTENT, SCRATCH = sys.argv[1:5]
MAGIC = b"TRB-ADVERT-DATA\x00"
PAGE_FILES = ["index.html", "kit.css", "screen.js", "advert.js", "advert.wasm", "advert-page.js",
              "chip-worklet.js", "offline.js", "icon.svg", "manifest.webmanifest"]
failures = []


def run(*args):
    p = subprocess.run([MAKEADVERT, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def expect(what, condition, detail=""):
    if not condition:
        failures.append(f"{what}: {detail}")


def fresh(name):
    path = os.path.join(SCRATCH, name)
    shutil.rmtree(path, ignore_errors=True)
    return path


def filtered(width, height, pixels):
    """The scanlines with row y filtered by filter y % 5 (none, sub, up,
    average, Paeth), as paint programs mix them."""
    out, prev = b"", [0] * width
    for y in range(height):
        row, f = pixels[y * width:(y + 1) * width], y % 5
        line = bytearray([f])
        for x in range(width):
            a, b = (row[x - 1] if x else 0), prev[x]
            c = prev[x - 1] if x else 0
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            predictor = [0, a, b, (a + b) // 2,
                         a if pa <= pb and pa <= pc else b if pb <= pc else c][f]
            line.append((row[x] - predictor) & 255)
        out += bytes(line)
        prev = row
    return out


def write_png(path, width, height, pixels, palette, filters=False):
    raw = (filtered(width, height, pixels) if filters else
           b"".join(b"\0" + bytes(pixels[y * width:(y + 1) * width]) for y in range(height)))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)) +
                chunk(b"PLTE", b"".join(bytes(c) for c in palette)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def replace_in(path, old, new):
    text = open(path, encoding="utf-8").read()
    assert old in text, f"{old!r} not in {path}"
    open(path, "w", encoding="utf-8").write(text.replace(old, new, 1))


def end_screen(d):
    """The folder's end screen as a screen source (init gives end.ans)."""
    os.remove(f"{d}/end.ans")
    shutil.copy(f"{CONTENT}/end.screen", d)
    return f"{d}/end.screen"


def line_of(path, text):
    for n, line in enumerate(open(path, encoding="utf-8"), 1):
        if text in line:
            return n
    raise AssertionError(f"{text!r} not in {path}")


os.makedirs(SCRATCH, exist_ok=True)
builtin = fresh("builtin")
code, out, err = run("init", builtin)
names = sorted(os.listdir(builtin))
expect("init", code == 0 and names == sorted(
    ["README.txt", "corner.png", "end.ans", "font.txt", "palette.txt", "song.txt", "text.txt",
     "top.png"]), f"{code} {names} {err}")
before = open(os.path.join(builtin, "text.txt"), "rb").read()
replace_in(os.path.join(builtin, "text.txt"), "TRB", "XYZ")
code, out, err = run("init", builtin)
expect("init into a content folder", code == 1 and "exists; init writes only into a folder "
       "without content files" in err, f"{code} {err}")
expect("init keeps the folder", open(os.path.join(builtin, "text.txt"), "rb").read() != before)
shutil.rmtree(builtin)
run("init", builtin)

template = open(ADVERT, "rb").read()
for folder in (builtin, fresh("empty")):
    os.makedirs(folder, exist_ok=True)
    out_dir = fresh("out-" + os.path.basename(folder))
    code, out, err = run("build", folder, "--out", out_dir, "--exe", ADVERT)
    built = open(os.path.join(out_dir, "ADVERT.EXE"), "rb").read() if code == 0 else b""
    expect(f"build {os.path.basename(folder)}", code == 0 and built == template,
           f"exit {code}, {len(built)} bytes, {err}")

# The test folder, with a site made of stand-in page files.
site = fresh("site")
os.makedirs(site)
for name in PAGE_FILES:
    open(os.path.join(site, name), "w").write(f"page file {name}\n")
out_dir = fresh("out-content")
code, out, err = run("build", CONTENT, "--out", out_dir, "--exe", ADVERT, "--site", site)
expect("build of the test folder", code == 0, err)
if code == 0:
    exe = open(os.path.join(out_dir, "ADVERT.EXE"), "rb").read()
    block = open(os.path.join(out_dir, "web", "content.bin"), "rb").read()
    at = exe.find(MAGIC)
    expect("ADVERT.EXE keeps its size and carries content.bin",
           len(exe) == len(template) and at >= 0 and exe[at:at + len(block)] == block and
           exe != template)
    expect("web/", sorted(os.listdir(os.path.join(out_dir, "web"))) ==
           sorted(PAGE_FILES + ["content.bin"]))

# The test folder's pictures saved with every scanline filter build the same.
refiltered = fresh("refiltered")
shutil.copytree(CONTENT, refiltered)
for name in ("top.png", "corner.png"):
    w, h, pixels, colours = read_png(os.path.join(CONTENT, name))
    write_png(os.path.join(refiltered, name), w, h, pixels, colours, filters=True)
code, out, err = run("build", refiltered, "--out", fresh("out-refiltered"), "--exe", ADVERT)
expect("pictures with filtered scanlines", code == 0 and open(
    os.path.join(SCRATCH, "out-refiltered", "ADVERT.EXE"), "rb").read() == open(
    os.path.join(SCRATCH, "out-content", "ADVERT.EXE"), "rb").read(), err)

# Broken content: a copy of the built-in folder with one fault each.
width, height, top_pixels, palette = read_png(os.path.join(builtin, "top.png"))
song = open(os.path.join(CONTENT, "song.rad"), "rb").read()


def wide_line(d):
    # One leading space moves from a short line to the widest: same size.
    replace_in(f"{d}/text.txt", "+6|        THiS FiLE", "+6|       THiS FiLE")
    replace_in(f"{d}/text.txt", "+6| FREE HELP", "+6|  FREE HELP")


def stray_pixel(d):
    pixels = list(top_pixels)
    pixels[(10 - 6) * 320 + 20] = 55
    write_png(f"{d}/top.png", width, height, pixels, palette)


text_txt = os.path.join(builtin, "text.txt")
palette_txt = os.path.join(builtin, "palette.txt")
cases = [
    ("a text line past the visible area", wide_line,
     [f"text.txt:{line_of(text_txt, 'FREE HELP')}: line ends at column 311, beyond 303: at most "
      "38 cells including leading spaces"]),
    ("a glyph outside the font", lambda d: replace_in(f"{d}/text.txt", "TRB ", "T#B "),
     [f"text.txt:{line_of(text_txt, 'TRB ')}: '#' has no glyph in the font"]),
    ("a picture of the wrong size",
     lambda d: shutil.copy(f"{builtin}/corner.png", f"{d}/top.png"),
     ["top.png: the picture must be 320x36, it is 320x55"]),
    ("a pixel outside its colour role", stray_pixel,
     ["top.png: pixel (20, 10): index 55 is not one of this picture's colours"]),
    ("a picture that is not indexed",
     lambda d: open(f"{d}/corner.png", "wb").write(b"GIF89a"),
     ["corner.png: not a PNG file"]),
    ("a palette value above 63",
     lambda d: replace_in(f"{d}/palette.txt", "255: 63 63 63", "255: 64 63 63"),
     [f"palette.txt:{line_of(palette_txt, '255: 63 63 63')}: component '64' of entry 255 is not "
      "0..63 (the fade-out lowers each component 63 times)"]),
    ("a module radplay refuses",
     lambda d: (os.remove(f"{d}/song.txt"),
                open(f"{d}/song.rad", "wb").write(song[:16] + b"\x11" + song[17:])),
     ["song.rad: RAD version byte is 0x11; only version 1.0 (0x10) is played"]),
    ("a module cut short",
     lambda d: (os.remove(f"{d}/song.txt"), open(f"{d}/song.rad", "wb").write(song[:200])),
     ["song.rad: pattern 0 line 4: an entry runs past the end of the file"]),
    ("a module too large",
     lambda d: (os.remove(f"{d}/song.txt"),
                open(f"{d}/song.rad", "wb").write(song + bytes(32769 - len(song)))),
     ["song.rad: 32769 bytes; the intro holds a module of at most 32768 bytes"]),
    ("both song files", lambda d: shutil.copy(f"{CONTENT}/song.rad", f"{d}/song.rad"),
     ["song.rad: the folder holds song.txt too; keep only one of the two"]),
    ("a song source fault", lambda d: replace_in(f"{d}/song.txt", "flags 42", "flags 42 x\nbeat"),
     [f"song.txt:{line_of(os.path.join(builtin, 'song.txt'), 'flags 42') + 1}: "
      "unknown word: beat"]),
    ("an end screen row cut short", lambda d: replace_in(end_screen(d), "zinc|", "zin|"),
     [f"end.screen:{line_of(os.path.join(CONTENT, 'end.screen'), 'zinc|')}: "
      "expected |<80 characters>|"]),
    ("an end screen colour key that is not hex",
     lambda d: replace_in(end_screen(d), "key 3 03", "key 3 zz"),
     [f"end.screen:{line_of(os.path.join(CONTENT, 'end.screen'), 'key 3 03')}: "
      "key <k> <hex>: the attribute is one or two hex digits"]),
    ("every problem at once",
     lambda d: (replace_in(f"{d}/text.txt", "TRB ", "T#B "),
                replace_in(f"{d}/palette.txt", "255: 63 63 63", "255: 64 63 63")),
     [f"palette.txt:{line_of(palette_txt, '255: 63 63 63')}: component '64' of entry 255 is not "
      "0..63 (the fade-out lowers each component 63 times)",
      f"text.txt:{line_of(text_txt, 'TRB ')}: '#' has no glyph in the font"]),
]
for what, breaks, messages in cases:
    folder = fresh("broken")
    shutil.copytree(builtin, folder)
    breaks(folder)
    out_dir = fresh("out-broken")
    code, out, err = run("build", folder, "--out", out_dir, "--exe", ADVERT, "--site", site)
    problems = "1 problem" if len(messages) == 1 else f"{len(messages)} problems"
    want = messages + [f"makeadvert: {problems} in {folder}; nothing was written"]
    expect(what, code == 1 and err.splitlines() == want and not os.path.exists(out_dir),
           f"exit {code}, stderr {err.splitlines()}, wanted {want}")
    code, out, err = run("check", folder)
    expect(what + " (check)", code == 1 and err.splitlines() == want, err)

# Faults of the output: a program without a block, a site without a page file.
out_dir = fresh("out-faulty")
not_advert = os.path.join(SCRATCH, "NOT.EXE")
open(not_advert, "wb").write(b"MZ" + bytes(200000))
code, out, err = run("build", CONTENT, "--out", out_dir, "--exe", not_advert)
expect("a program without a content block", code == 1 and err == (
    f"makeadvert: {not_advert}: no content block of this maker's version in the program\n") and
    not os.path.exists(out_dir), err)
# The program to fill is never replaced by the filled one.
os.makedirs(out_dir)
shutil.copy(ADVERT, os.path.join(out_dir, "ADVERT.EXE"))
code, out, err = run("build", CONTENT, "--out", out_dir, "--exe", os.path.join(out_dir, "ADVERT.EXE"))
expect("an output over the program read", code == 1 and "is an input file" in err and
       open(os.path.join(out_dir, "ADVERT.EXE"), "rb").read() == template, err)
shutil.rmtree(out_dir)
os.remove(os.path.join(site, "advert.wasm"))
code, out, err = run("build", CONTENT, "--out", out_dir, "--exe", ADVERT, "--site", site)
expect("a site without advert.wasm", code == 1 and "advert.wasm" in err and
       not os.path.exists(out_dir), err)

for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
print(f"PASS: makeadvert, {len(cases)} broken contents")
