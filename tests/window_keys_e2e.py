#!/usr/bin/env python3
"""Keys pressed in the window reach the program with the PC's codes.

Starts Xvfb and a program on the window's runtime that prints every key its
keyboard buffer gets (window_keys_probe), presses real keys with xdotool
and compares what arrived: the character and the scan code the PC's
keyboard BIOS gives.

usage: window_keys_e2e.py PROBE WORKDIR
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_window_e2e import fail, start_xvfb, stop, wait_for  # noqa: E402

TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool"}

# xdotool's key name, and the character and scan code the program must get.
KEYS = [
    ("space", 0x20, 0x39),
    ("a", 0x61, 0x1E),
    ("Return", 0x0D, 0x1C),
    ("Up", 0x00, 0x48),
    ("F1", 0x00, 0x3B),
    ("F12", 0x00, 0x86),
    ("Escape", 0x1B, 0x01),  # ends the probe
]


def main():
    probe, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for tool, package in TOOLS.items():
        if shutil.which(tool) is None:
            fail("%s is missing (install it: apt-get install %s)" % (tool, package))
    xvfb, display = start_xvfb()
    program = None
    try:
        env = dict(os.environ)
        env.update({"DISPLAY": ":%d" % display, "SDL_AUDIODRIVER": "dummy",
                    "SDL_RENDER_DRIVER": "software", "SDL_FRAMEBUFFER_ACCELERATION": "0"})
        log_path = os.path.join(work, "keys.txt")
        log = open(log_path, "wb")
        program = subprocess.Popen([probe], env=env, stdout=subprocess.DEVNULL, stderr=log)

        def window():
            r = subprocess.run(["xdotool", "search", "--name", "^window keys probe$"],
                               env=env, capture_output=True, text=True)
            return r.stdout.split()[0] if r.returncode == 0 and r.stdout.split() else None

        win = wait_for(window, 20, "the probe's window")
        # No window manager: the window gets the keyboard's focus by hand.
        subprocess.run(["xdotool", "windowfocus", "--sync", win], env=env, check=True)
        # One key at a time, each once the one before it has arrived.
        for count, (name, _, _) in enumerate(KEYS, 1):
            subprocess.run(["xdotool", "key", "--window", win, name], env=env, check=True)

            def arrived(count=count):
                with open(log_path) as f:
                    return len([l for l in f if l.startswith("key ")]) >= count

            wait_for(arrived, 10, "the key %s in the program" % name)
        try:
            code = program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            fail("the probe did not end at Esc")
        log.close()
        got = [tuple(int(v, 16) for v in l.split()[1:3])
               for l in open(log_path) if l.startswith("key ")]
        want = [(ascii, scan) for _, ascii, scan in KEYS]
        if got != want:
            fail("keys received %s, expected %s" % (
                [("%02x" % a, "%02x" % s) for a, s in got],
                [("%02x" % a, "%02x" % s) for a, s in want]))
        if code != 0:
            fail("the probe ended with exit code %d" % code)
        print("window keys e2e: %d keys arrived with their PC scan codes" % len(got))
    finally:
        stop(program, xvfb)


if __name__ == "__main__":
    main()
