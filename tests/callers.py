"""Callers of appform's door and telnet modes, for the end-to-end tests and
the load benchmark: a connection that types like a caller, answers telnet
as a client does, and keeps reading what the form sends.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import threading
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
NAWS, TTYPE = 31, 24

# The thirteen answers and the abbreviation of a full application: the board
# questions only after "Y".
ANSWERS = ["Zed", "Zed Jones", "+44 555 0100", "Leeds", "zed@scene.demo", "FastTracker 2",
           "5 years", "3", "none", "TRiAD, FM", "y", "The Pit", "+44 555 0199"]


class Rows:
    """A test's rows: each verdict printed as it comes (rows may run on
    several threads), the failed ones kept for the end; each row's own
    folder under `work`."""

    def __init__(self, work):
        self.work = work
        self.failures = []
        self._printing = threading.Lock()

    def check(self, name, ok, detail=""):
        with self._printing:
            print("%s %s%s" % ("ok  " if ok else "FAIL", name,
                               (": " + detail) if detail and not ok else ""), flush=True)
            if not ok:
                self.failures.append(name)

    def fresh(self, name):
        """The row's folder, made empty."""
        folder = os.path.join(self.work, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        return folder

    def finish(self):
        """Ends the test with the failed rows named, if any."""
        if self.failures:
            sys.exit("%d failed: %s" % (len(self.failures), "; ".join(self.failures)))


def need(tool, package):
    if shutil.which(tool) is None:
        sys.exit("%s is missing: install the Debian package %s" % (tool, package))


def reference(tool, answers):
    """The application file the answers give (the form's tests' reference)."""
    answers = list(answers)
    if answers[10].upper() != "Y":
        answers = answers[:11] + ["", ""]
    answers[10] = answers[10].upper()
    return subprocess.run([tool] + [a.encode("cp437") for a in answers], check=True,
                          capture_output=True).stdout


def keystrokes(answers, abbreviation):
    """Every key of a whole application: the title key, the answers, the
    abbreviation and the last key."""
    keys = [b"x"]
    for i, answer in enumerate(answers):
        if i >= 11 and answers[10].upper() != "Y":
            break
        keys.append(answer.encode("cp437") + b"\r")
    keys.append(abbreviation.encode("cp437") + b"\r")
    keys.append(b"z")
    return keys


class Caller:
    """One connection to the form: `send` writes, a thread reads everything
    into `output`, answering telnet when `telnet` is set."""

    def __init__(self, sock=None, write_fd=None, read_fd=None, telnet=False, ttype="ANSI",
                 size=(80, 25), shows=None):
        """`shows` is None for a client that never answers a cursor position
        query (ESC [6n), else "utf8" or "cp437": what its terminal shows,
        which moves the cursor one column per character or per byte."""
        self.sock, self.write_fd, self.read_fd = sock, write_fd, read_fd
        self.shows = shows
        self.line = bytearray()  # bytes since the last carriage return
        self.telnet, self.ttype, self.size = telnet, ttype, size
        self.output = bytearray()
        self.data = bytearray()  # what reached the screen, telnet taken out
        self.closed = False
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _raw_read(self):
        try:
            if self.sock is not None:
                return self.sock.recv(65536)
            return os.read(self.read_fd, 65536)
        except OSError:
            return b""

    def send(self, data):
        try:
            if self.sock is not None:
                self.sock.sendall(data)
            else:
                os.write(self.write_fd, data)
            return True
        except OSError:
            return False

    def _read(self):
        state, verb, sb = 0, 0, bytearray()
        while True:
            chunk = self._raw_read()
            if not chunk:
                self.closed = True
                return
            with self.lock:
                self.output += chunk
                if not self.telnet:
                    self.data += chunk
                    continue
                for b in chunk:
                    if state == 0:
                        if b == IAC:
                            state = 1
                        else:
                            self.data.append(b)
                            self._cursor(b)
                    elif state == 1:
                        if b == IAC:
                            self.data.append(b)
                            state = 0
                        elif b in (WILL, WONT, DO, DONT):
                            verb, state = b, 2
                        elif b == SB:
                            sb, state = bytearray(), 3
                        else:
                            state = 0
                    elif state == 2:
                        self._option(verb, b)
                        state = 0
                    elif state == 3:
                        if b == IAC:
                            state = 4
                        else:
                            sb.append(b)
                    elif state == 4:
                        if b == SE:
                            if sb[:2] == bytes([TTYPE, 1]):
                                self.send(bytes([IAC, SB, TTYPE, 0]) + self.ttype.encode() +
                                          bytes([IAC, SE]))
                            state = 0
                        else:
                            sb.append(b)
                            state = 3

    def _cursor(self, b):
        """Answers ESC [6n with the cursor's column on a line begun with CR."""
        if self.shows is None:
            return
        if b == 13:
            self.line.clear()
        elif len(self.line) < 64:
            self.line.append(b)
        if not self.line.endswith(b"\x1b[6n"):
            return
        text = bytes(self.line[:-4])
        width = len(text.decode("utf-8", "replace")) if self.shows == "utf8" else len(text)
        self.send(b"\x1b[1;%dR" % (width + 1))

    def _option(self, verb, option):
        if verb == DO and option == NAWS and self.size is not None:
            w, h = self.size
            self.send(bytes([IAC, WILL, NAWS, IAC, SB, NAWS, w >> 8, w & 255, h >> 8, h & 255,
                             IAC, SE]))
        elif verb == DO and option == TTYPE and self.ttype is not None:
            self.send(bytes([IAC, WILL, TTYPE]))
        elif verb == DO:
            self.send(bytes([IAC, WONT, option]))

    def seen(self, text):
        with self.lock:
            return text in self.data

    def wait_for(self, text, timeout=20.0):
        end = time.time() + timeout
        while not self.seen(text):
            if self.closed or time.time() > end:
                raise AssertionError("%r not seen; the last bytes: %r" %
                                     (text, bytes(self.data[-300:])))
            time.sleep(0.02)

    def close(self):
        try:
            if self.sock is not None:
                self.sock.shutdown(socket.SHUT_RDWR)
                self.sock.close()
            if self.write_fd is not None:
                os.close(self.write_fd)
        except OSError:
            pass


def type_all(caller, keys, pause=0.02):
    for key in keys:
        caller.send(key)
        time.sleep(pause)


def loopback_pair():
    """Both ends of an accepted loopback TCP connection: (client, server)."""
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        client = socket.create_connection(listener.getsockname())
        server, _ = listener.accept()
    return client, server


def records(spool):
    """The calls' records (calls.jsonl) in `spool`, oldest first."""
    path = os.path.join(spool, "calls.jsonl")
    if not os.path.exists(path):
        return []
    with open(path, encoding="ascii") as f:
        return [json.loads(line) for line in f]


def start_telnet(appform, args, env=None, **caller_args):
    """appform --telnet on one end of a socket pair, as inetd starts it."""
    mine, theirs = socket.socketpair()
    proc = subprocess.Popen([appform, "--telnet"] + args, stdin=theirs, stdout=theirs,
                            stderr=subprocess.PIPE, env=env)
    theirs.close()
    return proc, Caller(sock=mine, telnet=True, **caller_args)


def tree_clean(folder):
    """Everything under `folder`, for a check that nothing was left."""
    found = []
    for root, dirs, files in os.walk(folder):
        found += [os.path.join(root, n) for n in dirs + files]
    return sorted(found)
