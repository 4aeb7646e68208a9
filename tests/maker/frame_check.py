#!/usr/bin/env python3
"""Compares a DOSBox screenshot of ADVERT.EXE with makeadvert preview's
headless frame of the same content.

  frame_check.py SHOT.png FRAME.png
      Rows 0..24 and 175..199 (the border lines and the pictures, outside
      the smoke window, which a screenshot cannot catch at a given frame)
      must be the same pixels: the same colour within the DAC's 6-to-8-bit
      rounding, and the same palette index where both pictures are indexed.
"""
import struct
import sys
import zlib


def read_png(path):
    """(width, height, pixels, palette): pixels are indices for an indexed
    PNG (palette a list of RGB), RGB tuples otherwise (palette None)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    p, idat, palette = 8, b"", None
    while p < len(data):
        length, kind = struct.unpack(">I4s", data[p:p + 8])
        body = data[p + 8:p + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        p += 12 + length
    assert depth == 8 and interlace == 0 and colour in (2, 3, 6), f"{path}: unexpected PNG form"
    step = {2: 3, 3: 1, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * step
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - step] if x >= step else 0
            b = prev[x]
            c = prev[x - step] if x >= step else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    if colour == 3:
        return width, height, [v for row in rows for v in row], palette
    pixels = [tuple(row[x * step:x * step + 3]) for row in rows for x in range(width)]
    return width, height, pixels, None


def main(shot_path, frame_path):
    sw, sh, shot, shot_palette = read_png(shot_path)
    fw, fh, frame, frame_palette = read_png(frame_path)
    if (sw, sh) != (320, 200) or (fw, fh) != (320, 200):
        print(f"sizes {sw}x{sh} and {fw}x{fh}, not 320x200")
        return 1
    both_indexed = shot_palette is not None and frame_palette is not None

    def colour(pixels, palette, i):
        return palette[pixels[i]] if palette is not None else pixels[i]

    bad = []
    for y in list(range(0, 25)) + list(range(175, 200)):
        for x in range(320):
            i = y * 320 + x
            a, b = colour(shot, shot_palette, i), colour(frame, frame_palette, i)
            same = all(abs(u - v) <= 4 for u, v in zip(a, b))
            if both_indexed:
                same = same and shot[i] == frame[i]
            if not same:
                bad.append((x, y))
    if bad:
        print(f"{len(bad)} pixels differ, first (x, y): {bad[:5]}")
        return 1
    print("rows 0..24 and 175..199: the screenshot equals the headless frame" +
          (" (palette indices)" if both_indexed else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
