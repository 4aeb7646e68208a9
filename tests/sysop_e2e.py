#!/usr/bin/env python3
"""What a sysop sets and learns, end to end, with callers over loopback TCP
(appform on the accepted connection, as inetd and systemd start it):

- a notify command that sleeps 30 s: the caller sees the thank-you line and
  the connection ends at once; the command is stopped at its timeout, its
  output and end go to the log, never to the caller; the call's record
  (calls.jsonl and the command's environment) holds the call's fields;
- a door on standard input and output whose standard error is the
  connection too: the record has the drop file's node, handle and real
  name, the door ends before its notify command does, and nothing of the
  command reaches the caller;
- limits: calls and applications per address and hour, the spool's cap,
  each refused with one line to the caller and one in the log;
- a caller who resets the connection once the application is saved: it
  is recorded, notify runs, and the log never says nothing was saved;
- no file for an application with no answers, no name starting with '-',
  and a clear message when every numbered name is taken;
- the settings from the environment (the packaged service's settings
  file), read only for callers.

usage: sysop_e2e.py APPFORM REFERENCE WORKDIR
"""
import os
import shutil
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import callers  # noqa: E402
from callers import ANSWERS, Caller  # noqa: E402

APPFORM, REFERENCE, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
EMPTY, NO_FREE_NAME, NOT_SERVED = 5, 101, 1
ROWS = callers.Rows(WORK)
check, fresh = ROWS.check, ROWS.fresh
type_all, records = callers.type_all, callers.records


def tcp_call(args, env=None, ttype="ANSI"):
    """appform --telnet on an accepted loopback connection."""
    client, server = callers.loopback_pair()
    proc = subprocess.Popen([APPFORM, "--telnet"] + args, stdin=server, stdout=server,
                            stderr=subprocess.PIPE, env=dict(os.environ, **(env or {})))
    server.close()
    return proc, Caller(sock=client, telnet=True, ttype=ttype), client.getsockname()[1]


def notify_script(folder, body):
    path = os.path.join(folder, "notify")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)
    return path


def telnet_notify():
    folder = fresh("telnet_notify")
    spool = os.path.join(folder, "spool")
    notify = notify_script(folder, 'env | grep ^APPFORM_ | sort > "%s/env"\n'
                                   'echo "notify output"\nsleep 30' % folder)
    proc, caller, port = tcp_call(["--spool", spool, "--notify", notify, "--notify-timeout", "2",
                                   "--calls-per-hour", "0"])
    caller.wait_for(b"mOLTRiX/TORBAL")
    type_all(caller, callers.keystrokes(ANSWERS, "nt"))
    caller.wait_for(b"Thank you", timeout=20)
    thanked = time.time()
    while not caller.closed and time.time() < thanked + 10:
        time.sleep(0.05)
    let_go = time.time() - thanked
    check("telnet: the caller is let go at once after the thank-you, notify still running "
          "(%.1f s)" % let_go, caller.closed and let_go < 1.5 and proc.poll() is None)
    code = proc.wait(30)
    log = proc.stderr.read().decode()
    check("telnet: the instance waits for notify, which is stopped at its timeout",
          code == 0 and "stopped at the 2 s limit (killed by signal 15)" in log, log)
    check("telnet: notify's output goes to the log, not to the caller",
          "notify output" in log and not caller.seen(b"notify output"), log)
    got = records(spool)
    want = {"file": "NT-TRB.APP", "medium": "telnet", "node": None, "handle": None,
            "real_name": None, "peer_address": "127.0.0.1", "peer_port": port,
            "terminal_type": "ANSI", "columns": 80, "rows": 25, "charset": "cp437"}
    check("telnet: one record with the call's fields",
          len(got) == 1 and all(got[0].get(k) == v for k, v in want.items()) and
          got[0]["saved"].endswith("Z") and got[0]["seconds_on_line"] >= 1, str(got))
    env = open(os.path.join(folder, "env")).read() if os.path.exists(
        os.path.join(folder, "env")) else ""
    check("telnet: the record in notify's environment",
          "APPFORM_FILE=%s/NT-TRB.APP\n" % spool in env and
          "APPFORM_PEER_PORT=%d\n" % port in env and "APPFORM_CHARSET=cp437\n" in env and
          "APPFORM_NODE" not in env, env)


def door_notify():
    folder = fresh("door_notify")
    spool = os.path.join(folder, "spool")
    lines = ["COM1:", "38400", "8", "4", "38400", "Y", "Y", "Y", "Y", "Zed \"Z\" Jones", "Leeds",
             "555", "555", "", "100", "3", "01/01/99", "3600", "60", "GR", "24"]
    lines += ["0"] * 14 + ["Zed"]
    drop = os.path.join(folder, "DOOR.SYS")
    with open(drop, "w") as f:
        f.write("\r\n".join(lines) + "\r\n")
    notify = notify_script(folder, 'echo "notify output"; sleep 2\n'
                                   'printf %%s "$APPFORM_HANDLE|$APPFORM_NODE" > "%s/done"' % folder)
    mine, theirs = socket.socketpair()
    proc = subprocess.Popen([APPFORM, "--door", drop, "--spool", spool, "--notify", notify],
                            stdin=theirs, stdout=theirs, stderr=theirs)
    theirs.close()
    caller = Caller(sock=mine)
    caller.wait_for(b"mOLTRiX/TORBAL")
    type_all(caller, callers.keystrokes(ANSWERS, "dn"))
    code = proc.wait(30)
    ended_first = not os.path.exists(os.path.join(folder, "done"))
    check("door: ends (exit %s) before its notify command does" % code,
          code == 0 and ended_first)
    end = time.time() + 10
    while not os.path.exists(os.path.join(folder, "done")) and time.time() < end:
        time.sleep(0.1)
    time.sleep(0.2)
    check("door: notify ran with the record", os.path.exists(os.path.join(folder, "done")) and
          open(os.path.join(folder, "done")).read() == "Zed|4")
    check("door: nothing of notify reaches the caller (standard error is the connection)",
          not caller.seen(b"notify output"))
    got = records(spool)
    check("door: the record has the drop file's node, handle and real name",
          len(got) == 1 and got[0]["medium"] == "door" and got[0]["node"] == 4 and
          got[0]["handle"] == "Zed" and got[0]["real_name"] == 'Zed "Z" Jones' and
          got[0]["peer_address"] is None, str(got))


def reset_after_last_key():
    folder = fresh("reset")
    spool = os.path.join(folder, "spool")
    notify = notify_script(folder, 'touch "%s/notified"' % folder)
    proc, caller, _ = tcp_call(["--spool", spool, "--notify", notify])
    caller.wait_for(b"mOLTRiX/TORBAL")
    type_all(caller, callers.keystrokes(ANSWERS, "rs"))
    end = time.time() + 20
    while not os.path.exists(os.path.join(spool, "RS-TRB.APP")) and time.time() < end:
        time.sleep(0.001)
    # A reset, not a close, as soon as the file is in the spool: the next
    # write fails at once.
    caller.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    caller.sock.close()
    code = proc.wait(30)
    log = proc.stderr.read().decode()
    time.sleep(0.2)
    check("a reset once the file is saved: recorded and notified, and the log never says "
          "nothing was saved", code == 0 and len(records(spool)) == 1 and
          os.path.exists(os.path.join(folder, "notified")) and "nothing was saved" not in log,
          log)


def ends(name, args, keys, code_wanted, seen, spool, env=None, files=None, log_has=""):
    """A call that types `keys` (none: hangs up once served; None: is to be
    refused) and ends with `code_wanted`, the caller having seen `seen`."""
    proc, caller, _ = tcp_call(["--spool", spool] + args, env=env)
    try:
        if keys is not None:
            caller.wait_for(b"mOLTRiX/TORBAL")
            type_all(caller, keys, pause=0.005)
            if not keys:
                caller.close()
        code = proc.wait(30)
    except Exception as e:  # noqa: BLE001
        proc.kill()
        proc.wait()
        check(name, False, str(e))
        return
    time.sleep(0.2)
    log = proc.stderr.read().decode()
    left = sorted(n for n in os.listdir(spool) if not n.startswith(".")) if os.path.isdir(
        spool) else []
    check(name, code == code_wanted and caller.seen(seen) and log_has in log and
          (files is None or left == sorted(files)),
          "exit %s, spool %s, log %r, seen %r" % (code, left[:5], log[-300:],
                                                  bytes(caller.data[-200:])))
    caller.close()


def limits_and_names():
    keys = callers.keystrokes(ANSWERS, "li")
    spool = os.path.join(fresh("calls"), "spool")
    for _ in range(2):
        ends("calls per hour: served", ["--calls-per-hour", "2"], [], 3, b"", spool)
    ends("calls per hour: the third is refused", ["--calls-per-hour", "2"], None, NOT_SERVED,
         b"too many calls from your address", spool,
         log_has="127.0.0.1: 3 calls in the last hour (limit 2); the caller was not served")

    spool = os.path.join(fresh("applications"), "spool")
    ends("applications per hour: the first is saved", ["--applications-per-hour", "1"], keys, 0,
         b"Thank you", spool, files=["LI-TRB.APP", "calls.jsonl"])
    ends("applications per hour: then the address is refused",
         ["--applications-per-hour", "1"], None, NOT_SERVED, b"as many applications", spool,
         log_has="1 applications in the last hour (limit 1)")

    spool = os.path.join(fresh("spool_max"), "spool")
    os.makedirs(spool)
    open(os.path.join(spool, "AA-TRB.APP"), "w").close()
    ends("the spool's cap", ["--spool-max", "1"], None, NOT_SERVED, b"cannot take more", spool,
         log_has="the spool holds 1 applications (limit 1)")

    spool = os.path.join(fresh("empty"), "spool")
    ends("a flood of Enter saves nothing", [], [b"x"] + [b"\r"] * 20 + [b"z"], EMPTY,
         b"Nothing was saved", spool, files=[], log_has="no answers; nothing was saved")
    ends("no name starts with '-'", [], callers.keystrokes(ANSWERS, ""), 0, b"_TRB.APP", spool,
         files=["_TRB.APP", "calls.jsonl"])

    spool = os.path.join(fresh("no_free_name"), "spool")
    os.makedirs(spool)
    for n in range(1, 1000):
        open(os.path.join(spool, "ZZ-TRB.APP" if n == 1 else "ZZ-TRB.%d.APP" % n), "w").close()
    ends("every numbered name taken: a message, not a run-time error", ["--spool-max", "0"],
         callers.keystrokes(ANSWERS, "zz"), NO_FREE_NAME, b"no more applications under this",
         spool, log_has="every numbered name of the application is taken")

    # The settings file's variables; an option given wins.
    spool = os.path.join(fresh("settings"), "spool")
    ends("settings from the environment", [], callers.keystrokes(ANSWERS, "se"), 0,
         b"apps@env.example", spool,
         env={"APPFORM_ADDRESS": "apps@env.example", "APPFORM_CALLS_PER_HOUR": "0"})
    ends("an option wins over the environment", ["--calls-per-hour", "1"], None, NOT_SERVED,
         b"too many calls", spool, env={"APPFORM_CALLS_PER_HOUR": "0"})
    local = subprocess.run([APPFORM], env=dict(os.environ, APPFORM_IDLE="5"),
                           stdin=subprocess.DEVNULL, capture_output=True, text=True)
    check("the local form does not read the service's settings",
          local.returncode == 1 and "not a terminal" in local.stderr, local.stderr)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    telnet_notify()
    door_notify()
    reset_after_last_key()
    limits_and_names()
    ROWS.finish()
    print("PASS")


main()
