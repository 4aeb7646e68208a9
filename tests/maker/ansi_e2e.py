#!/usr/bin/env python3
"""The end screen as ANSI art, checked by an interpretation of its own.

  ansi_e2e.py ADVERT MAKEADVERT ADVERT.EXE CONTENT_DIR SCRATCH

The files are rendered here as an ANSI.SYS-style terminal shows them (a
character at column 80 wraps at once; LF only moves down), not with the
kit's reader, and compared cell for cell with the end screen that the
simulated PC shows (--headless --end-screen):
- advert --ansi: the built-in end screen, with its SAUCE record;
- makeadvert build: OUT/ADVERT.ANS of a content folder;
- an end.ans drawn here with every attribute (blink too), full 80-column
  rows and cursor moves: the end screen makeadvert makes of it is this
  file's rendering, and ADVERT.ANS written back renders the same;
- makeadvert preview --ansi: the folder's end screen, never over its files;
- end.ans faults: each message with its line and column.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stand_in_site import make_site  # noqa: E402

ADVERT, MAKEADVERT, EXE, CONTENT, SCRATCH = sys.argv[1:6]
failures = []
ANSI_TO_VGA = [0, 4, 2, 6, 1, 5, 3, 7]


def expect(what, condition, detail=""):
    if not condition:
        failures.append(f"{what}: {detail}")


def render(data):
    """(cells, sauce): 2,000 (character, attribute) pairs and the SAUCE
    fields, or raises ValueError on anything a BBS terminal would show
    differently from the screen."""
    sauce = None
    if len(data) >= 128 and data[-128:-121] == b"SAUCE00":
        r = data[-128:]
        sauce = {"title": r[7:42].rstrip(b" "), "group": r[62:82].rstrip(b" "),
                 "size": int.from_bytes(r[90:94], "little"), "type": (r[94], r[95]),
                 "columns": int.from_bytes(r[96:98], "little"),
                 "rows": int.from_bytes(r[98:100], "little"), "comments": r[104],
                 "flags": r[105]}
        data = data[:-128]
    if 0x1A in data:
        data = data[:data.index(0x1A)]
    if sauce:
        sauce["art"] = len(data)
    cells = [(32, 7)] * 2000
    row = col = 0
    fg, bg, bold, blink = 7, 0, False, False
    i = 0
    while i < len(data):
        b = data[i]
        if b == 0x1B:
            if data[i + 1:i + 2] != b"[":
                raise ValueError(f"byte {i}: ESC without [")
            j = i + 2
            while j < len(data) and (48 <= data[j] <= 57 or data[j] == 59):
                j += 1
            params, final = data[i + 2:j].decode(), chr(data[j])
            numbers = [int(p) if p else 0 for p in params.split(";")]
            if final == "m":
                for n in numbers:
                    if n == 0:
                        fg, bg, bold, blink = 7, 0, False, False
                    elif n == 1:
                        bold = True
                    elif n == 5:
                        blink = True
                    elif 30 <= n <= 37:
                        fg = ANSI_TO_VGA[n - 30]
                    elif 40 <= n <= 47:
                        bg = ANSI_TO_VGA[n - 40]
                    else:
                        raise ValueError(f"byte {i}: SGR {n}")
            elif final == "C":
                col = min(79, col + max(numbers[0], 1))
            elif final == "H" and params == "":
                row = col = 0
            elif final == "J" and params == "2":
                cells = [(32, fg | bg << 4 | (8 if bold else 0) | (128 if blink else 0))] * 2000
            else:
                raise ValueError(f"byte {i}: ESC[{params}{final}")
            i = j + 1
            continue
        if b == 13:
            col = 0
        elif b == 10:
            row += 1
        elif b < 32 and b not in (1, 2, 3, 4, 5, 6, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                  23, 24, 25, 28, 29, 30, 31):
            raise ValueError(f"byte {i}: control {b}")
        else:
            if row >= 25:
                raise ValueError(f"byte {i}: character below row 25")
            cells[row * 80 + col] = (b, fg | bg << 4 | (8 if bold else 0) | (128 if blink else 0))
            col += 1
            if col == 80:  # ANSI.SYS wraps at once
                col, row = 0, row + 1
        i += 1
    return cells, sauce


def shown(end_screen_file):
    data = open(end_screen_file, "rb").read()[:4000]
    return [(data[k], data[k + 1]) for k in range(0, 4000, 2)]


def compare(what, ansi_file, end_screen_file):
    try:
        cells, sauce = render(open(ansi_file, "rb").read())
    except ValueError as e:
        expect(what, False, f"renders differently on a terminal: {e}")
        return None
    want = shown(end_screen_file)
    wrong = [k for k in range(2000) if cells[k] != want[k]]
    expect(what, not wrong, f"{len(wrong)} cells differ, first at row {wrong[0] // 80 + 1}, "
           f"column {wrong[0] % 80 + 1}: {cells[wrong[0]]} for {want[wrong[0]]}" if wrong else "")
    expect(f"{what}: SAUCE", sauce is not None and sauce["type"] == (1, 1) and
           sauce["columns"] == 80 and sauce["rows"] == 25 and sauce["size"] == sauce["art"] and
           sauce["comments"] == 0, str(sauce))
    return sauce


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def end_screen_of(folder, out):
    p = run(MAKEADVERT, "preview", folder, "--headless", "--frames", "1", "--end-screen", out)
    expect(f"preview {folder}", p.returncode == 0, p.stderr)


shutil.rmtree(SCRATCH, ignore_errors=True)
os.makedirs(SCRATCH)
S = SCRATCH

# advert --ansi: the built-in end screen, as a board's file.
p = run(ADVERT, "--ansi", f"{S}/advert.ans")
expect("advert --ansi", p.returncode == 0 and p.stdout == "" and p.stderr == "", p.stderr)
run(ADVERT, "--headless", "--frames", "1", "--end-screen", f"{S}/builtin.bin")
sauce = compare("advert --ansi", f"{S}/advert.ans", f"{S}/builtin.bin")
expect("advert --ansi: title and group", sauce and sauce["title"] == b"Smoke Signal BBS advert"
       and sauce["group"] == b"TRB" and sauce["flags"] == 0, str(sauce))
p = run(ADVERT, "--ansi", f"{S}/advert.ans", "--headless")
expect("advert --ansi --headless", p.returncode == 2, p.stderr)

# makeadvert build: OUT/ADVERT.ANS from the test folder (with a stand-in
# site: the one in the build may be half made while this runs).
make_site(f"{S}/site")
p = run(MAKEADVERT, "build", CONTENT, "--out", f"{S}/out", "--exe", EXE, "--site", f"{S}/site")
expect("build", p.returncode == 0 and os.path.exists(f"{S}/out/ADVERT.ANS"), p.stderr)
end_screen_of(CONTENT, f"{S}/content.bin")
compare("ADVERT.ANS", f"{S}/out/ADVERT.ANS", f"{S}/content.bin")

# An end.ans with every attribute: 256 cells of them in ten full rows (each
# row 80 columns, no line end: the next character wraps), then cursor moves,
# blinking, and rows ended by CR LF.
art = bytearray(b"\x1b[0m\x1b[2J\x1b[H")
for k in range(800):
    a = k % 256
    sgr = [0] + ([1] if a & 8 else []) + ([5] if a & 128 else []) + \
        [30 + ANSI_TO_VGA[a & 7], 40 + ANSI_TO_VGA[(a >> 4) & 7]]
    code = 32 + k % 224
    art += b"\x1b[" + ";".join(map(str, sgr)).encode() + b"m" + bytes([code])
art += b"\x1b[0mrow 11\x1b[10Cafter ten\r\n\x1b[1;33;44m\xdb\xb0\xb1\xb2 \x01\x03\x1e\x1f\xfe\r\n"
art += b"\x1b[0m" + b"\xc4" * 79 + b"x\x1b[5;31mblink\x1a"
os.makedirs(f"{S}/colours")
with open(f"{S}/colours/end.ans", "wb") as f:
    f.write(art)
end_screen_of(f"{S}/colours", f"{S}/colours.bin")
compare_cells, _ = render(bytes(art) + b"\x1a")
got = shown(f"{S}/colours.bin")
wrong = [k for k in range(2000) if compare_cells[k] != got[k]]
expect("end.ans read as a terminal shows it", not wrong,
       f"{len(wrong)} cells, first {wrong[0]}: {got[wrong[0]]} for {compare_cells[wrong[0]]}"
       if wrong else "")
p = run(MAKEADVERT, "build", f"{S}/colours", "--out", f"{S}/colours-out", "--exe", EXE, "--site",
        f"{S}/site")
expect("build colours", p.returncode == 0, p.stderr)
compare("ADVERT.ANS of every attribute", f"{S}/colours-out/ADVERT.ANS", f"{S}/colours.bin")

# preview --ansi writes the folder's end screen, never over its content.
p = run(MAKEADVERT, "preview", f"{S}/colours", "--ansi", f"{S}/preview.ans")
expect("preview --ansi", p.returncode == 0, p.stderr)
compare("preview --ansi", f"{S}/preview.ans", f"{S}/colours.bin")
p = run(MAKEADVERT, "preview", f"{S}/colours", "--ansi", f"{S}/colours/end.ans")
expect("preview --ansi over end.ans", p.returncode == 1 and "is an input file" in p.stderr and
       open(f"{S}/colours/end.ans", "rb").read() == art, p.stderr)

# Faults, each with its place in the file.
FAULTS = [
    ("a row too many", b"\r\n" * 25 + b"x", ["end.ans:26:1: the screen has 25 rows; this "
                                               "character would be on row 26"]),
    ("an unknown sequence and colour", b"ok\x1b[2t\r\n\x1b[38;5;100mx",
     ["end.ans:1:3: ESC[2t is not an escape sequence the end screen takes (colours, cursor "
      "moves, erasing)",
      "end.ans:2:1: ESC[38;5;100m: 38 is not a text-mode colour or attribute (0, 1, 5, 7, 22, "
      "25, 27, 30..37, 39, 40..47, 49)"]),
    ("a huge number", b"\x1b[99999999999999999999C", ["end.ans:1:1: ESC[99999999999999999999C "
                                                      "has a number above 9999"]),
    ("cut short", b"abc\x1b[1;3", ["end.ans:1:4: an escape sequence cut short by the end of "
                                   "the file"]),
    ("too wide", b"x\x1aSAUCE00" + b" " * 83 + b"\x02\x00\x00\x00\x01\x01\x84\x00\x19\x00" +
     b"\x00" * 6 + b"\x00" * 22, ["end.ans: its SAUCE record says it is 132 columns wide; the "
                                   "end screen is 80"]),
    ("iCE colours", b"ab\x1b[5;47mc\x1aSAUCE00" + b" " * 83 + b"\x0a\x00\x00\x00\x01\x01"
     b"\x50\x00\x19\x00" + b"\x00" * 5 + b"\x01" + b"\x00" * 22,
     ["end.ans:1:10: a bright background (the file's iCE colours) at row 1, column 3: the intro's "
      "text mode shows it blinking; use the backgrounds 0..7"]),
    ("both end screens", None, ["end.ans: the folder holds end.screen too; keep only one of the "
                                "two"]),
]
for what, data, messages in FAULTS:
    d = f"{S}/fault"
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    with open(f"{d}/end.ans", "wb") as f:
        f.write(data if data is not None else art)
    if data is None:
        shutil.copy(f"{CONTENT}/end.screen", d)
    p = run(MAKEADVERT, "check", d)
    lines = [line for line in p.stderr.splitlines() if not line.startswith("makeadvert:")]
    expect(f"fault {what}", p.returncode == 1 and lines == messages, p.stderr)

if failures:
    print("\n".join("FAIL: " + f for f in failures))
    sys.exit(1)
print("PASS: the end screen as ANSI art renders cell for cell as the simulated PC shows it")
