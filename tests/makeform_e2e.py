"""makeform end to end: init writes the kit's own form, which checks and
builds to the kit's own compiled form; a maker's form (tests/form/nova, made
with a text editor) builds, and appform --form serves it over telnet and as a
door over standard input and output, each spooling the file the form engine
makes on the simulated PC from the same keys; a content with several faults
lists them all.

usage: makeform_e2e.py MAKEFORM APPFORM FORM_EXPECTED NOVA DOS_DIR WORK
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import callers  # noqa: E402

MAKEFORM, APPFORM, EXPECTED, NOVA, DOS_DIR, WORK = map(os.path.abspath, sys.argv[1:7])
FAILED = []
# The maker's form, answered: the title key, six answers (the two musician's
# questions after "y"), the tag and the last key.
KEYS = [b" ", b"Vex\r", b"Turku\r", b"y\r", b"Renoise\r", b"12\r", b"vex@nova.example\r",
        b"nv\r", b"x"]
ADDRESS = b"membership-applications@nova-collective.example.org"


def check(name, ok, detail=""):
    print(("PASS: " if ok else "FAIL: ") + name + ("" if ok or not detail else "\n  " + detail))
    if not ok:
        FAILED.append(name)


def fresh(name):
    path = os.path.join(WORK, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def run(*args):
    return subprocess.run([MAKEFORM] + list(args), capture_output=True, text=True)


def expected_file(form_bin):
    folder = fresh("expected")
    keys = b"".join(KEYS).decode()
    subprocess.run([EXPECTED, "--form", form_bin, folder, keys], check=True)
    return open(os.path.join(folder, "NV-NOVA.APP"), "rb").read()


def kit_rows():
    folder = os.path.join(fresh("kit"), "form")
    r = run("init", folder)
    check("init: the kit's own form", r.returncode == 0, r.stderr)
    check("init: the screens as text-screen sources, form.txt and README.txt",
          sorted(os.listdir(folder)) == ["README.txt", "form.txt", "last_page.screen",
                                         "page_one.screen", "page_two.screen", "title.screen"],
          str(os.listdir(folder)))
    r = run("init", folder)
    check("init: refuses a folder that has the files",
          r.returncode == 1 and "exists; init writes only into a folder without them" in r.stderr,
          r.stderr)
    r = run("check", folder)
    check("check: the kit's own form builds", r.returncode == 0 and "builds" in r.stdout,
          r.stdout + r.stderr)
    out = os.path.join(WORK, "kit", "out")
    r = run("build", folder, "--out", out, "--dos", DOS_DIR)
    check("build: the kit's own APPFORM.EXE", r.returncode == 0 and
          open(os.path.join(out, "APPFORM.EXE"), "rb").read() ==
          open(os.path.join(DOS_DIR, "APPFORM.EXE"), "rb").read(), r.stdout + r.stderr)


def broken_rows():
    folder = fresh("broken")
    for name in os.listdir(NOVA):
        shutil.copy(os.path.join(NOVA, name), folder)
    os.remove(os.path.join(folder, "end-caller.ans"))
    form = open(os.path.join(folder, "form.txt")).read()
    form = form.replace("answer 12,6 30", "answer 12,6 99").replace("if music\n", "if musik\n", 1)
    open(os.path.join(folder, "form.txt"), "w").write(form)
    r = run("check", folder)
    lines = r.stderr.splitlines()
    check("check: every problem at once, with file and line", r.returncode == 1 and lines == [
        "form.txt:7: the answer's length (after its place) must be 1 to 78 characters",
        "form.txt:10: there is no question \"musik\" (did you mean \"music\"?)",
        "form.txt:17: the screen end-caller.ans is not in the content folder",
        "makeform: 3 problems in %s; nothing was written" % folder], r.stderr)
    r = run("build", folder, "--out", os.path.join(folder, "out"), "--dos", DOS_DIR)
    check("build: nothing written for a broken form",
          r.returncode == 1 and not os.path.exists(os.path.join(folder, "out")), r.stderr)


def served(form_bin, expected):
    # Over telnet, as inetd or systemd's socket starts it, the form named in
    # the service's settings.
    spool = os.path.join(fresh("telnet"), "spool")
    proc, caller = callers.start_telnet(APPFORM, ["--spool", spool],
                                        env=dict(os.environ, APPFORM_FORM=form_bin))
    caller.wait_for(b"membership application")
    for key in KEYS[:-1]:
        caller.send(key)
    caller.wait_for(b"NV-NOVA.APP")
    caller.wait_for(ADDRESS)
    caller.wait_for(b"Vex")
    caller.send(KEYS[-1])
    code = proc.wait(60)
    check("telnet: exit 0", code == 0, proc.stderr.read().decode())
    got = open(os.path.join(spool, "NV-NOVA.APP"), "rb").read()
    check("telnet: the file the same content makes in DOS and on the simulated PC",
          got == expected)
    check("telnet: the caller's last page, the whole address on it",
          b"The sysop passes it on to" in caller.data and ADDRESS in caller.data)
    caller.close()

    # As a door, the caller on standard input and output (DOOR.SYS).
    folder = fresh("door")
    spool = os.path.join(folder, "spool")
    drop = os.path.join(folder, "DOOR.SYS")
    lines = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "Vex Nova", "Turku",
             "555", "555", "", "100", "3", "01/01/99", "3600", "60", "GR", "24"]
    open(drop, "w").write("\r\n".join(lines) + "\r\n")
    proc = subprocess.Popen([APPFORM, "--form", form_bin, "--door", drop, "--spool", spool],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, cwd=folder)
    caller = callers.Caller(write_fd=proc.stdin.fileno(), read_fd=proc.stdout.fileno())
    caller.wait_for(b"membership application")
    for key in KEYS:
        caller.send(key)
    code = proc.wait(60)
    check("door: exit 0", code == 0, proc.stderr.read().decode())
    got = open(os.path.join(spool, "NV-NOVA.APP"), "rb").read()
    check("door: the same file", got == expected)

    # The sysop's address: as long as the caller's page holds, no longer.
    r = subprocess.run([APPFORM, "--form", form_bin, "--telnet", "--spool", spool, "--address",
                        "x" * 61], capture_output=True, text=True, stdin=subprocess.DEVNULL)
    check("--address: longer than the last page holds is refused", r.returncode == 2 and
          "--address: at most 60 characters" in r.stderr, r.stderr)
    bad = os.path.join(folder, "not-a-form.bin")
    open(bad, "wb").write(b"TRB-FORM" + bytes(100))
    r = subprocess.run([APPFORM, "--form", bad], capture_output=True, text=True,
                       stdin=subprocess.DEVNULL)
    check("--form: a file that is no compiled form is refused", r.returncode == 2 and
          "not a form that makeform build made for this appform" in r.stderr, r.stderr)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    kit_rows()
    broken_rows()
    r = run("check", NOVA)
    check("check: the maker's form builds", r.returncode == 0, r.stderr)
    out = os.path.join(WORK, "nova-out")
    r = run("build", NOVA, "--out", out, "--dos", DOS_DIR)
    # (and web/ when the site is built: the browser test's business)
    check("build: the maker's APPFORM.EXE and FORM.BIN", r.returncode == 0 and
          {"APPFORM.EXE", "FORM.BIN"} <= set(os.listdir(out)), r.stdout + r.stderr)
    form_bin = os.path.join(out, "FORM.BIN")
    served(form_bin, expected_file(form_bin))
    if FAILED:
        sys.exit("%d failed: %s" % (len(FAILED), ", ".join(FAILED)))


main()
