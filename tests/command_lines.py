#!/usr/bin/env python3
"""The programs' and the kit script's command lines: messages and exit codes.

Each row runs one command with standard input from /dev/null (so a program
that wrongly started its form or playback would fail or hang, not pass) and
checks the exit code, which stream carries the message, and its text. An
error is one line on standard error, with nothing on standard output; help
and version go to standard output, with nothing on standard error.

usage: command_lines.py VERSION NAME=PATH...   (kit=..., appform=..., makeadvert=...)
"""
import os
import re
import subprocess
import sys

VERSION = sys.argv[1]
PROGRAMS = dict(arg.split("=", 1) for arg in sys.argv[2:])

HELP, VERSION_LINE, ONE_LINE = "help", "version", "one line"

# program, arguments, exit code, where the text goes and how it looks
# (HELP: several lines on stdout; VERSION_LINE: the version on stdout;
# ONE_LINE: one line on stderr), and the pattern, or the list of patterns,
# that the text must contain.
CASES = [
    ("appform", ["--help"], 0, HELP,
     [r"Usage: appform \[OPTIONS\]", r"Backspace corrects", r"written only after that last key",
      r"iconv -f cp437 -t utf-8 XX-TRB\.APP", r"\"Runtime error N\" \(101: the disk\s+is full\)"]),
    ("appform", ["-h"], 0, HELP, r"Usage: appform"),
    ("appform", ["--version"], 0, VERSION_LINE, r"appform \(TRB release kit\) "),
    ("appform", ["--bogus"], 2, ONE_LINE, r"^appform: .*--bogus.*\(see appform --help\)$"),
    ("appform", ["AB"], 2, ONE_LINE, r"^appform: .*AB.*\(see appform --help\)$"),
    # No arguments: the form, which refuses a standard input that is not a
    # terminal before anything is shown.
    ("appform", [], 1, ONE_LINE, r"^appform: standard input is not a terminal"),
    ("makeadvert", ["--help"], 0, HELP,
     [r"Usage: makeadvert \[OPTIONS\] SUBCOMMAND", r"init", r"check", r"build", r"preview"]),
    ("makeadvert", ["--version"], 0, VERSION_LINE, r"makeadvert \(TRB release kit\) "),
    ("makeform", ["--help"], 0, HELP,
     [r"Usage: makeform \[OPTIONS\] SUBCOMMAND", r"init", r"check", r"build", r"preview"]),
    ("makeform", ["--version"], 0, VERSION_LINE, r"makeform \(TRB release kit\) "),
    ("makeform", [], 2, ONE_LINE, r"^makeform: .*\(see makeform --help\)$"),
    ("makeform", ["build", "."], 2, ONE_LINE, r"^makeform: .*--out.*\(see makeform --help\)$"),
    ("appform", ["--form", "/nonexistent/FORM.BIN"], 2, ONE_LINE,
     r"^appform: --form /nonexistent/FORM\.BIN: No such file or directory \(see appform --help\)$"),
    ("makeadvert", [], 2, ONE_LINE, r"^makeadvert: .*\(see makeadvert --help\)$"),
    ("makeadvert", ["build", "."], 2, ONE_LINE, r"^makeadvert: .*--out.*\(see makeadvert --help\)$"),
    # preview takes advert's options for the content folder (here the
    # built-in content: a folder without content files).
    ("makeadvert", ["preview", "/", "--headless"], 2, ONE_LINE,
     r"^makeadvert preview: --headless needs --frames N or --key-frame K.*"
     r"\(see makeadvert preview --help\)$"),
    ("makeadvert", ["check", "/nonexistent"], 1, ONE_LINE,
     r"^makeadvert: /nonexistent is not a folder$"),
    ("kit", ["help"], 0, HELP, r"^usage: \./kit COMMAND"),
    ("kit", [], 0, HELP, r"^usage: \./kit COMMAND"),
    ("kit", ["--help"], 0, HELP, r"^usage: \./kit COMMAND"),
    ("kit", ["-h"], 0, HELP, r"\n  test  "),
]
# An unknown command: its one line first, then the command list, on stderr.
KIT_UNKNOWN = ("kit", ["bogus"], 2, r"^kit: unknown command 'bogus'\nusage: \./kit COMMAND")


def run(program, args):
    env = dict(os.environ, NO_COLOR="1")
    with open(os.devnull, "rb") as stdin:
        done = subprocess.run([PROGRAMS[program]] + args, stdin=stdin, capture_output=True,
                              env=env, timeout=30)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def check(program, args, code, kind, pattern):
    problems = []
    rc, out, err = run(program, args)
    if rc != code:
        problems.append("exit code %d, expected %d" % (rc, code))
    text, other, other_name = (err, out, "stdout") if kind == ONE_LINE else (out, err, "stderr")
    if other:
        problems.append("unexpected %s: %r" % (other_name, other))
    if not text.endswith("\n"):
        problems.append("the message does not end with a line end: %r" % text)
    lines = text.rstrip("\n").split("\n")
    if kind in (ONE_LINE, VERSION_LINE) and len(lines) != 1:
        problems.append("%d lines, expected one: %r" % (len(lines), text))
    if kind == VERSION_LINE and not text.rstrip("\n").endswith(" " + VERSION):
        problems.append("not version %s: %r" % (VERSION, text))
    if kind == HELP and len(lines) < 3:
        problems.append("too short for help: %r" % text)
    for p in [pattern] if isinstance(pattern, str) else pattern:
        if not re.search(p, text.rstrip("\n"), re.MULTILINE):
            problems.append("no match for %r in %r" % (p, text))
    return problems


def main():
    failures = 0
    for program, args, code, kind, pattern in CASES:
        problems = check(program, args, code, kind, pattern)
        name = " ".join([program] + args)
        for p in problems:
            print("FAIL %s: %s" % (name, p))
        failures += bool(problems)

    program, args, code, pattern = KIT_UNKNOWN
    rc, out, err = run(program, args)
    if rc != code or out or not re.search(pattern, err):
        print("FAIL kit bogus: exit %d, stdout %r, stderr %r" % (rc, out, err))
        failures += 1

    total = len(CASES) + 1
    print("%d of %d command lines as expected" % (total - failures, total))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
