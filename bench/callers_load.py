#!/usr/bin/env python3
"""Load on appform's telnet service: many callers at once over loopback.

1. 50 callers connect at once through systemd-socket-activate (one appform
   per connection, as a systemd socket with Accept=yes runs it) and each
   types a whole application at a human pace (a key every 40 to 160 ms,
   pauses of up to 1.5 s between answers); half of them choose the same
   abbreviation. The spool must then hold 50 distinct files, each
   byte-identical to the file its caller's answers give. Reported: each
   caller's resident memory (the largest seen), and the CPU time of all the
   appform processes together.
2. 200 callers connect, 40 at a time, type part of an application and hang
   up at a random point (before the last key): the spool must be left
   empty, and no appform process may be left.

A benchmark, not a test of speed: nothing here is timed against a limit
but the whole run's bounds. Only 127.0.0.1 is used.

usage: callers_load.py APPFORM REFERENCE WORKDIR
"""
import os
import random
import resource
import shutil
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import callers  # noqa: E402
from callers import ANSWERS, Caller  # noqa: E402

APPFORM, REFERENCE, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
CALLERS, HANG_UPS, HANG_UP_BATCH = 50, 200, 40
random.seed(1995)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def appform_processes(activator):
    """The appform processes that `activator` (the socket activator's pid)
    started and that run now: pid -> resident kB. Other tests may run the
    same appform at the same time."""
    found = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % pid) != APPFORM:
                continue
            status = {}
            with open("/proc/%s/status" % pid) as f:
                for line in f:
                    key, _, value = line.partition(":")
                    status[key] = value.split()
            if int(status["PPid"][0]) == activator:
                found[int(pid)] = int(status["VmRSS"][0])
        except (OSError, KeyError, IndexError, ValueError):
            pass
    return found


def connect(port):
    for _ in range(100):
        try:
            sock = socket.create_connection(("127.0.0.1", port), timeout=30)
            sock.settimeout(None)
            return Caller(sock=sock, telnet=True, ttype="ANSI")
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("no connection")


def human(caller, keys, stop_after=None):
    """Types `keys` (lists of bytes per answer) like a person; with
    `stop_after`, hangs up after that many bytes."""
    typed = 0
    for key in keys:
        for b in key:
            if stop_after is not None and typed >= stop_after:
                caller.close()
                return
            caller.send(bytes([b]))
            typed += 1
            time.sleep(random.uniform(0.04, 0.16))
        time.sleep(random.uniform(0.0, 1.5) if random.random() < 0.5 else 0.05)


def main():
    callers.need("systemd-socket-activate", "systemd")
    shutil.rmtree(WORK, ignore_errors=True)
    spool = os.path.join(WORK, "spool")
    os.makedirs(WORK)
    port = free_port()
    activate = subprocess.Popen(["systemd-socket-activate", "--inetd", "-a", "-l",
                                 "127.0.0.1:%d" % port, APPFORM, "--telnet", "--spool", spool],
                                stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    problems = []
    try:
        # ---- 50 whole applications at once ----
        plans = []
        for i in range(CALLERS):
            answers = list(ANSWERS)
            answers[0] = "Caller %02d" % i
            answers[10] = random.choice(["y", "n"])
            abbreviation = "SA" if i % 2 == 0 else "%c%c" % (65 + i // 26, 65 + i % 26)
            plans.append((answers, abbreviation))
        conns = [connect(port) for _ in range(CALLERS)]
        rss = {}
        start = time.time()
        threads = []
        for caller, (answers, abbreviation) in zip(conns, plans):
            t = threading.Thread(target=human,
                                 args=(caller, callers.keystrokes(answers, abbreviation)))
            t.start()
            threads.append(t)
        while any(t.is_alive() for t in threads):
            for pid, kb in appform_processes(activate.pid).items():
                rss[pid] = max(rss.get(pid, 0), kb)
            time.sleep(0.5)
        for caller in conns:
            end = time.time() + 30
            while not caller.closed and time.time() < end:
                time.sleep(0.05)
        elapsed = time.time() - start
        files = sorted(os.listdir(spool))
        expected = {}
        for answers, abbreviation in plans:
            expected.setdefault(abbreviation, []).append(callers.reference(REFERENCE, answers))
        got = {}
        for name in files:
            data = open(os.path.join(spool, name), "rb").read()
            got.setdefault(name.split("-")[0], []).append(data)
        if len(files) != CALLERS:
            problems.append("%d files for %d callers: %s" % (len(files), CALLERS, files))
        for abbreviation, contents in expected.items():
            if sorted(contents) != sorted(got.get(abbreviation, [])):
                problems.append("the files of %s differ from their callers' answers" % abbreviation)
        shared = [f for f in files if f.startswith("SA-")]
        wanted_shared = ["SA-TRB.APP"] + ["SA-TRB.%d.APP" % n for n in range(2, CALLERS // 2 + 1)]
        if sorted(shared) != sorted(wanted_shared):
            problems.append("the shared abbreviation's names: %s" % shared)
        sizes = sorted(rss.values())
        print("%d callers, %.0f s: %d files; resident memory per caller: median %d kB, "
              "largest %d kB (%d processes seen)" %
              (CALLERS, elapsed, len(files), sizes[len(sizes) // 2] if sizes else 0,
               sizes[-1] if sizes else 0, len(sizes)))

        # ---- 200 callers hanging up at random points ----
        shutil.rmtree(spool)
        start = time.time()
        for batch in range(0, HANG_UPS, HANG_UP_BATCH):
            threads = []
            for i in range(batch, min(batch + HANG_UP_BATCH, HANG_UPS)):
                keys = callers.keystrokes(plans[i % CALLERS][0], plans[i % CALLERS][1])
                total = sum(len(k) for k in keys)
                caller = connect(port)
                t = threading.Thread(target=human,
                                     args=(caller, keys, random.randrange(0, total - 1)))
                t.start()
                threads.append(t)
            for t in threads:
                t.join()
        end = time.time() + 20
        while appform_processes(activate.pid) and time.time() < end:
            time.sleep(0.1)
        left = appform_processes(activate.pid)
        if left:
            problems.append("appform processes left after the hang-ups: %s" % sorted(left))
        leftovers = callers.tree_clean(spool) if os.path.exists(spool) else []
        if leftovers:
            problems.append("left in the spool after the hang-ups: %s" % leftovers[:10])
        print("%d hang-ups, %.0f s: %d processes and %d files left" %
              (HANG_UPS, time.time() - start, len(left), len(leftovers)))
    finally:
        activate.terminate()
        activate.wait(10)
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    print("CPU time of all appform processes (and the socket activator): %.1f s user, "
          "%.1f s system, for %d callers" % (usage.ru_utime, usage.ru_stime,
                                             CALLERS + HANG_UPS))
    if problems:
        sys.exit("\n".join(problems))


main()
