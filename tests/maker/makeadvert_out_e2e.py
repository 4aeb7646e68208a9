#!/usr/bin/env python3
"""makeadvert build's OUT: the earlier set of files or the new one, never a mix.

  makeadvert_out_e2e.py MAKEADVERT ADVERT.EXE CONTENT_DIR SCRATCH

Two contents, A (the built-in one) and B (the test folder), each with a
stand-in site. OUT holds A's set; then a build of B into it
- on a disk that fills up at every point (the fault hook),
- interrupted (SIGINT) at each rename (strace's signal injection),
- killed (SIGKILL) before each system call that changes a file (with
  unnamed temporary files and named ones), and at random moments,
- run at the same time as a build of A,
leaves OUT holding exactly A's set or B's, and nothing beside it but at most
a temporary folder of a killed run, which the next build removes. A user's
own files in OUT (named like temporary files, or a pipe at ADVERT.EXE) make
build refuse OUT at once, in one line, and stay.
"""
import os
import random
import shutil
import signal
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stand_in_site import make_site  # noqa: E402

MAKEADVERT, ADVERT, CONTENT, SCRATCH = sys.argv[1:5]
failures = []

if shutil.which("strace") is None:
    print("FAIL: strace is missing (Debian package strace)")
    sys.exit(1)


def expect(what, condition, detail=""):
    if not condition:
        failures.append(f"{what}: {detail}")


def fresh(*parts):
    path = os.path.join(SCRATCH, *parts)
    shutil.rmtree(path, ignore_errors=True)
    return path


def snapshot(folder):
    """Every entry under `folder`: relative path to bytes, or a kind."""
    if not os.path.lexists(folder):
        return None
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder)
            mode = os.lstat(path).st_mode
            if stat.S_ISREG(mode):
                found[relative] = open(path, "rb").read()
            elif stat.S_ISDIR(mode):
                found[relative] = "folder"
            else:
                found[relative] = "special"
    return found


os.makedirs(SCRATCH, exist_ok=True)
contents = {"A": fresh("content-a"), "B": CONTENT}
subprocess.run([MAKEADVERT, "init", contents["A"]], check=True, capture_output=True)
sites = {}
for key in contents:
    sites[key] = fresh("site-" + key)
    make_site(sites[key], f"{key}'s ")


def build_args(key, out):
    return [MAKEADVERT, "build", contents[key], "--out", out, "--exe", ADVERT,
            "--site", sites[key]]


def build(key, out, env=None, prefix=()):
    return subprocess.run([*prefix, *build_args(key, out)], capture_output=True, text=True,
                          env=env, timeout=60)


sets = {}
for key in contents:
    out = fresh("set-" + key, "OUT")
    p = build(key, out)
    expect(f"build {key}", p.returncode == 0, p.stderr)
    sets[key] = snapshot(out)
assert sets["A"] != sets["B"] and sets["A"]["ADVERT.EXE"] != sets["B"]["ADVERT.EXE"]

PARENT = os.path.join(SCRATCH, "parent")
OUT = os.path.join(PARENT, "OUT")


def start_from_a():
    shutil.rmtree(PARENT, ignore_errors=True)
    shutil.copytree(os.path.join(SCRATCH, "set-A"), PARENT)


def which_set():
    now = snapshot(OUT)
    for key, files in sets.items():
        if now == files:
            return key
    return "a mix: " + ", ".join(sorted(now or {}))


def leftovers():
    return sorted(set(os.listdir(PARENT)) - {"OUT"})


def settle(what):
    """After a killed run: at most one temporary folder, which a build of A
    removes, leaving A's set alone beside nothing."""
    left = leftovers()
    expect(what + ": at most one temporary folder", len(left) <= 1 and
           all(".trb-kit-temporary." in name for name in left), left)
    if left or which_set() != "A":
        p = build("A", OUT)
        expect(what + ": the next build", p.returncode == 0 and which_set() == "A" and
               not leftovers(), f"{p.returncode} {p.stderr} {leftovers()}")


# 1. A disk that fills up at every point of the new set, onto A's set and into
# a fresh folder.
total = sum(len(v) for v in sets["B"].values() if isinstance(v, bytes))
for space in sorted({0, 1, 4096, 70000, len(sets["B"]["ADVERT.EXE"]),
                     len(sets["B"]["ADVERT.EXE"]) + 100, total - 1}):
    env = dict(os.environ, KIT_FILE_FAULTS=f"space={space}")
    start_from_a()
    p = build("B", OUT, env)
    expect(f"full disk at {space} bytes", p.returncode == 1 and which_set() == "A" and
           not leftovers() and "No space left on device" in p.stderr and
           p.stderr.count("\n") == 1, f"{p.returncode} {which_set()} {leftovers()} {p.stderr}")
    shutil.rmtree(PARENT)
    os.makedirs(PARENT)
    p = build("B", OUT, env)
    expect(f"full disk at {space} bytes, fresh", p.returncode == 1 and
           not os.listdir(PARENT), f"{p.returncode} {os.listdir(PARENT)}")

# 2. SIGINT at each rename: the run removes its temporary folder.
RENAMES = "rename,renameat,renameat2"
for when in range(1, 40):
    start_from_a()
    p = build("B", OUT, prefix=["strace", "-f", "-o", "/dev/null", "-e", "trace=" + RENAMES,
                               "-e", f"inject={RENAMES}:signal=SIGINT:when={when}"])
    got = which_set()
    expect(f"SIGINT at rename {when}", got in ("A", "B") and not leftovers(),
           f"{p.returncode} {got} {leftovers()} {p.stderr}")
    if p.returncode == 0 and got == "B":
        break  # no rename left to interrupt
else:
    failures.append("SIGINT: the build never ended without one")

# 3. SIGKILL before each system call that changes a file or a folder (strace
# counts each call on its own: the Nth write, the Nth rename); with unnamed
# temporary files, and named ones (as on a file system without unnamed ones:
# the fault hook's "named").
CHANGES = ["write", "fsync", "fdatasync", "linkat", "rename", "renameat", "renameat2", "unlink",
           "unlinkat", "rmdir", "mkdir", "mkdirat", "chmod", "fchmod", "fchmodat", "fchown",
           "fsetxattr", "fremovexattr", "removexattr", "flock"]
killed = 0
for env in (None, dict(os.environ, KIT_FILE_FAULTS="named")):
    mode = "named" if env else "unnamed"
    for call in CHANGES:
        for when in range(1, 200):
            start_from_a()
            p = build("B", OUT, env, prefix=["strace", "-f", "-o", "/dev/null", "-e",
                                             f"inject={call}:signal=SIGKILL:when={when}"])
            got = which_set()
            what = f"SIGKILL at {call} {when}, {mode}"
            expect(what, got in ("A", "B"), f"{p.returncode} {got}")
            if p.returncode == 0:
                expect(what + ": not killed", got == "B" and not leftovers(), leftovers())
                break
            killed += 1
            settle(what)

# ... and at random moments of a run.
rng = random.Random(27)
start_from_a()
for round in range(20):
    key = "AB"[round % 2]
    before = which_set()
    run = subprocess.Popen(build_args(key, OUT), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    time.sleep(rng.uniform(0, 0.03))
    run.send_signal(signal.SIGKILL)
    run.wait()
    got = which_set()
    expect(f"SIGKILL at random, round {round}", got in (before, key), got)
    settle(f"SIGKILL at random, round {round}")

# 4. Two builds into one OUT at once, of different contents.
start_from_a()
for round in range(15):
    runs = [subprocess.Popen(build_args(key, OUT), stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True) for key in "BA"]
    results = [(r.wait(), r.stderr.read()) for r in runs]
    got = which_set()
    expect(f"two builds at once, round {round}", all(code == 0 for code, _ in results) and
           got in ("A", "B") and not leftovers(), f"{results} {got} {leftovers()}")

# 5. What is in OUT that build does not write: refused in one line, kept.
# Files named like temporary files, and special files at a set's names.
def pipe_at(path):
    os.mkfifo(path)


def link_at(path):
    os.symlink(os.path.join(SCRATCH, "set-B", "OUT", "ADVERT.EXE"), path)


def file_at(path):
    open(path, "w").write("the user's own\n")


strangers = [
    (".ADVERT.EXE.backup", file_at, "is not a file that build writes"),
    ("web/.index.html.bak001", file_at, "is not a file that build writes"),
    ("notes.txt", file_at, "is not a file that build writes"),
    ("ADVERT.EXE", pipe_at, "is not a regular file"),
    ("web/content.bin", link_at, "is not a regular file"),
]
for name, make, reason in strangers:
    start_from_a()
    path = os.path.join(OUT, name)
    if os.path.lexists(path):
        os.remove(path)
    make(path)
    before = snapshot(OUT)
    try:
        p = build("B", OUT)
        code, err = p.returncode, p.stderr
    except subprocess.TimeoutExpired:
        code, err = "hung", ""
    expect(f"a stranger at OUT/{name}", code == 1 and err == (
        f"makeadvert: cannot write into {OUT}: {name} there {reason}; build replaces the whole "
        "folder, so it writes only into a new or empty folder or one it made\n") and
        snapshot(OUT) == before and not leftovers(), f"{code} {err}")

# OUT through a link: the folder it names is replaced, the link stays; an
# empty OUT keeps its permissions.
start_from_a()
os.rename(OUT, os.path.join(PARENT, "real"))
os.symlink("real", OUT)
p = build("B", OUT)
expect("OUT is a link", p.returncode == 0 and os.path.islink(OUT) and
       snapshot(os.path.join(PARENT, "real")) == sets["B"] and
       sorted(os.listdir(PARENT)) == ["OUT", "real"], f"{p.stderr} {os.listdir(PARENT)}")
shutil.rmtree(PARENT)
os.makedirs(OUT, mode=0o750)
os.chmod(OUT, 0o750)
p = build("B", OUT)
expect("an empty OUT", p.returncode == 0 and which_set() == "B" and
       stat.S_IMODE(os.stat(OUT).st_mode) == 0o750 and not leftovers(), p.stderr)

for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
print(f"PASS: makeadvert build's OUT, {killed} kills")
