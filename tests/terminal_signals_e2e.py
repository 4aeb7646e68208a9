#!/usr/bin/env python3
"""The full-screen programs and the signals a terminal user sends them.

Each row runs appform or radplay's live view in a tmux pane, under a shell
with job control, and sends it signals as a shell or a desktop would:

- SIGTSTP (a stop): the program gives the terminal back (main screen, echo
  and line editing on) and stops; the shell's `fg` continues it, and the
  program takes the terminal again (raw input, the alternate screen) and
  draws its screen anew;
- SIGQUIT, SIGTERM, SIGHUP: the terminal is given back and the program ends
  by the signal (exit status 128 + its number), not with success.

The last rows run radplay with TERM=dumb and with a TERM this machine does
not know: one status line, no alternate screen, no escape codes.

usage: terminal_signals_e2e.py APPFORM RADPLAY SONG.rad WORKDIR
"""
import os
import re
import shlex
import signal
import subprocess
import sys
import time


class Pane:
    def __init__(self, socket):
        self.socket = socket

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args),
                              capture_output=True, text=True, timeout=20).stdout

    def screen(self, colours=False):
        return self.tmux("capture-pane", "-p", "-J", *(["-e"] if colours else []))

    def alternate(self):
        return self.tmux("display", "-p", "#{alternate_on}").strip() == "1"

    def tty_modes(self):
        tty = self.tmux("display", "-p", "#{pane_tty}").strip()
        return subprocess.run(["stty", "-a", "-F", tty], capture_output=True, text=True,
                              timeout=10).stdout.split()

    def wait(self, what, ready, timeout=10.0):
        end = time.time() + timeout
        while not ready():
            if time.time() > end:
                raise AssertionError("%s: not seen within %.0f s; alternate screen %s, the "
                                     "screen:\n%s" % (what, timeout, self.alternate(),
                                                      self.screen()))
            time.sleep(0.05)


def given_back(pane):
    modes = pane.tty_modes()
    return not pane.alternate() and "icanon" in modes and "echo" in modes


def taken(pane):
    modes = pane.tty_modes()
    return pane.alternate() and "-icanon" in modes and "-echo" in modes


def run_case(work, name, command, shown, signals, term=None):
    """Runs `command` in a pane until `shown` is on its screen, then sends
    `signals` in turn: "stop" (SIGTSTP, then the shell's fg) or a signal
    that ends it. Returns the exit status the shell saw."""
    pid_file = os.path.join(work, name + ".pid")
    if os.path.exists(pid_file):
        os.remove(pid_file)
    job = "echo $$ > %s; exec %s" % (shlex.quote(pid_file), command)
    script = ("set -m; sh -c %s; echo \"status=$?\"; read go; fg; echo \"status=$?\"; sleep 120"
              % shlex.quote(job))
    pane = Pane("signals-e2e-%d-%s" % (os.getpid(), name))
    env = ["env", "TERM=%s" % term] if term else []
    pane.tmux("new-session", "-d", "-x", "80", "-y", "30",
              " ".join(env + ["bash", "-c", shlex.quote(script)]))
    try:
        pane.wait(name + ": first screen", lambda: re.search(shown, pane.screen()))
        with open(pid_file) as f:
            pid = int(f.read())
        if term:
            return pane, pid
        pane.wait(name + ": terminal taken", lambda: taken(pane))
        for sig in signals:
            if sig == "stop":
                os.kill(pid, signal.SIGTSTP)
                pane.wait(name + ": stopped", lambda: "status=148" in pane.screen())
                pane.wait(name + ": terminal given back for the stop", lambda: given_back(pane))
                pane.tmux("send-keys", "-t", pane.tmux("display", "-p", "#{pane_id}").strip(),
                          "clear; go", "Enter")
                pane.wait(name + ": terminal taken again", lambda: taken(pane))
                pane.wait(name + ": drawn again", lambda: re.search(shown, pane.screen()))
            else:
                os.kill(pid, sig)
                status = "status=%d" % (128 + sig)
                pane.wait(name + ": ended by signal %d" % sig, lambda: status in pane.screen())
                pane.wait(name + ": terminal given back at the end", lambda: given_back(pane))
        return pane, pid
    except Exception:
        pane.tmux("kill-server")
        raise


def main():
    appform, radplay, song, work = (os.path.abspath(a) for a in sys.argv[1:5])
    os.makedirs(work, exist_ok=True)
    os.chdir(work)
    play = "env SDL_AUDIODRIVER=dummy %s %s" % (shlex.quote(radplay), shlex.quote(song))
    view = r"order +\d+ \(\d+/\d+\)"
    # name, command, what its screen shows, the signals in turn
    cases = [
        ("appform-stop-quit", shlex.quote(appform), r"mOLTRiX", ["stop", signal.SIGQUIT]),
        ("appform-term", shlex.quote(appform), r"mOLTRiX", [signal.SIGTERM]),
        ("radplay-stop-quit", play, view, ["stop", signal.SIGQUIT]),
        ("radplay-term", play, view, [signal.SIGTERM]),
        ("radplay-hup", play, view, [signal.SIGHUP]),
    ]
    failures = 0
    for name, command, shown, signals in cases:
        try:
            pane, _ = run_case(work, name, command, shown, signals)
            pane.tmux("kill-server")
            print("%s: ok" % name)
        except AssertionError as e:
            print("FAIL:", e)
            failures += 1

    # A terminal without cursor addressing (TERM=dumb), or one this machine
    # does not know: the status line on the main screen, no escape codes.
    for term in ("dumb", "kit-unknown-terminal"):
        name = "radplay-" + term
        try:
            pane, pid = run_case(work, name, play, r"order +0 +pattern +\d+ +line", [], term=term)
            try:
                time.sleep(0.3)
                assert not pane.alternate(), "%s: the alternate screen" % name
                text = pane.screen(colours=True)
                assert "\x1b[" not in text, "%s: escape codes: %r" % (name, text)
                os.kill(pid, signal.SIGINT)
                pane.wait(name + ": Ctrl-C", lambda: "status=0" in pane.screen())
            finally:
                pane.tmux("kill-server")
            print("%s: ok" % name)
        except AssertionError as e:
            print("FAIL:", e)
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
