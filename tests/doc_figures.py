#!/usr/bin/env python3
"""The figures that the documents state about built files, against the
built files: each document must state each figure it is listed with, as
built.

  doc_figures.py SOURCE_DIR ADVERT.EXE
"""
import os
import re
import sys

SOURCE, ADVERT = sys.argv[1:3]
size = os.path.getsize(ADVERT)
# (document, pattern with one group: the figure in bytes)
FIGURES = [
    ("README.md", r"ADVERT\.EXE made this way is ([\d,]+) bytes"),
    ("platform/dos/NOTES.md", r"ADVERT\.EXE is ([\d,]+) bytes"),
]
failures = []
for document, pattern in FIGURES:
    text = open(os.path.join(SOURCE, document), encoding="utf-8").read()
    found = re.findall(pattern, text)
    if not found:
        failures.append(f"{document} no longer states ADVERT.EXE's size as /{pattern}/")
    for figure in found:
        if int(figure.replace(",", "")) != size:
            failures.append(f"{document} says ADVERT.EXE is {figure} bytes; it is {size:,}")
for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
print(f"PASS: the documents state ADVERT.EXE's {size:,} bytes as built")
