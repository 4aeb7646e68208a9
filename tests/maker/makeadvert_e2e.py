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
  a page file; every hostile PNG file (hostile_png.py) is refused with its
  reason;
- pictures made only with ImageMagick (an RGB logo in colours the palette
  lacks, any colour type and bit depth) build, their colours given to the
  palette's free entries; a picture in the intro's order whose colour table
  differs from palette.txt is read by its indices, with a note;
- `palette` writes the advert's palette for GIMP and Photoshop.
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from frame_check import read_png  # noqa: E402
import hostile_png  # noqa: E402
from stand_in_site import PAGE_FILES, make_site  # noqa: E402

MAKEADVERT, ADVERT, CONTENT, SCRATCH = sys.argv[1:5]
MAGIC = b"TRB-ADVERT-DATA\x00"
failures = []


def run(*args):
    # A named pipe as content must never hang the program.
    try:
        p = subprocess.run([MAKEADVERT, *args], capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return None, "", "makeadvert did not end within 60 s\n"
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

# Every build takes a stand-in site: the build's own may be half made while
# this runs (the browser tests make it at the same time).
site = fresh("site")
make_site(site)
template = open(ADVERT, "rb").read()
for folder in (builtin, fresh("empty")):
    os.makedirs(folder, exist_ok=True)
    out_dir = fresh("out-" + os.path.basename(folder))
    code, out, err = run("build", folder, "--out", out_dir, "--exe", ADVERT, "--site", site)
    built = open(os.path.join(out_dir, "ADVERT.EXE"), "rb").read() if code == 0 else b""
    expect(f"build {os.path.basename(folder)}", code == 0 and built == template,
           f"exit {code}, {len(built)} bytes, {err}")

# The test folder: with a site made of stand-in page files.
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
    # The page is the advert's: its title and name from page 1's first line,
    # no link to the site's other pages, a worker keeping its own files.
    page = open(os.path.join(out_dir, "web", "index.html"), encoding="utf-8").read()
    manifest = json.load(open(os.path.join(out_dir, "web", "manifest.webmanifest")))
    worker = open(os.path.join(out_dir, "web", "sw.js")).read()
    kept = json.loads(re.search(r"const kFiles = (.*);", worker).group(1))
    expect("the page's title, name and links",
           "<title>THiS FiLE CAME FROM THE</title>" in page and
           'aria-label="THiS FiLE CAME FROM THE"' in page and "href=" not in page.split("<body")[1] and
           manifest["name"] == "THiS FiLE CAME FROM THE" and manifest["short_name"] == "THiS FiLE CA" and
           manifest["description"].startswith("THiS FiLE CAME FROM THE \u00b7 N i G H T O W L B B S") and
           kept == sorted(set(PAGE_FILES + ["content.bin"]) - {"sw.js"}) and
           "@VERSION@" not in worker, page + worker)

# The test folder's pictures saved with every scanline filter build the same.
refiltered = fresh("refiltered")
shutil.copytree(CONTENT, refiltered)
for name in ("top.png", "corner.png"):
    w, h, pixels, colours = read_png(os.path.join(CONTENT, name))
    write_png(os.path.join(refiltered, name), w, h, pixels, colours, filters=True)
code, out, err = run("build", refiltered, "--out", fresh("out-refiltered"), "--exe", ADVERT, "--site", site)
expect("pictures with filtered scanlines", code == 0 and open(
    os.path.join(SCRATCH, "out-refiltered", "ADVERT.EXE"), "rb").read() == open(
    os.path.join(SCRATCH, "out-content", "ADVERT.EXE"), "rb").read(), err)

# Broken content: a copy of the built-in folder with one fault each.
width, height, top_pixels, palette = read_png(os.path.join(builtin, "top.png"))
song = open(os.path.join(CONTENT, "song.rad"), "rb").read()


def wide_line(d):
    # Three leading spaces move from a short line to the widest: same size.
    replace_in(f"{d}/text.txt", "+6|        THiS FiLE", "+6|     THiS FiLE")
    replace_in(f"{d}/text.txt", "+6| FREE HELP", "+6|    FREE HELP")


def end_screen_address(numbers):
    return lambda d: replace_in(end_screen(d), "screen EndScreen\n",
                                f"screen EndScreen\naddress X {numbers}\n")


def sparse_song(d):
    with open(f"{d}/song.rad", "wb") as f:
        f.truncate(3 << 30)


def replace_all(path, pairs):
    for old, new in pairs:
        replace_in(path, old, new)


# The line an address directive takes when put after the screen's name.
ADDRESS_LINE = line_of(os.path.join(CONTENT, "end.screen"), "screen EndScreen") + 1
FONT_HAS = "! \" # $ % & ' ( ) * + , - . / 0-9 : ; < = > ? @ A-Z [ \\ ] ^ _ ` a-z { | } ~"


def stray_pixel(d):
    pixels = list(top_pixels)
    pixels[(10 - 6) * 320 + 20] = 55
    write_png(f"{d}/top.png", width, height, pixels, palette)


text_txt = os.path.join(builtin, "text.txt")
palette_txt = os.path.join(builtin, "palette.txt")
cases = [
    ("a text line past the visible area", wide_line,
     [f"text.txt:{line_of(text_txt, 'FREE HELP')}: page 2, line 4 is 41 cells wide, at most 40 "
      "fit: remove 1"]),
    ("a glyph outside the font", lambda d: replace_in(f"{d}/text.txt", "TRB ", "T\u00c9B "),
     [f"text.txt:{line_of(text_txt, 'TRB ')}: '\u00c9' (U+00C9) is not in the font (it has "
      f"{FONT_HAS})"]),
    ("every fault of a text at once",
     lambda d: replace_all(f"{d}/text.txt", [
         ("DRiFTER", "DRÖFTER"), ("KiNETiC", "KiNE\tiC"), ("@page\n; page 6", "@pgae\n; page 6"),
         ("|\n|\n@page", "+6|A\n|\n+6|B\n@page"), ("+6|        THiS", "+6|    THiS")]),
     [f"text.txt:{line_of(text_txt, 'DRiFTER')}: 'Ö' (U+00D6) is not in the font (it has "
      f"{FONT_HAS})",
      f"text.txt:{line_of(text_txt, 'KiNETiC')}: a tab is not in the font; use spaces",
      f"text.txt:{line_of(text_txt, 'KiNETiC') + 1}: page 1 holds 9 lines, at most 6 with "
      "characters fit: its line 7 would start at row 154, 7 rows below row 147, the lowest a line "
      "with characters may start on",
      f"text.txt:{line_of(text_txt, 'KiNETiC') + 3}: page 1 holds 9 lines, at most 6 with "
      "characters fit: its line 9 would start at row 186, 39 rows below row 147, the lowest a line "
      "with characters may start on",
      f"text.txt:{line_of(text_txt, '; page 6')}: unknown directive '@pgae'; did you mean "
      "@page?"]),
    ("a text line under the corner logo",
     lambda d: replace_all(f"{d}/text.txt", [("KiNETiC/TRB", "KiNETiC/TRBS"),
                                             ("+6|        THiS", "+6|       THiS")]),
     [f"text.txt:{line_of(text_txt, 'KiNETiC')}: page 1, line 6 runs under the corner logo "
      "from column 232 on: end it 1 cell sooner, or move it up"]),
    ("a text without its end", lambda d: replace_in(f"{d}/text.txt", "\n@end", "\n"),
     [f"text.txt:{len(open(text_txt).read().splitlines())}: the text ends without @end; add a "
      "line @end after the last page"]),
    ("an end screen address past the row's end", end_screen_address("2147483647 1 2"),
     [f"end.screen:{ADDRESS_LINE}: address: column 2147483647 is not 1..80"]),
    ("an end screen address whose sum overflows", end_screen_address("2147483600 25 255"),
     [f"end.screen:{ADDRESS_LINE}: address: column 2147483600 is not 1..80"]),
    ("an end screen address too long", end_screen_address("70 25 20"),
     [f"end.screen:{ADDRESS_LINE}: address: length 20 from column 70 is not 1..11 (the row ends at column 80)"]),
    ("a folder named text.txt",
     lambda d: (os.remove(f"{d}/text.txt"), os.mkdir(f"{d}/text.txt")),
     ["text.txt: a folder, not a plain file; a content file is a plain file"]),
    ("a named pipe as the song",
     lambda d: (os.remove(f"{d}/song.txt"), os.mkfifo(f"{d}/song.txt")),
     ["song.txt: a named pipe, not a plain file; a content file is a plain file"]),
    ("a link to a device", lambda d: os.symlink("/dev/zero", f"{d}/song.rad"),
     ["song.rad: a link to /dev/zero, outside the content folder; put the file itself in the "
      "folder"]),
    ("a link out of the folder", lambda d: (os.remove(f"{d}/text.txt"),
                                            os.symlink("../builtin/palette.txt", f"{d}/text.txt")),
     ["text.txt: a link to ../builtin/palette.txt, outside the content folder; put the file "
      "itself in the folder"]),
    ("a dangling link", lambda d: (os.remove(f"{d}/text.txt"),
                                   os.symlink("nowhere.txt", f"{d}/text.txt")),
     ["text.txt: a link to nowhere.txt, which does not exist"]),
    ("a 3 GB sparse module", lambda d: (os.remove(f"{d}/song.txt"), sparse_song(d)),
     ["song.rad: 3221225472 bytes; the intro holds a module of at most 32768 bytes"]),
    ("every fault of a palette at once",
     lambda d: replace_all(f"{d}/palette.txt", [("255: 63 63 63", "255: 64 63 63"),
                                                (" 10:  0 12 17", " 10:  0 12")]),
     [f"palette.txt:{line_of(palette_txt, ' 10:  0 12 17')}: entry 10 needs three components, "
      "red green blue; found 2",
      f"palette.txt:{line_of(palette_txt, '255: 63 63 63')}: component '64' of entry 255 is not "
      "0..63 (the fade-out lowers each component 63 times)"]),
    ("a picture of the wrong size",
     lambda d: shutil.copy(f"{builtin}/corner.png", f"{d}/top.png"),
     ["top.png: the picture must be 320x36, it is 320x55 (or give the logo alone as "
      "top-logo.png)"]),
    ("a logo larger than its box",
     lambda d: (os.remove(f"{d}/top.png"),
                subprocess.run(["convert", "-size", "135x20", "xc:red", f"{d}/top-logo.png"],
                               check=True)),
     ["top-logo.png: the logo may be at most 134x43 (at square pixels), it is 135x20"]),
    ("a picture and its logo",
     lambda d: subprocess.run(["convert", "-size", "20x20", "xc:red", f"{d}/corner-logo.png"],
                              check=True),
     ["corner-logo.png: the folder holds corner.png too; keep only one of the two"]),
    ("a pixel outside its colour role", stray_pixel,
     ["top.png: pixel (20, 4): index 55 is not one of this picture's colours"]),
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
     lambda d: (replace_in(f"{d}/text.txt", "TRB ", "T\u00c9B "),
                replace_in(f"{d}/palette.txt", "255: 63 63 63", "255: 64 63 63")),
     [f"palette.txt:{line_of(palette_txt, '255: 63 63 63')}: component '64' of entry 255 is not "
      "0..63 (the fade-out lowers each component 63 times)",
      f"text.txt:{line_of(text_txt, 'TRB ')}: '\u00c9' (U+00C9) is not in the font (it has "
      f"{FONT_HAS})"]),
]
# Hostile PNG files as top.png: each refused with its reason.
hostile = os.path.join(SCRATCH, "hostile")
hostile_png.main_into(hostile)
for name, (_, message) in hostile_png.CASES.items():
    cases.append((f"hostile PNG: {name}",
                  lambda d, name=name: shutil.copy(f"{hostile}/{name}.png", f"{d}/top.png"),
                  [f"top.png: {message}"]))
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

# Old Mac line ends (CR alone) in every text file read the same.
cr_only = fresh("cr-only")
shutil.copytree(builtin, cr_only)
for name in ("text.txt", "palette.txt", "font.txt", "song.txt"):
    data = open(os.path.join(cr_only, name), "rb").read().replace(b"\r\n", b"\n")
    open(os.path.join(cr_only, name), "wb").write(data.replace(b"\n", b"\r"))
code, out, err = run("build", cr_only, "--out", fresh("out-cr-only"), "--exe", ADVERT, "--site", site)
expect("CR line ends", code == 0 and open(os.path.join(SCRATCH, "out-cr-only", "ADVERT.EXE"),
                                          "rb").read() == template, err)

# A maker's own layout: three pages of other lengths, drops and line counts,
# far shorter than the kit's text. It builds, and the preview runs it: its
# first line shows where the kit's does not, and the stream loops.
three = fresh("three-pages")
os.makedirs(three)
open(os.path.join(three, "text.txt"), "w").write(
    "|\n|\n+30|            OUR OWN BOARD\n@page\n"
    "|  ONE{+12}TWO\n|\n|\n+2|   THREE\n+0|FOUR\n+9|FiVE\n@page\n"
    "+90|          BYE\n@end\n")
code, out, err = run("check", three)
expect("a three-page text checks", code == 0, err)
frames = {}
for name, folder in (("kit", builtin), ("three", three)):
    snaps = fresh("snaps-" + name)
    code, out, err = run("preview", folder, "--headless", "--frames", "400", "--snap", "60,300",
                         "--out", snaps)
    expect(f"preview of {name}", code == 0, err)
    if code == 0:
        frames[name] = [read_png(os.path.join(snaps, f"frame-{n:05}.png"))[2] for n in (60, 300)]
if len(frames) == 2:
    def text_rows(pixels, first, last):
        return [pixels[y * 320:(y + 1) * 320] for y in range(first, last)]
    # Page 1's third line: rows 84 + 30 = 114..125, where the kit shows nothing.
    expect("the three-page text is drawn",
           text_rows(frames["three"][0], 114, 126) != text_rows(frames["kit"][0], 114, 126))
# Its stream: 4 + 6 + 1 lines of 14 frames, 2 page ends of 13 and the end's
# 17: 197 frames; frame 300 is in the second round.
    expect("the three-page text loops", frames["three"][1] != frames["three"][0])

# No preview output replaces a content file.
pv = fresh("pv")
shutil.copytree(builtin, pv)
before = open(os.path.join(pv, "text.txt"), "rb").read()
code, out, err = run("preview", pv, "--headless", "--frames", "10", "--end-screen",
                     os.path.join(pv, "text.txt"))
expect("preview over its own text", code == 1 and err == (
    f"advert: cannot write {pv}/text.txt: it is an input file\n") and
    open(os.path.join(pv, "text.txt"), "rb").read() == before, f"{code} {err}")
os.symlink("text.txt", os.path.join(pv, "link.txt"))
code, out, err = run("preview", pv, "--headless", "--frames", "10", "--end-screen",
                     os.path.join(pv, "link.txt"))
expect("preview over its text through a link", code == 1 and "it is an input file" in err and
       open(os.path.join(pv, "text.txt"), "rb").read() == before, f"{code} {err}")

# Pictures made only with ImageMagick: an RGB logo with text and shapes in
# colours the palette lacks, a whole RGB corner picture, and the same logo in
# every colour type and bit depth ImageMagick writes.
if shutil.which("convert") is None:
    sys.exit("FAIL: convert is missing (Debian package imagemagick)")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def convert(*args):
    subprocess.run(["convert", *args], check=True, capture_output=True)


magick = fresh("magick")
os.makedirs(magick)
text = ["-font", FONT, "-pointsize", "18", "-fill", "#ff66cc", "-annotate", "+62+26", "BBS"] \
    if os.path.exists(FONT) else []
convert("-size", "130x34", "xc:black", "-fill", "#ff8800", "-draw", "circle 16,17 16,3",
        "-fill", "#3366ff", "-draw", "rectangle 36,6 58,28", *text, f"PNG24:{magick}/top-logo.png")
convert("-size", "320x55", "xc:black", "-fill", "white", "-draw", "line 0,30 319,30",
        "-fill", "#ffee00", "-draw", "polygon 250,50 280,5 310,50", f"PNG24:{magick}/corner.png")
code, out, err = run("check", magick)
expect("an ImageMagick content", code == 0 and "top-logo.png: read by its colours" in out and
       "new colours in 177.." in out and "corner.png: read by its colours" in out,
       f"exit {code}: {out} {err}")
# The top logo alone: the built-in corner gives up the entries it shares.
logo_only = fresh("logo-only")
os.makedirs(logo_only)
shutil.copy(f"{magick}/top-logo.png", logo_only)
code, out, err = run("check", logo_only)
expect("a top logo with the built-in corner", code == 0 and
       "top-logo.png: read by its colours: 1" in out and "(new colours in 177..191)" in out and
       "corner.png (the built-in one): read by its colours" in out, f"exit {code}: {out} {err}")
out_dir = fresh("out-magick")
code, out, err = run("build", magick, "--out", out_dir, "--exe", ADVERT, "--site", site)
if code == 0:
    exe = open(os.path.join(out_dir, "ADVERT.EXE"), "rb").read()
    expect("the ImageMagick content's ADVERT.EXE", len(exe) == len(template) and exe != template)
else:
    expect("build of the ImageMagick content", False, err)
variants = {"indexed 8-bit": ["PNG8:"], "indexed 2-bit": ["-colors", "4", "-depth", "2", "PNG8:"],
            "RGBA": ["PNG32:"], "grey 16-bit": ["-colorspace", "Gray", "-depth", "16", "PNG48:"],
            "grey 1-bit": ["-colorspace", "Gray", "-threshold", "50%", "-depth", "1", "PNG:"],
            "RGB 16-bit interlaced": ["-interlace", "PNG", "-depth", "16", "PNG48:"],
            "RGBA transparent": ["-transparent", "black", "PNG32:"]}
for what, options in variants.items():
    folder = fresh("variant")
    os.makedirs(folder)
    *flags, prefix = options
    convert(f"{magick}/top-logo.png", "-resize", "79x55", *flags,
            f"{prefix}{folder}/corner-logo.png")
    code, out, err = run("check", folder)
    expect(f"a logo saved {what}", code == 0 and "corner-logo.png: read by its colours" in out,
           f"exit {code}: {out} {err}")

# Editing palette.txt keeps the pictures valid: init's pictures are read by
# their indices, and the colour tables that now differ are a note.
edited = fresh("edited-palette")
shutil.copytree(builtin, edited)
replace_in(f"{edited}/palette.txt", "180: ", "180: 1 2 3 ; was ")
code, out, err = run("check", edited)
expect("an edited palette", code == 0 and
       "top.png: its own colour table differs from palette.txt at 180; the picture is read by its "
       "indices and shows palette.txt's colours" in out, f"exit {code}: {out} {err}")

# The advert's palette for paint programs.
gpl, act = os.path.join(SCRATCH, "advert.gpl"), os.path.join(SCRATCH, "advert.act")
code, out, err = run("palette", builtin, "--gpl", gpl)
gpl_lines = open(gpl).read().splitlines() if code == 0 else []
expect("palette --gpl", gpl_lines[:4] == ["GIMP Palette", "Name: TRB advert", "Columns: 16", "#"] and
       len(gpl_lines) == 260 and gpl_lines[4 + 224] == "  0   0   0\t224: outline of both pictures "
       "(black)", f"{code} {err} {gpl_lines[:6]}")
code, out, err = run("palette", builtin, "--act", act)
dac = [int(v) for line in open(palette_txt) for v in line.split(";")[0].split(":")[-1].split()]
expect("palette --act", code == 0 and open(act, "rb").read() == bytes(
    (v * 255 + 31) // 63 for v in dac) + b"\x01\x00\xff\xff", err)

# Faults of the output: a program without a block, a site without a page file.
out_dir = fresh("out-faulty")
not_advert = os.path.join(SCRATCH, "NOT.EXE")
open(not_advert, "wb").write(b"MZ" + bytes(200000))
code, out, err = run("build", CONTENT, "--out", out_dir, "--exe", not_advert, "--site", site)
expect("a program without a content block", code == 1 and err == (
    f"makeadvert: {not_advert}: no content block of this maker's version in the program\n") and
    not os.path.exists(out_dir), err)
# The program to fill is never replaced by the filled one.
os.makedirs(out_dir)
shutil.copy(ADVERT, os.path.join(out_dir, "ADVERT.EXE"))
code, out, err = run("build", CONTENT, "--out", out_dir, "--exe", os.path.join(out_dir, "ADVERT.EXE"), "--site", site)
expect("an output over the program read", code == 1 and "is an input file" in err and
       open(os.path.join(out_dir, "ADVERT.EXE"), "rb").read() == template, err)
shutil.rmtree(out_dir)
open(os.path.join(site, "index.html"), "w").write("<html>not the kit's page</html>\n")
code, out, err = run("build", CONTENT, "--out", out_dir, "--exe", ADVERT, "--site", site)
expect("a site whose index.html is not the kit's", code == 1 and err == (
    f"makeadvert: {site}: the site's index.html has no title, description or screen to name\n") and
    not os.path.exists(out_dir), err)
os.remove(os.path.join(site, "advert.wasm"))
code, out, err = run("build", CONTENT, "--out", out_dir, "--exe", ADVERT, "--site", site)
expect("a site without advert.wasm", code == 1 and "advert.wasm" in err and
       not os.path.exists(out_dir), err)

for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
print(f"PASS: makeadvert, {len(cases)} broken contents")
