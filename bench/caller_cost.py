#!/usr/bin/env python3
"""What a caller costs by terminal type: the same session, key for key, as
a classic BBS client (TTYPE ANSI: code page 437, 16 colours) and as an
xterm (UTF-8, 24-bit colours), each in one run.

The session: the title page, a flood of 'a' and Backspace in the first
field (what a caller can send faster than any form can use), a 64 KB paste
into the second, the rest of the application at a brisk pace, and the last
page's key. Reported: the bytes each client received, appform's CPU time
(user + system, from the kernel's account of the ended process), and the
xterm's cost over the classic client's. The xterm may cost at most
MAX_RATIO times as much in bytes and in CPU time.

usage: caller_cost.py APPFORM WORKDIR
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import callers  # noqa: E402
from callers import ANSWERS  # noqa: E402

APPFORM, WORK = (os.path.abspath(a) for a in sys.argv[1:3])
MAX_RATIO = 2.0


def session(ttype):
    spool = os.path.join(WORK, ttype)
    shutil.rmtree(spool, ignore_errors=True)
    proc, caller = callers.start_telnet(APPFORM, ["--spool", spool], ttype=ttype)
    keys = callers.keystrokes(ANSWERS, "bc")
    caller.wait_for(b"mOLTRiX/TORBAL")
    caller.send(b"x")
    caller.wait_for(b"What is your handle:")
    caller.send(b"a\x08" * 20000 + keys[1])
    caller.send(b"P" * 65536 + b"\r")
    for key in keys[3:]:
        caller.send(key)
        time.sleep(0.05)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    time.sleep(0.2)
    caller.close()
    if proc.returncode != 0:
        sys.exit("%s: appform ended with %d: %s" % (ttype, proc.returncode,
                                                     proc.stderr.read().decode()))
    return len(caller.output), usage.ru_utime + usage.ru_stime


def main():
    os.makedirs(WORK, exist_ok=True)
    results = {ttype: session(ttype) for ttype in ("ANSI", "XTERM")}
    for ttype, (received, cpu) in results.items():
        print("%-6s %9d bytes  %6.3f s CPU" % (ttype, received, cpu))
    byte_ratio = results["XTERM"][0] / results["ANSI"][0]
    cpu_ratio = results["XTERM"][1] / max(results["ANSI"][1], 0.001)
    print("xterm / ANSI: %.2f x the bytes, %.2f x the CPU time" % (byte_ratio, cpu_ratio))
    if byte_ratio > MAX_RATIO or cpu_ratio > MAX_RATIO:
        sys.exit("an xterm caller costs more than %.1f x a classic one" % MAX_RATIO)


main()
