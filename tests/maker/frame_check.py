#!/usr/bin/env python3
"""Compares DOSBox screenshots of ADVERT.EXE with makeadvert preview's
headless frames of the same content.

  frame_check.py find SHOT.png FRAMES_DIR
      The whole screenshot is loop frame k of the headless run
      (FRAMES_DIR/frame-NNNNN.png), pixel for pixel in palette indices and
      colours; the rows on one side of one raster line may be frame k + 1's,
      as the display showed the frame while the next one was being drawn.
      Prints k.
  frame_check.py static SHOT.png FRAME.png
      Rows 0..24 and 175..199 (the border lines and the pictures, outside
      the smoke window, which a screenshot cannot catch at a given frame)
      must be the same pixels: the same colour within the DAC's 6-to-8-bit
      rounding, and the same palette index where both pictures are indexed.
"""
import os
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


def static(shot_path, frame_path):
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


def find(shot_path, frames_dir):
    _, _, shot, shot_palette = read_png(shot_path)
    if shot_palette is None:
        print("the screenshot is not an indexed picture")
        return 1
    shot_rows = [bytes(shot[y * 320:(y + 1) * 320]) for y in range(200)]
    names = sorted(n for n in os.listdir(frames_dir) if n.startswith("frame-"))
    frames = {}

    def rows(name):
        if name not in frames:
            _, _, pixels, palette = read_png(os.path.join(frames_dir, name))
            frames[name] = ([bytes(pixels[y * 320:(y + 1) * 320]) for y in range(200)], palette)
        return frames[name]

    best = None
    for k, name in enumerate(names):
        these, palette = rows(name)
        following = rows(names[k + 1])[0] if k + 1 < len(names) else these
        # One raster line splits the rows between the two frames.
        a = [shot_rows[y] == these[y] for y in range(200)]
        b = [shot_rows[y] == following[y] for y in range(200)]
        same = max(sum(a[:y0]) + sum(b[y0:]) for y0 in range(201))
        same = max(same, max(sum(b[:y0]) + sum(a[y0:]) for y0 in range(201)))
        if best is None or same > best[1]:
            best = (name, same)
        if same == 200:
            used = set(shot)
            if any(any(abs(u - v) > 4 for u, v in zip(shot_palette[i], palette[i])) for i in used):
                print(f"{name}: the same indices in other colours")
                return 1
            exact = all(shot_rows[y] == these[y] for y in range(200))
            print(f"the screenshot is the headless {name}" +
                  ("" if exact else " with the next frame's rows on one side of a raster line") +
                  ", pixel for pixel")
            return 0
        frames.pop(names[k - 1], None) if k else None
    print(f"no headless frame equals the screenshot; closest {best[0]}, {best[1]} of 200 rows")
    return 1


if __name__ == "__main__":
    sys.exit({"find": find, "static": static}[sys.argv[1]](sys.argv[2], sys.argv[3]))
