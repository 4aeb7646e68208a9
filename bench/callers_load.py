#!/usr/bin/env python3
"""Load on appform's telnet service: many callers at once over loopback.

1. 200 callers connect at once through systemd-socket-activate (one appform
   per connection, as a systemd socket with Accept=yes runs it):
   - 170 type a whole application at a human pace (a key every 40 to
     160 ms, pauses of up to 1.5 s between answers), half of them as an
     ANSI client (code page 437), half as an xterm (UTF-8); half of them
     choose the same abbreviation;
   - 20 never read a byte (a small receive window): they answer telnet's
     questions unasked, as an xterm (the largest output), type every
     answer but the abbreviation and then "a" and Backspace every half
     second until the others are done;
   - 10 flood for 10 s as fast as the service takes it: half type "a" and
     Backspace over and over, half press Enter over and over (calling
     again whenever the form ends).
   The spool must then hold the 170 files, each byte-identical to the file
   its caller's answers give, and nothing else (a flood of Enter answers
   nothing). Every caller that never reads must be ended by the idle
   limit, and no appform may be left. Checked against stated bounds: each
   caller's resident memory (the largest seen) at most 16 MB, and its CPU
   time at most 1 s for a whole application as an ANSI client, 2 s as an
   xterm, 0.5 s for a caller that never reads and 2.5 s for a 10-s flood.
   Reported: those, the bytes each kind of caller received, and the CPU
   time of all the appform processes together.
2. 200 callers connect, 40 at a time, type part of an application and hang
   up at a random point (before the last key): the spool must be left
   as it was, and no appform process may be left.

A benchmark, not a test of speed: nothing is timed against a limit but the
bounds below and the whole run's. Only 127.0.0.1 is used.

usage: callers_load.py APPFORM REFERENCE WORKDIR [APPFORM OPTIONS...]
(the options are added to each appform's command line).
"""
import os
import random
import resource
import select
import shutil
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import callers  # noqa: E402
from callers import ANSWERS, IAC, NAWS, SB, SE, TTYPE, WILL, Caller  # noqa: E402

APPFORM, REFERENCE, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
EXTRA = sys.argv[4:]
WRITERS, SILENT, FLOODERS = 170, 20, 10
HANG_UPS, HANG_UP_BATCH = 200, 40
IDLE_SECONDS, FLOOD_SECONDS = 15, 10
# The stated bounds per caller: resident memory at any time, and CPU time
# for a whole application, for a caller that never reads, and per second of
# a flood.
RSS_LIMIT_KB = 16 * 1024
CPU_LIMIT = {"ansi": 1.0, "xterm": 2.0, "silent": 0.5, "flood": 0.25 * FLOOD_SECONDS, "?": 2.0}
random.seed(1995)
CALLS_OF_FLOODS = [0]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def peer_ports(port):
    """Socket inode -> the caller's port, for the connections to `port`."""
    found = {}
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            fields = line.split()
            local, remote, inode = fields[1], fields[2], int(fields[9])
            if int(local.split(":")[1], 16) == port and inode:
                found[inode] = int(remote.split(":")[1], 16)
    return found


class Census:
    """The appform processes that the socket activator started, each with
    its caller (by the connection on its standard input), its largest
    resident memory and its CPU time."""

    def __init__(self, activator, port):
        self.activator, self.port = activator, port
        self.kind_of_port = {}  # the caller's local port -> its kind
        self.kind, self.rss, self.cpu = {}, {}, {}
        self.tick = os.sysconf("SC_CLK_TCK")

    def processes(self):
        found = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                if os.readlink("/proc/%s/exe" % pid) != APPFORM:
                    continue
                with open("/proc/%s/stat" % pid) as f:
                    stat = f.read().rsplit(")", 1)[1].split()
                if int(stat[1]) == self.activator:
                    found.append(int(pid))
            except (OSError, IndexError, ValueError):
                pass
        return found

    def sample(self):
        ports = None
        alive = self.processes()
        for pid in alive:
            try:
                with open("/proc/%d/status" % pid) as f:
                    rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
                with open("/proc/%d/stat" % pid) as f:
                    stat = f.read().rsplit(")", 1)[1].split()
                cpu = (int(stat[11]) + int(stat[12])) / self.tick
                if pid not in self.kind:
                    ports = ports if ports is not None else peer_ports(self.port)
                    link = os.readlink("/proc/%d/fd/0" % pid)
                    inode = int(link[len("socket:["):-1]) if link.startswith("socket:[") else 0
                    kind = self.kind_of_port.get(ports.get(inode))
                    if kind is not None:
                        self.kind[pid] = kind
            except (OSError, StopIteration, ValueError):
                continue
            self.rss[pid] = max(self.rss.get(pid, 0), rss)
            self.cpu[pid] = max(self.cpu.get(pid, 0.0), cpu)
        return alive

    def by_kind(self, table):
        grouped = {}
        for pid, value in table.items():
            grouped.setdefault(self.kind.get(pid, "?"), []).append(value)
        return grouped


def connect(port, census, kind, ttype="ANSI", reader=True):
    for _ in range(100):
        try:
            if reader:
                sock = socket.create_connection(("127.0.0.1", port), timeout=30)
            else:
                sock = socket.socket()
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                sock.settimeout(30)
                sock.connect(("127.0.0.1", port))
            census.kind_of_port[sock.getsockname()[1]] = kind
            if not reader:
                sock.setblocking(False)
                return sock
            sock.settimeout(None)
            return Caller(sock=sock, telnet=True, ttype=ttype)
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


def silent(sock, keys, stop):
    """Says it is an 80x25 xterm, types like a person, then an "a" and a
    Backspace every half second until `stop`, and never reads: what cannot
    be sent is dropped."""
    sock.setblocking(True)
    sock.sendall(bytes([IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE, IAC, WILL, TTYPE,
                        IAC, SB, TTYPE, 0]) + b"XTERM-256COLOR" + bytes([IAC, SE]))
    sock.setblocking(False)
    for key in keys + [b"a\b"] * 1000:
        for b in key:
            if stop.is_set():
                return
            try:
                sock.send(bytes([b]))
            except OSError:
                pass
            time.sleep(random.uniform(0.04, 0.16) if len(key) > 2 else 0.25)


def flood(port, census, kind, ttype, pattern, totals):
    """Sends `pattern` as fast as the service takes it for FLOOD_SECONDS
    from the first screen (200 processes take a while to start), calling
    again whenever the form ends the call."""
    end = None
    chunk = pattern * (4096 // len(pattern))
    while end is None or time.time() < end:
        caller = connect(port, census, kind, ttype)
        started = time.time()
        while not caller.output and not caller.closed and time.time() < started + 60:
            time.sleep(0.05)
        end = end or time.time() + FLOOD_SECONDS
        while time.time() < end and not caller.closed:
            # Never blocked in a send: a service that stops reading is
            # waited for only until the flood's end.
            if not select.select([], [caller.sock], [], 0.5)[1]:
                continue
            try:
                totals["sent"] += caller.sock.send(chunk)
            except OSError:
                break
        caller.close()
        caller.thread.join(5)
        totals["received"] += len(caller.output)
        totals["calls"] += 1


def whole_applications(port, census, problems):
    plans = []
    for i in range(WRITERS):
        answers = list(ANSWERS)
        answers[0] = "Caller %03d" % i
        answers[10] = random.choice(["y", "n"])
        abbreviation = "SA" if i % 2 == 0 else "%c%c" % (65 + i // 26, 65 + i % 26)
        plans.append((answers, abbreviation, "ansi" if i % 4 < 2 else "xterm"))
    writers = [connect(port, census, kind, "ANSI" if kind == "ansi" else "XTERM-256COLOR")
               for _, _, kind in plans]
    silents = [connect(port, census, "silent", reader=False) for _ in range(SILENT)]
    floods = [{"sent": 0, "received": 0, "calls": 0} for _ in range(FLOODERS)]
    start = time.time()
    threads = []
    for caller, (answers, abbreviation, _) in zip(writers, plans):
        threads.append(threading.Thread(target=human,
                                        args=(caller, callers.keystrokes(answers, abbreviation))))
    stop = threading.Event()
    for sock in silents:
        threading.Thread(target=silent, args=(sock, callers.keystrokes(ANSWERS, "QQ")[:-2], stop),
                         daemon=True).start()
    for i, totals in enumerate(floods):
        ttype = "XTERM-256COLOR" if i % 4 < 2 else "ANSI"
        threads.append(threading.Thread(target=flood, args=(port, census, "flood", ttype,
                                                             b"a\b" if i % 2 == 0 else b"\r",
                                                             totals)))
    for t in threads:
        t.start()
    while any(t.is_alive() for t in threads):
        census.sample()
        time.sleep(0.5)
    typed = time.time()
    for caller in writers:
        while not caller.closed and time.time() < typed + 30:
            time.sleep(0.05)
    # The callers that never read stop typing, and are still connected:
    # the idle limit ends them.
    stop.set()
    while census.sample() and time.time() < typed + IDLE_SECONDS + 30:
        time.sleep(0.5)
    elapsed = time.time() - start
    left = census.sample()
    if left:
        kinds = census.by_kind({pid: 1 for pid in left})
        problems.append("%d appform processes left %.0f s after the last key (%s)" %
                        (len(left), time.time() - typed,
                         ", ".join("%s: %d" % (k, len(v)) for k, v in sorted(kinds.items()))))
    for sock in silents:
        sock.close()

    spool = os.path.join(WORK, "spool")
    files = sorted(n for n in os.listdir(spool) if not n.startswith(".") and n != "calls.jsonl")
    expected, got = {}, {}
    for answers, abbreviation, _ in plans:
        expected.setdefault(abbreviation, []).append(callers.reference(REFERENCE, answers))
    for name in files:
        with open(os.path.join(spool, name), "rb") as f:
            got.setdefault(name.split("-")[0], []).append(f.read())
    if len(files) != WRITERS:
        problems.append("%d files for %d whole applications: %s" %
                        (len(files), WRITERS, [f for f in files if f.split("-")[0] not in expected]))
    for abbreviation, contents in expected.items():
        if sorted(contents) != sorted(got.get(abbreviation, [])):
            problems.append("the files of %s differ from their callers' answers" % abbreviation)
    shared = [f for f in files if f.startswith("SA-")]
    wanted_shared = ["SA-TRB.APP"] + ["SA-TRB.%d.APP" % n for n in range(2, WRITERS // 2 + 1)]
    if sorted(shared) != sorted(wanted_shared):
        problems.append("the shared abbreviation's names: %s" % shared)

    print("%d callers at once (%d whole applications, %d never reading, %d flooding), "
          "%.0f s: %d files" % (WRITERS + SILENT + FLOODERS, WRITERS, SILENT, FLOODERS, elapsed,
                                len(files)))
    rss, cpu = census.by_kind(census.rss), census.by_kind(census.cpu)
    for kind in ("ansi", "xterm", "silent", "flood", "?"):
        if kind == "?" and kind not in rss:
            continue
        sizes, times = sorted(rss.get(kind, [0])), sorted(cpu.get(kind, [0.0]))
        print("  %-6s %3d processes: resident memory median %d kB, largest %d kB; CPU median "
              "%.2f s, largest %.2f s" % (kind, len(rss.get(kind, [])), sizes[len(sizes) // 2],
                                         sizes[-1], times[len(times) // 2], times[-1]))
        if sizes[-1] > RSS_LIMIT_KB:
            problems.append("a %s caller took %d kB (bound %d kB)" % (kind, sizes[-1],
                                                                      RSS_LIMIT_KB))
        if times[-1] > CPU_LIMIT[kind]:
            problems.append("a %s caller took %.2f s of CPU (bound %.2f s)" %
                            (kind, times[-1], CPU_LIMIT[kind]))
    for kind in ("ansi", "xterm"):
        sizes = [len(c.output) for c, p in zip(writers, plans) if p[2] == kind]
        print("  bytes per whole application, %s: mean %d, largest %d" %
              (kind, sum(sizes) // len(sizes), max(sizes)))
    sent = sum(t["sent"] for t in floods)
    received = sum(t["received"] for t in floods)
    CALLS_OF_FLOODS[0] = sum(t["calls"] for t in floods)
    print("  floods: %d calls, %d bytes sent, %d received (%.2f per byte sent)" %
          (sum(t["calls"] for t in floods), sent, received, received / max(sent, 1)))
    return spool


def spool_entries(spool):
    """What the spool holds but the callers' counts, which every call
    changes."""
    return [f for f in callers.tree_clean(spool) if os.path.basename(f) != ".callers"]


def hang_ups(port, census, spool, problems):
    before = spool_entries(spool)
    start = time.time()
    for batch in range(0, HANG_UPS, HANG_UP_BATCH):
        threads = []
        for i in range(batch, min(batch + HANG_UP_BATCH, HANG_UPS)):
            answers = list(ANSWERS)
            answers[10] = random.choice(["y", "n"])
            keys = callers.keystrokes(answers, "HU")
            total = sum(len(k) for k in keys)
            caller = connect(port, census, "hang-up")
            t = threading.Thread(target=human, args=(caller, keys, random.randrange(0, total - 1)))
            t.start()
            threads.append(t)
        for t in threads:
            t.join()
    end = time.time() + 20
    while census.sample() and time.time() < end:
        time.sleep(0.1)
    left = census.sample()
    if left:
        problems.append("appform processes left after the hang-ups: %s" % sorted(left))
    after = spool_entries(spool)
    if after != before:
        problems.append("the hang-ups changed the spool: %s" % sorted(set(after) ^ set(before))[:10])
    print("%d hang-ups, %.0f s: %d processes left, the spool %s" %
          (HANG_UPS, time.time() - start, len(left), "unchanged" if after == before else "changed"))


def main():
    callers.need("systemd-socket-activate", "systemd")
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    port = free_port()
    activate = subprocess.Popen(["systemd-socket-activate", "--inetd", "-a", "-l",
                                 "127.0.0.1:%d" % port, APPFORM, "--telnet", "--spool",
                                 os.path.join(WORK, "spool"), "--idle", str(IDLE_SECONDS)] + EXTRA,
                                stderr=open(os.path.join(WORK, "service.log"), "wb"))
    time.sleep(0.5)
    census = Census(activate.pid, port)
    problems = []
    try:
        spool = whole_applications(port, census, problems)
        hang_ups(port, census, spool, problems)
    finally:
        activate.terminate()
        activate.wait(10)
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    print("CPU time of all appform processes (and the socket activator): %.1f s user, "
          "%.1f s system, for %d callers and %d calls of the floods" %
          (usage.ru_utime, usage.ru_stime, WRITERS + SILENT + FLOODERS + HANG_UPS,
           CALLS_OF_FLOODS[0]))
    if problems:
        sys.exit("\n".join(problems))


main()
