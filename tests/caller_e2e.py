#!/usr/bin/env python3
"""appform for a bulletin board's callers, end to end.

- A real telnet client (Debian's telnet, driven by expect) fills in the
  whole form through systemd-socket-activate, once as a classic BBS client
  (TERM=ansi: code page 437, 16 colours) and once as an xterm (UTF-8), both
  with the same abbreviation: the spool holds XX-TRB.APP and XX-TRB.2.APP,
  each byte-identical to the application file the local form writes for
  those answers, and the second caller's last page shows the second name.
- A door with door32.sys and the caller's socket inherited, and a door with
  DOOR.SYS on standard input and output, give the same file.
- The fault table: hang-ups on every page and inside a field, telnet
  commands inside a field, a 1 MB paste, window sizes, a client without
  ANSI, a full spool (the fault hook), a spool that cannot be written, the
  idle limit, SIGHUP, broken drop files: each ends with its exit code and
  nothing partial in the spool.
- The caller's charset with TERM=ansi: a client whose terminal answers the
  cursor query as a UTF-8 terminal is shown UTF-8, one answering as a
  classic BBS client and one that never answers code page 437, each
  recorded; a client naming no terminal is asked (Y or N); and Debian's
  telnet in tmux sees the title screen in UTF-8.

usage: caller_e2e.py APPFORM REFERENCE WORKDIR
"""
import os
import signal
import socket
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import callers  # noqa: E402
from callers import ANSWERS, IAC, SB, SE, Caller  # noqa: E402

APPFORM, REFERENCE, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
HUNG_UP, TIMED_OUT = 3, 4
ROWS = callers.Rows(WORK)
check, fresh = ROWS.check, ROWS.fresh
type_all = callers.type_all

# The calls mostly wait (for the form's pace, fades and time limits), so the
# groups of rows, and the fault table's and the charsets' calls, run side
# by side: each call has its own spool folder and port.
GROUPS = ThreadPoolExecutor(max_workers=8)
CALLS = ThreadPoolExecutor(max_workers=6)
pending = []


def later(pool, fn, *args, **kwargs):
    pending.append(pool.submit(fn, *args, **kwargs))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def socket_service(spool):
    """appform --telnet behind systemd-socket-activate on a free loopback
    port, one process per connection as the packaged service runs it:
    (the port, the activator)."""
    port = free_port()
    activate = subprocess.Popen(["systemd-socket-activate", "--inetd", "-a", "-l",
                                 "127.0.0.1:%d" % port, APPFORM, "--telnet", "--spool", spool],
                                stderr=subprocess.DEVNULL)
    return port, activate


def tcl(text):
    return "{" + text + "}"


# ---- A real telnet client through systemd-socket-activate ---------------------

def expect_script(port, answers, abbreviation, name):
    lines = ["set timeout 30",
             "spawn telnet 127.0.0.1 %d" % port,
             'expect "mOLTRiX/TORBAL"', 'send "x"', 'expect "What is your handle:"']
    for i, answer in enumerate(answers):
        if i == 8:
            lines.append('expect "Current affils:"')
        if i >= 11 and answers[10].upper() != "Y":
            break
        lines.append("send -- %s; send \"\\r\"; sleep 0.05" % tcl(answer))
    lines += ['expect "Two letter Abbreviation:"',
              "send -- %s; send \"\\r\"" % tcl(abbreviation),
              "expect -- %s" % tcl(name[len(abbreviation):]),
              'send "z"', 'expect "saved as"', "expect eof", "exit 0"]
    return "\n".join(lines) + "\n"


def telnet_client_rows():
    callers.need("telnet", "telnet")
    callers.need("expect", "expect")
    callers.need("systemd-socket-activate", "systemd")
    spool = fresh("telnet_spool")
    port, activate = socket_service(spool)
    time.sleep(0.5)
    expected = callers.reference(REFERENCE, ANSWERS)
    try:
        for term, name in (("ansi", "TR-TRB.APP"), ("xterm-256color", "TR-TRB.2.APP")):
            script = os.path.join(WORK, "telnet_%s.exp" % term)
            with open(script, "w") as f:
                f.write(expect_script(port, ANSWERS, "tr", name))
            env = dict(os.environ, TERM=term)
            run = subprocess.run(["expect", "-f", script], env=env, capture_output=True,
                                 timeout=90)
            check("telnet %s: the form filled in, %s shown" % (term, name), run.returncode == 0,
                  run.stdout[-400:].decode("utf-8", "replace"))
            path = os.path.join(spool, name)
            got = open(path, "rb").read() if os.path.exists(path) else b""
            check("telnet %s: %s is the local form's file" % (term, name), got == expected)
    finally:
        activate.terminate()
        activate.wait(10)
    check("telnet: only the two applications in the spool (and the calls' records and counts)",
          sorted(os.listdir(spool)) == [".callers", "TR-TRB.2.APP", "TR-TRB.APP", "calls.jsonl"],
          str(os.listdir(spool)))


# ---- The README's and the manual's try-it commands ------------------------------

def try_it_commands():
    """The commands that the README and the manual give to try the service:
    (source, the activator's command line, the client's command line)."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    readme = open(os.path.join(root, "README.md")).read()
    manual = open(os.path.join(root, "packaging", "man", "appform.6.scd")).read()
    found = []
    for source, text in (("README", readme), ("man appform", manual)):
        lines = [line.strip().rstrip("+").strip() for line in text.splitlines()]
        start = [line for line in lines if line.startswith("systemd-socket-activate -a")]
        client = [line for line in lines if line.startswith("telnet 127.0.0.1")]
        found.append((source, start[0], client[0]))
    return found


def start_in(command, terminal):
    """Runs `command` with sh, its standard input /dev/null (a script) or a
    terminal of its own (pty)."""
    if not terminal:
        return subprocess.Popen(["sh", "-c", command], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
    import pty
    master, slave = pty.openpty()
    proc = subprocess.Popen(["sh", "-c", command], stdin=slave, stdout=slave, stderr=slave,
                            start_new_session=True)
    os.close(slave)
    proc.master = master  # kept open: the terminal stays
    return proc


def try_it_rows():
    """The commands as written, but for the program's path, the port (a free
    one) and the spool folder (the test's own)."""
    callers.need("systemd-socket-activate", "systemd")
    callers.need("expect", "expect")
    for source, start, client in try_it_commands():
        for terminal in (False, True):
            name = "%s's commands %s" % (source, "in a terminal" if terminal else "from a script")
            spool = fresh("try_it_%s_%d" % (source.split()[0], terminal))
            port = free_port()
            command = start.rstrip("&").strip()
            command = command.replace("build/bin/appform", APPFORM, 1)
            if APPFORM not in command:
                command = command.replace(" appform ", " %s " % APPFORM, 1)
            command = command.replace("2323", str(port)).replace("/tmp/apps", spool)
            activator = start_in(command, terminal)
            time.sleep(0.5)
            script = os.path.join(WORK, "try_it.exp")
            with open(script, "w") as f:
                f.write(expect_script(port, ANSWERS, "tr", "TR-TRB.APP").replace(
                    "spawn telnet 127.0.0.1 %d" % port,
                    "spawn " + client.replace("2323", str(port))))
            run = subprocess.run(["expect", "-f", script], capture_output=True, timeout=90,
                                 env=dict(os.environ, TERM="ansi"))
            os.killpg(activator.pid, signal.SIGTERM)
            activator.wait(10)
            if terminal:
                os.close(activator.master)
            check(name + ": the form filled in over telnet",
                  run.returncode == 0 and os.path.exists(os.path.join(spool, "TR-TRB.APP")),
                  run.stdout[-300:].decode("utf-8", "replace"))

    # A listening socket (an activator that starts the program at the first
    # connection, without -a) is refused with one line.
    port = free_port()
    proc = subprocess.Popen(["systemd-socket-activate", "-l", "127.0.0.1:%d" % port, APPFORM,
                             "--telnet", "--spool", fresh("listening")],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    # The first connection starts appform; it may be reset once appform
    # has refused the socket.
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=10).close()
            break
        except OSError:
            if proc.poll() is not None:
                break
            time.sleep(0.1)
    code = proc.wait(20)
    lines = [line for line in proc.stderr.read().decode().splitlines()
             if line.startswith("appform")]
    check("a listening socket: exit 2 and one line",
          code == 2 and len(lines) == 1 and "listening socket" in lines[0],
          "exit %d, %r" % (code, lines))


# ---- Doors ---------------------------------------------------------------------

def door32(folder, handle, emulation=1, minutes=60, comm=2):
    path = os.path.join(folder, "door32.sys")
    with open(path, "w") as f:
        f.write("%d\r\n%d\r\n38400\r\nThe Pit BBS\r\n7\r\nZed Jones\r\nZed\r\n100\r\n%d\r\n"
                "%d\r\n1\r\n" % (comm, handle, minutes, emulation))
    return path


def door_sys(folder, graphics="GR", name="DOOR.SYS"):
    lines = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "Zed Jones", "Leeds",
             "555", "555", "", "100", "3", "01/01/99", "3600", "60", graphics, "24"]
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("\r\n".join(lines) + "\r\n")
    return path


def door_rows():
    expected = callers.reference(REFERENCE, ANSWERS)
    # door32.sys, the caller's socket inherited as descriptor N.
    folder = fresh("door32")
    spool = os.path.join(folder, "spool")
    client, server = callers.loopback_pair()
    drop = door32(folder, server.fileno())
    notify = os.path.join(folder, "notify.sh")
    with open(notify, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s|%%s" "$#" "$1" > %s/notified\n' % folder)
    os.chmod(notify, 0o755)
    proc = subprocess.Popen([APPFORM, "--door", drop, "--spool", spool, "--notify", notify,
                             "--address", "apps@pit.example"], pass_fds=[server.fileno()],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    server.close()
    caller = Caller(sock=client)
    caller.wait_for(b"mOLTRiX/TORBAL")
    # The board passes the raw connection: the client's window-size update
    # and a NOP inside the handle are no keys.
    keys = callers.keystrokes(ANSWERS, "dz")
    naws = bytes([IAC, SB, callers.NAWS, 0, 100, 0, 30, IAC, SE, IAC, 241])
    keys[1] = keys[1][:3] + naws + keys[1][3:]
    type_all(caller, keys)
    code = proc.wait(60)
    check("door32.sys socket door: exit 0", code == 0, proc.stderr.read().decode())
    got = open(os.path.join(spool, "DZ-TRB.APP"), "rb").read()
    check("door32.sys socket door: the local form's file", got == expected)
    check("door32.sys socket door: code page 437 bytes, no UTF-8",
          b"\xdb" in caller.data and b"\xe2\x96" not in caller.data)
    check("door32.sys socket door: the sysop's address on the last page",
          b"apps@pit.example" in caller.data)
    notified = os.path.join(folder, "notified")
    check("--notify: the command got the file's path as its only argument",
          os.path.exists(notified) and
          open(notified).read() == "1|" + os.path.join(spool, "DZ-TRB.APP"))

    # DOOR.SYS (lower-case name), the caller on standard input and output.
    folder = fresh("doorsys")
    spool = os.path.join(folder, "spool")
    drop = door_sys(folder, name="door.sys")
    proc = subprocess.Popen([APPFORM, "--door", drop, "--spool", spool], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=folder)
    caller = Caller(write_fd=proc.stdin.fileno(), read_fd=proc.stdout.fileno())
    caller.wait_for(b"mOLTRiX/TORBAL")
    type_all(caller, callers.keystrokes(ANSWERS, "dz"))
    code = proc.wait(60)
    check("DOOR.SYS stdio door: exit 0", code == 0, proc.stderr.read().decode())
    got = open(os.path.join(spool, "DZ-TRB.APP"), "rb").read()
    check("DOOR.SYS stdio door: the local form's file", got == expected)
    check("DOOR.SYS stdio door: nothing in the working folder",
          sorted(os.listdir(folder)) == ["door.sys", "spool"], str(os.listdir(folder)))


# ---- The fault table -----------------------------------------------------------

PAGE_TEXT = [b"mOLTRiX/TORBAL", b"What is your handle:", b"Current affils:",
             b"Two letter Abbreviation:"]


def keys_to_page(page):
    """The keys that bring the form to page 0..3 (title, 1, 2, last)."""
    keys = callers.keystrokes(ANSWERS, "hx")
    return keys[:[0, 1, 9, 14][page]]


def run_case(*args, **kwargs):
    """One call of the fault table, run beside the others."""
    later(CALLS, call_case, *args, **kwargs)


def call_case(name, steps, expect_code, spool_files=(), args=(), env=None, ttype="ANSI",
              size=(80, 25), answers=None):
    spool = fresh("fault_" + "".join(c if c.isalnum() else "_" for c in name))
    proc, caller = callers.start_telnet(APPFORM, ["--spool", spool] + list(args),
                                        env=dict(os.environ, **(env or {})), ttype=ttype,
                                        size=size)
    try:
        steps(proc, caller)
        code = proc.wait(30)
    except Exception as e:  # noqa: BLE001
        proc.kill()
        code = proc.wait()
        check(name, False, str(e))
        return
    finally:
        caller.close()
    # The call record beside the applications is the sysop_e2e test's.
    left = [f for f in callers.tree_clean(spool) if os.path.basename(f) != "calls.jsonl"]
    wanted = sorted(os.path.join(spool, f) for f in spool_files)
    check(name, code == expect_code and left == wanted,
          "exit %s (want %d), spool %s, stderr %r" % (code, expect_code, left,
                                                    proc.stderr.read()[-300:]))
    if answers is not None and left == wanted and wanted:
        got = open(wanted[0], "rb").read()
        check(name + ": the file", got == callers.reference(REFERENCE, answers))


def hang_up_at(page, extra=b""):
    def steps(proc, caller):
        if page > 0:
            type_all(caller, keys_to_page(page))
        caller.wait_for(PAGE_TEXT[page])
        caller.send(extra)
        time.sleep(0.3)
        caller.close()
    return steps


def whole_form(keys, first=b"", wait_end=True):
    def steps(proc, caller):
        caller.wait_for(PAGE_TEXT[0])
        if first:
            caller.send(first)
        type_all(caller, keys)
    return steps


def fault_rows():
    for page in range(4):
        run_case("hang-up on page %d" % page, hang_up_at(page), HUNG_UP)
    run_case("hang-up inside a field", hang_up_at(1, b"Half a name"), HUNG_UP)
    run_case("hang-up after the abbreviation (name taken, not written)",
             hang_up_at(3, b"hx\r"), HUNG_UP)

    def sighup(proc, caller):
        type_all(caller, keys_to_page(2))
        caller.wait_for(PAGE_TEXT[2])
        proc.send_signal(signal.SIGHUP)
    run_case("SIGHUP", sighup, HUNG_UP)

    # Telnet inside a field: NOP, an option we refuse, a long subnegotiation,
    # IAC IAC (255, code page 437's no-break space), CR NUL, DEL and control
    # bytes; none reaches the answer but the 255.
    keys = callers.keystrokes(ANSWERS, "tc")
    noisy = (b"Z" + bytes([IAC, 241]) + b"e" + bytes([IAC, 253, 99]) +
             bytes([IAC, SB, 200]) + b"x" * 5000 + bytes([IAC, SE]) + b"d" + bytes([IAC, IAC]) +
             b"q\x7f\x01")
    answers = list(ANSWERS)
    answers[0] = "Zed\u00a0"
    run_case("telnet commands inside a field", whole_form([noisy] + keys[2:], first=b"x"), 0,
             ["TC-TRB.APP"], answers=answers)

    # An abbreviation that would name a path: the spool's name has '_'.
    run_case("an abbreviation with a slash", whole_form(callers.keystrokes(ANSWERS, "/c")), 0,
             ["_C-TRB.APP"], answers=ANSWERS)

    # A stream of telnet commands between the keys.
    stream = bytes([IAC, 241]) * 20000 + bytes([IAC, 251, 31]) * 2000
    run_case("a stream of telnet commands", whole_form(keys, first=stream), 0, ["TC-TRB.APP"],
             answers=ANSWERS)

    # 1 MB pasted into the first field: the field keeps its 35 characters.
    answers = list(ANSWERS)
    answers[0] = "A" * 35
    run_case("1 MB paste", whole_form([b"x", b"A" * (1 << 20) + b"\r"] + keys[2:]), 0,
             ["TC-TRB.APP"], answers=answers)

    # Invalid UTF-8 from an xterm: a broken or surrogate sequence, a lone
    # 255, give no character; the byte that broke a sequence off counts.
    answers = list(ANSWERS)
    answers[0] = "Z\u00e9(d"
    run_case("invalid UTF-8", whole_form([b"x", b"Z\xc3\xa9\xc3(\xff\xff\xed\xa0\x80d\r"] +
                                         keys[2:]),
             0, ["TC-TRB.APP"], ttype="XTERM", answers=answers)

    for size, code in (((0, 0), 0), ((65535, 65535), 0), ((80, 24), 0), ((79, 25), 1),
                       ((80, 23), 1)):
        files = ["TC-TRB.APP"] if code == 0 else []
        run_case("window %dx%d" % size, whole_form(keys) if code == 0 else lambda p, c: None,
                 code, files, size=size)
    run_case("a client without ANSI (TTYPE dumb)", lambda p, c: None, 1, ttype="DUMB")

    run_case("spool full (fault hook)", whole_form(keys), 101, env={"KIT_FILE_FAULTS": "space=100"})
    run_case("spool's names used up (fault hook: ENOSPC at creation): as a full disk",
             whole_form(keys), 101, env={"KIT_FILE_FAULTS": "create=28"})
    run_case("spool not writable (fault hook: EACCES)", whole_form(keys), 13,
             env={"KIT_FILE_FAULTS": "create=13"})
    run_case("idle limit", lambda p, c: c.wait_for(b"idle", timeout=1) if False else None,
             TIMED_OUT, args=["--idle", "2"])
    run_case("Ctrl-C", hang_up_at(1, b"Ze\x03"), HUNG_UP)

    # Keys typed while the options are still being negotiated wait for the
    # character set: an xterm's é is one character.
    answers = list(ANSWERS)
    answers[0] = "Z\u00e9d"

    def typed_ahead(proc, caller):
        caller.send(b"x" + "Z\u00e9d\r".encode())
        caller.wait_for(PAGE_TEXT[1])
        type_all(caller, keys[2:])
    run_case("keys typed during the negotiation, UTF-8", typed_ahead, 0, ["TC-TRB.APP"],
             ttype="XTERM", answers=answers)

    # A door whose caller has no minutes left: one line, exit 4.
    folder = fresh("no_minutes")
    mine, theirs = socket.socketpair()
    drop = door32(folder, theirs.fileno(), minutes=0)
    run = subprocess.run([APPFORM, "--door", drop, "--spool", os.path.join(folder, "spool")],
                         pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=20)
    theirs.close()
    mine.settimeout(5)
    said = b""
    try:
        while True:
            chunk = mine.recv(65536)
            if not chunk:
                break
            said += chunk
    except OSError:
        pass
    check("a door caller without minutes left: exit 4 and one line",
          run.returncode == TIMED_OUT and b"time on the board is up" in said and
          callers.tree_clean(os.path.join(folder, "spool")) == [],
          "exit %d" % run.returncode)

    # A spool folder that is not one: nothing served.
    folder = fresh("not_a_folder")
    path = os.path.join(folder, "file")
    open(path, "w").close()
    mine, theirs = socket.socketpair()
    code = subprocess.run([APPFORM, "--telnet", "--spool", path], stdin=theirs, stdout=theirs,
                          stderr=subprocess.PIPE, timeout=20).returncode
    check("a spool path that is a file: exit 1", code == 1)
    code = subprocess.run([APPFORM, "--telnet", "--spool", "."], stdin=theirs, stdout=theirs,
                          stderr=subprocess.PIPE, timeout=20, cwd=folder).returncode
    check("the working folder as the spool: exit 2", code == 2)

    # Drop files checked strictly: one line, exit 2.
    folder = fresh("drop_files")
    cases = [
        ("a socket handle that is no socket", door32(folder, 0)),
        ("emulation out of range", door32(folder, 0, emulation=7)),
        ("a serial port", door32(folder, 0, comm=1)),
        ("a DOOR.SYS without a graphics mode", door_sys(folder, graphics="XX")),
    ]
    short = os.path.join(folder, "x", "door32.sys")
    os.makedirs(os.path.dirname(short))
    with open(short, "w") as f:
        f.write("2\r\n5\r\n")
    cases.append(("a door32.sys cut short", short))
    cases.append(("a drop file of another name", os.path.join(folder, "dorinfo1.def")))
    for name, path in cases:
        run = subprocess.run([APPFORM, "--door", path, "--spool", os.path.join(folder, "spool")],
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        lines = run.stderr.decode().splitlines()
        check("drop file: %s" % name, run.returncode == 2 and len(lines) == 1,
              "exit %d, %r" % (run.returncode, lines))
    code = subprocess.run([APPFORM, "--door", door32(folder, 0, emulation=0), "--door-io",
                           "stdio", "--spool", os.path.join(folder, "spool")],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=20).returncode
    check("door32.sys emulation 0 (ASCII): exit 1", code == 1)


# ---- How calls end -------------------------------------------------------------

def reset_at_end(data):
    """The caller's terminal got its colours and cursor back last."""
    at = data.rfind(b"\x1b[0m")
    return at >= 0 and b"\x1b[?25h" in data[at:] and b"\x1b[0;" not in data[at:] and \
        b"8;2;" not in data[at:]


def end_rows():
    for ttype in ("ANSI", "XTERM"):
        proc, caller = callers.start_telnet(APPFORM, ["--spool", fresh("ctrl_c"), "--idle", "4"],
                                            ttype=ttype)
        caller.wait_for(PAGE_TEXT[0])
        caller.send(b"x")
        caller.wait_for(PAGE_TEXT[1])
        caller.send(b"Ze\x03")
        code = proc.wait(20)
        time.sleep(0.2)
        check("%s: Ctrl-C: exit 3, the terminal reset" % ttype,
              code == HUNG_UP and reset_at_end(bytes(caller.data)), repr(bytes(caller.data[-80:])))
        caller.close()

        # The idle limit: a warning first, then the end in words.
        proc, caller = callers.start_telnet(APPFORM, ["--spool", fresh("idle"), "--idle", "4"],
                                            ttype=ttype)
        caller.wait_for(PAGE_TEXT[0])
        warned = True
        try:
            caller.wait_for(b"No key for a while: the form ends in 2 seconds", timeout=4)
        except AssertionError:
            warned = False
        code = proc.wait(20)
        time.sleep(0.2)
        data = bytes(caller.data)
        check("%s: the idle limit: a warning, the end, exit 4, the terminal reset" % ttype,
              warned and code == TIMED_OUT and b"No key for 4 seconds: the form ends" in data and
              reset_at_end(data), "exit %s, %r" % (code, data[-120:]))
        caller.close()

    # A door's caller with a minute left is warned at once.
    folder = fresh("minute_left")
    mine, theirs = socket.socketpair()
    proc = subprocess.Popen([APPFORM, "--door", door32(folder, theirs.fileno(), minutes=1),
                             "--spool", os.path.join(folder, "spool")], pass_fds=[theirs.fileno()],
                            stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    theirs.close()
    caller = Caller(sock=mine)
    warned = True
    try:
        caller.wait_for(b"Your time on the board ends in", timeout=5)
    except AssertionError:
        warned = False
    caller.close()
    check("a door's caller with a minute left: warned", warned and proc.wait(20) == HUNG_UP)

    # A caller who sends keys and never reads: the output waits, the keys
    # stop being read, and the idle limit ends the call.
    mine, theirs = socket.socketpair()
    for sock in (mine, theirs):
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    spool = fresh("never_reads")
    proc = subprocess.Popen([APPFORM, "--telnet", "--spool", spool, "--idle", "3"], stdin=theirs,
                            stdout=theirs, stderr=subprocess.PIPE)
    theirs.close()
    mine.setblocking(False)
    end = time.time() + 20
    while proc.poll() is None and time.time() < end:
        try:
            mine.send(b"xa")
        except BlockingIOError:
            pass
        time.sleep(0.2)
    alive = proc.poll() is None
    if alive:
        proc.kill()
    code = proc.wait()
    mine.close()
    check("a caller who never reads: ended by the idle limit (exit 4)",
          not alive and code == TIMED_OUT and callers.tree_clean(spool) == [],
          "alive" if alive else "exit %d" % code)


# ---- The caller's charset, asked of the terminal -------------------------------

def charset_rows():
    """The caller's charset, each caller filling in the whole form and the
    call's record naming what it was shown: TERM=ansi from a terminal that
    answers the cursor query as UTF-8, from a classic BBS client answering it
    in bytes and from one that never answers (the terminal type decides:
    code page 437); a client that names no terminal and never answers is
    asked, and its Y or N (with a line-at-a-time client's Enter) decides."""
    rows = (("TERM=ansi, a terminal answering as UTF-8", "ANSI", "utf8", b"", "utf8"),
            ("TERM=ansi, a terminal answering as code page 437", "ANSI", "cp437", b"", "cp437"),
            ("TERM=ansi, no answer to the cursor query", "ANSI", None, b"", "cp437"),
            ("no terminal type, no answer: Y to the question", None, None, b"Y\r\n", "utf8"),
            ("no terminal type, no answer: N to the question", None, None, b"n", "cp437"))

    def row(index, name, ttype, shows, key, want):
        spool = fresh("charset_%d" % index)
        proc, caller = callers.start_telnet(APPFORM, ["--spool", spool], ttype=ttype,
                                            shows=shows)
        try:
            if key:
                caller.wait_for(b"Press Y or N")
                caller.send(key)
            caller.wait_for(PAGE_TEXT[0])
            type_all(caller, callers.keystrokes(ANSWERS, "cs"))
            code = proc.wait(30)
        except Exception as e:  # noqa: BLE001
            proc.kill()
            code = "%s (%s)" % (proc.wait(), e)
        finally:
            caller.close()
        data = bytes(caller.data)
        # What follows the probe's (or the question's) line is the form.
        form = data[data.rfind(b"\r\x1b[K") + 4:]
        try:
            utf8 = any(ord(c) >= 0x2500 for c in form.decode("utf-8"))
        except UnicodeDecodeError:
            utf8 = False
        record = (callers.records(spool) or [{}])[-1]
        got = open(os.path.join(spool, "CS-TRB.APP"), "rb").read() \
            if os.path.exists(os.path.join(spool, "CS-TRB.APP")) else b""
        check("%s: shown %s, recorded, the local form's file" % (name, want),
              code == 0 and utf8 == (want == "utf8") and record.get("charset") == want and
              got == callers.reference(REFERENCE, ANSWERS),
              "exit %s, utf8 %s, record %r" % (code, utf8, record.get("charset")))

    for index, row_args in enumerate(rows):
        later(CALLS, row, index, *row_args)


def tmux_telnet_row():
    """Debian's telnet in tmux (a UTF-8 terminal) with TERM=ansi, as many
    callers run it: tmux answers the cursor query, so the title screen's
    blocks come out readable with no option given."""
    callers.need("tmux", "tmux")
    callers.need("telnet", "telnet")
    spool = fresh("tmux_telnet")
    port, activate = socket_service(spool)
    server = ["tmux", "-u", "-L", "appform_charset_%d" % os.getpid()]
    screen = ""
    try:
        time.sleep(0.5)
        subprocess.run(server + ["new-session", "-d", "-x", "80", "-y", "25",
                                 "env TERM=ansi telnet 127.0.0.1 %d" % port], check=True)
        end = time.time() + 20
        while "mOLTRiX/TORBAL" not in screen and time.time() < end:
            time.sleep(0.2)
            screen = subprocess.run(server + ["capture-pane", "-p"], capture_output=True,
                                    text=True, errors="replace").stdout
        time.sleep(0.5)
        screen = subprocess.run(server + ["capture-pane", "-p"], capture_output=True,
                                text=True, errors="replace").stdout
    finally:
        subprocess.run(server + ["kill-server"], capture_output=True)
        activate.terminate()
        activate.wait(10)
    check("telnet in tmux with TERM=ansi: the title screen readable in UTF-8",
          "mOLTRiX/TORBAL" in screen and "\u2588" in screen and "\ufffd" not in screen,
          screen[-600:])


def main():
    os.makedirs(WORK, exist_ok=True)
    for group in (fault_rows, charset_rows, try_it_rows, end_rows, telnet_client_rows, door_rows,
                  tmux_telnet_row):
        later(GROUPS, group)
    # The list grows while the groups hand on their calls.
    waited = 0
    while waited < len(pending):
        try:
            pending[waited].result()
        except Exception as e:  # noqa: BLE001
            check("a row ran to its end", False, repr(e))
        waited += 1
    ROWS.finish()


main()
