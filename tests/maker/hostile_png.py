#!/usr/bin/env python3
"""Hostile and invalid PNG files for the maker's picture reader, each with
the message `makeadvert check` gives for it as top.png.

  hostile_png.py DIR    writes DIR/NAME.png for every case

The browser test feeds the same files to the maker page and compares its
messages with the command line's; the end-to-end test asserts the words.
"""
import os
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind, body, crc=None):
    crc = zlib.crc32(kind + body) if crc is None else crc
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)


def ihdr(width, height, depth=8, colour=3, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


def plte(entries=256):
    return chunk(b"PLTE", bytes(3 * entries))


def idat(width=320, height=36, bytes_per_row=None, extra=b""):
    row = width if bytes_per_row is None else bytes_per_row
    return chunk(b"IDAT", zlib.compress(bytes((row + 1) * height)) + extra)


IEND = chunk(b"IEND", b"")


def png(*chunks):
    return SIGNATURE + b"".join(chunks)


def bomb():
    """A few hundred kilobytes that inflate to 256 MiB, under a 320x36 header."""
    z = zlib.compressobj(9)
    block = bytes(1 << 20)
    data = b"".join(z.compress(block) for _ in range(256)) + z.flush()
    return png(ihdr(320, 36), plte(), chunk(b"IDAT", data), IEND)


def bad_crc():
    good = ihdr(320, 36)
    return png(good[:-4] + bytes(4), plte(), idat(), IEND)


# name -> (bytes, message for top.png)
CASES = {
    "bad-crc": (bad_crc, "the PNG's IHDR chunk is damaged: its CRC does not match"),
    "plte-257": (lambda: png(ihdr(320, 36), plte(257), idat(), IEND),
                 "the PNG's PLTE chunk is 771 bytes: it holds 1 to 256 colours of 3 bytes"),
    "plte-767-bytes": (lambda: png(ihdr(320, 36), chunk(b"PLTE", bytes(767)), idat(), IEND),
                       "the PNG's PLTE chunk is 767 bytes: it holds 1 to 256 colours of 3 bytes"),
    "two-ihdr": (lambda: png(ihdr(320, 36), ihdr(320, 36), plte(), idat(), IEND),
                 "the PNG has more than one IHDR chunk"),
    "ihdr-not-first": (lambda: png(plte(), ihdr(320, 36), idat(), IEND),
                       "the PNG does not start with its IHDR chunk"),
    "idat-apart": (lambda: png(ihdr(320, 36), plte(), idat(), chunk(b"tEXt", b"a\0b"), idat(), IEND),
                   "the PNG's IDAT chunks are not one after another"),
    "junk-after-stream": (lambda: png(ihdr(320, 36), plte(), idat(extra=b"junk"), IEND),
                          "the PNG's image data goes on after the end of its zlib stream"),
    "junk-after-iend": (lambda: png(ihdr(320, 36), plte(), idat(), IEND, b"junk"),
                        "the PNG file goes on after its IEND chunk"),
    "no-iend": (lambda: png(ihdr(320, 36), plte(), idat()), "the PNG file is cut short"),
    "bomb": (bomb, "the PNG's image data holds more than its 320x36 pixels"),
    "too-few-rows": (lambda: png(ihdr(320, 36), plte(), idat(height=35), IEND),
                     "the PNG's image data holds fewer than its 320x36 pixels"),
    "huge-valid": (lambda: png(ihdr(4096, 4096), plte(), idat(4096, 4096), IEND),
                   "the picture must be 320x36, it is 4096x4096 (or give the logo alone as "
                   "top-logo.png)"),
    "bad-depth": (lambda: png(ihdr(320, 36, depth=16, colour=3), plte(), idat(), IEND),
                  "the PNG's IHDR gives colour type 3 with bit depth 16, which PNG does not have"),
    "indexed-without-plte": (lambda: png(ihdr(320, 36), idat(), IEND),
                             "the PNG is indexed but has no PLTE chunk"),
    "unknown-critical-chunk": (lambda: png(ihdr(320, 36), plte(), chunk(b"ABCD", b""), idat(),
                                           IEND),
                               "the PNG holds a chunk ABCD that no PNG reader knows"),
    "index-beyond-plte": (lambda: png(ihdr(320, 36), plte(2),
                                      chunk(b"IDAT", zlib.compress(b"\0\5" + bytes(319 + 321 * 35))),
                                      IEND),
                          "the PNG's pixel (0, 0) is colour 5, beyond its PLTE of 2 colours"),
}


def main_into(folder):
    os.makedirs(folder, exist_ok=True)
    for name, (make, _) in CASES.items():
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main_into(sys.argv[1])
