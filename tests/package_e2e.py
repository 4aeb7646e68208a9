#!/usr/bin/env python3
"""The Debian package and the site archive, checked as a user gets them.

  package_e2e.py man-help BIN_DIR MAN_SOURCE_DIR PAGE...
      each program's --help and its manual page list the same options, and
      the commands of its --help, each described once; no section stands twice
  package_e2e.py deb BUILD_DIR SOURCE_DIR
      the two .debs (trb-kit-appform: the form and its telnet service alone,
      for a board without a desktop; trb-kit: the rest, depending on it)
      unpacked into a throw-away root: their files and dependencies, the
      programs run from them with the source and build trees out of reach,
      the manual pages rendered without warnings, the desktop entries,
      AppStream metadata, completions and lintian
  package_e2e.py web-zip ZIP NODE TEST_DIR -- TEST ARGS... [-- TEST ARGS...]
      the site archive unpacked into an empty folder passes the browser tests
"""
import glob
import os
import re
import shlex
import subprocess
import sys
import tempfile
import zipfile

PROGRAMS = ["advert", "appform", "radplay", "makeadvert", "makeform"]
OPTION = re.compile(r"(?<![\w-])--[a-z0-9][a-z0-9-]*")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def man_help(bin_dir, man_dir, pages):
    for page in pages:
        program = page.rsplit(".", 1)[0]
        binary = os.path.join(bin_dir, program)
        help_text = run([binary, "--help"]).stdout
        # A program with commands lists each command's options in its help.
        commands = re.search(r"^Subcommands:\n((?:  \S.*\n)+)", help_text, re.M)
        for command in commands.group(1).splitlines() if commands else []:
            help_text += run([binary, command.split()[0], "--help"]).stdout
        with open(os.path.join(man_dir, page + ".scd"), encoding="utf-8") as f:
            man_text = f.read()
        in_help, in_man = set(OPTION.findall(help_text)), set(OPTION.findall(man_text))
        if in_help != in_man:
            fail(f"{program}: only in --help: {sorted(in_help - in_man)}; "
                 f"only in {page}: {sorted(in_man - in_help)}")
        sections = re.findall(r"^# (.+)$", man_text, re.M)
        twice = sorted({s for s in sections if sections.count(s) > 1})
        if twice:
            fail(f"{page}: the sections {twice} stand more than once")
        if commands:
            check_commands(page, commands.group(1), man_text)
        print(f"{program}: {len(in_help)} options in --help and {page}")


# The COMMANDS section describes each command of --help, once and not empty,
# and no other.
def check_commands(page, help_commands, man_text):
    in_help = {line.split()[0] for line in help_commands.splitlines()}
    section = re.search(r"^# COMMANDS\n(.*?)(?=^# )", man_text, re.M | re.S)
    if not section:
        fail(f"{page}: no COMMANDS section")
    entries = re.findall(r"^\*([a-z]+)\*[^\n]*\n((?:\t.*\n)*)", section.group(1), re.M)
    in_man = [name for name, _ in entries]
    if set(in_man) != in_help or len(in_man) != len(set(in_man)):
        fail(f"{page}: COMMANDS lists {sorted(in_man)}, --help {sorted(in_help)}")
    empty = [name for name, body in entries if not body.strip()]
    if empty:
        fail(f"{page}: the commands {empty} have no description")


def the_deb(build_dir, name="trb-kit"):
    debs = glob.glob(os.path.join(build_dir, f"{name}_*_amd64.deb"))
    if len(debs) != 1:
        fail(f"expected one {name}_*_amd64.deb in {build_dir}, found {debs}")
    return debs[0]


# What the form's own package holds; it depends on no desktop, sound,
# graphics or image library.
APPFORM_FILES = [
    "usr/bin/appform", "usr/share/man/man6/appform.6.gz",
    "usr/share/bash-completion/completions/appform",
    "usr/lib/systemd/system/appform-telnet.socket",
    "usr/lib/systemd/system/appform-telnet@.service",
    "usr/share/doc/trb-kit-appform/copyright", "usr/share/doc/trb-kit-appform/changelog.gz",
    "etc/default/appform-telnet", "usr/share/applications/org.trbkit.Appform.desktop",
]
DESKTOP_LIBRARIES = ["libsdl2", "libx11", "libasound", "libsndfile", "libgif", "libpng"]


def appform_deb(build_dir, version):
    package = the_deb(build_dir, "trb-kit-appform")
    listed = run(["dpkg-deb", "-c", package]).stdout
    held = sorted(line.split()[-1].lstrip("./") for line in listed.splitlines()
                  if not line.startswith("d"))
    if held != sorted(APPFORM_FILES):
        fail(f"trb-kit-appform holds {held}, not {sorted(APPFORM_FILES)}")
    depends = run(["dpkg-deb", "-f", package, "Depends"]).stdout
    desktop = [lib for lib in DESKTOP_LIBRARIES if lib in depends]
    if desktop or "libc6" not in depends:
        fail(f"trb-kit-appform's Depends: {depends!r}")
    if run(["dpkg-deb", "-f", package, "Version"]).stdout.strip() != version:
        fail("trb-kit-appform's version differs from trb-kit's")
    conffiles = run(["dpkg-deb", "-I", package, "conffiles"]).stdout.split()
    if conffiles != ["/etc/default/appform-telnet"]:
        fail(f"trb-kit-appform's conffiles: {conffiles}")
    print(f"trb-kit-appform: {len(held)} files, Depends: {depends.strip()}")
    return package


def appform_alone(package, source_dir, build_dir, version):
    """The form's package on its own serves a telnet caller on a socket (the
    screen is cleared for the first page). The caller's charset is given, so
    that this silent client is not asked which one its terminal shows."""
    root = tempfile.mkdtemp(prefix="deb-appform-")
    extracted = run(["dpkg-deb", "-x", package, root])
    if extracted.returncode != 0:
        fail(extracted.stderr)
    result = isolated(root, source_dir, build_dir,
                      "appform --version && python3 -c " + shlex.quote(
                          "import socket, subprocess, time\n"
                          "mine, theirs = socket.socketpair()\n"
                          "p = subprocess.Popen(['appform', '--telnet', '--spool', 'apps',"
                          " '--charset', 'cp437'],"
                          " stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL)\n"
                          "theirs.close()\n"
                          "time.sleep(3)\n"
                          "got = mine.recv(1 << 20)\n"
                          "p.kill()\n"
                          "assert b'\\x1b[2J' in got, got\n"))
    if result.returncode != 0 or version not in result.stdout:
        fail(f"trb-kit-appform alone: exit {result.returncode}\n{result.stdout}{result.stderr}")
    print("trb-kit-appform alone serves a caller")


def isolated(root, source_dir, build_dir, script):
    """Runs `script` in a shell whose view of the source and build trees is
    an empty folder (a private mount namespace), with the package's bin
    first on PATH."""
    trees = sorted({os.path.realpath(source_dir), os.path.realpath(build_dir)})
    # A build folder inside the source folder is hidden with it.
    trees = [t for t in trees if not any(t.startswith(o + os.sep) for o in trees)]
    hide = " && ".join(f"mount -t tmpfs tmpfs {shlex.quote(t)}" for t in trees)
    return run(["unshare", "--map-root-user", "--mount", "sh", "-c",
                f"{hide} && export PATH={shlex.quote(root)}/usr/bin:/usr/bin:/bin && {script}"],
               cwd=tempfile.mkdtemp(prefix="deb-run-"))


def deb(build_dir, source_dir):
    package = the_deb(build_dir)
    root = tempfile.mkdtemp(prefix="deb-root-")
    extracted = run(["dpkg-deb", "-x", package, root])
    if extracted.returncode != 0:
        fail(extracted.stderr)
    version = run(["dpkg-deb", "-f", package, "Version"]).stdout.strip()
    appform_package = appform_deb(build_dir, version)
    appform_alone(appform_package, source_dir, build_dir, version)
    extracted = run(["dpkg-deb", "-x", appform_package, root])
    if extracted.returncode != 0:
        fail(extracted.stderr)

    # What the package holds.
    share = os.path.join(root, "usr/share")
    expected = [f"usr/bin/{p}" for p in PROGRAMS] + [
        "usr/share/man/man6/advert.6.gz", "usr/share/man/man6/appform.6.gz",
        "usr/share/man/man1/radplay.1.gz", "usr/share/man/man1/makeadvert.1.gz",
        "usr/share/man/man1/makeform.1.gz", "usr/share/trb-kit/dos/FORMENG.EXE",
        "usr/share/applications/org.trbkit.Advert.desktop",
        "usr/share/applications/org.trbkit.Appform.desktop",
        "usr/share/icons/hicolor/48x48/apps/org.trbkit.Advert.png",
        "usr/share/icons/hicolor/256x256/apps/org.trbkit.Advert.png",
        "usr/share/metainfo/org.trbkit.Advert.metainfo.xml",
        "usr/share/doc/trb-kit/copyright", "usr/share/doc/trb-kit/changelog.gz",
        "usr/share/trb-kit/dos/ADVERT.EXE", "usr/share/trb-kit/dos/APPFORM.EXE",
        "usr/share/trb-kit/dos/dosbox.sh",
        "usr/share/trb-kit/web/index.html", "usr/share/trb-kit/web/form.html",
        "usr/share/trb-kit/web/player.html",
    ] + [f"usr/share/bash-completion/completions/{p}" for p in PROGRAMS] + APPFORM_FILES
    missing = [f for f in expected if not os.path.exists(os.path.join(root, f))]
    if missing:
        fail(f"the package lacks {missing}")
    depends = run(["dpkg-deb", "-f", package, "Depends"]).stdout
    for library in ["libc6", "libsdl2", "libpng16", "libgif7", f"trb-kit-appform (= {version})"]:
        if library not in depends:
            fail(f"Depends lacks {library}: {depends!r}")

    # The programs, from the package alone.
    result = isolated(root, source_dir, build_dir,
                      "test ! -e " + shlex.quote(os.path.join(source_dir, "CMakeLists.txt")) +
                      " && advert --headless --frames 10 && radplay --ticks 10 --wav song.wav"
                      " && test -s song.wav && appform --help >/dev/null"
                      " && makeadvert init board && makeadvert build board --out release"
                      " && test -s release/ADVERT.EXE && test -s release/web/content.bin"
                      " && test -s release/ADVERT.ANS"
                      # makeadvert dosbox finds the package's dosbox.sh (and
                      # then, with no DOSBox on this PATH, says so).
                      " && PATH=/nonexistent \"$(command -v makeadvert)\" dosbox release 2>&1"
                      " | grep -q 'DOSBox is not installed'"
                      " && advert --version && radplay --version && appform --version"
                      " && makeadvert --version && makeform --version")
    if result.returncode != 0:
        fail(f"the programs from the package: exit {result.returncode}\n"
             f"{result.stdout}{result.stderr}")
    for program in PROGRAMS:
        if f"{program} (TRB release kit) {version}" not in result.stdout:
            fail(f"{program} --version does not say {version}: {result.stdout!r}")
    print(f"programs run from the package alone; --version {version}")

    # Manual pages render without a warning.
    for page in glob.glob(os.path.join(share, "man/man*/*.gz")):
        shown = run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="80"))
        if shown.returncode != 0 or shown.stderr.strip() or "EXIT STATUS" not in shown.stdout:
            fail(f"man -l {page}: exit {shown.returncode}\n{shown.stderr}")
    print("manual pages render without warnings")

    # Desktop entries and AppStream metadata.
    desktop = run(["desktop-file-validate"] +
                  glob.glob(os.path.join(share, "applications/*.desktop")))
    if desktop.returncode != 0 or "error" in desktop.stdout:
        fail(desktop.stdout + desktop.stderr)
    metainfo = run(["appstreamcli", "validate", "--no-net",
                    os.path.join(share, "metainfo/org.trbkit.Advert.metainfo.xml")])
    if metainfo.returncode != 0:
        fail(metainfo.stdout + metainfo.stderr)
    print("desktop entries and metadata valid")

    # Completions offer each program's options, from the installed program.
    for program, word, want in [("advert", "--sc", "--scale"), ("radplay", "--w", "--wav"),
                                ("appform", "--v", "--version"), ("makeadvert", "bu", "build")]:
        script = (f"source /usr/share/bash-completion/bash_completion; "
                  f"source {root}/usr/share/bash-completion/completions/{program}; "
                  f"COMP_WORDS=({program} {word}); COMP_CWORD=1; COMP_LINE='{program} {word}'; "
                  f"COMP_POINT=${{#COMP_LINE}}; $(complete -p {program} | sed 's/.*-F \\([^ ]*\\).*/\\1/') "
                  f"{program} {word} {program}; printf '%s\\n' \"${{COMPREPLY[@]}}\"")
        offered = run(["bash", "-c", script], env=dict(os.environ, PATH=f"{root}/usr/bin:/usr/bin:/bin"))
        if want not in offered.stdout.split():
            fail(f"completion of '{program} {word}' offers {offered.stdout.split()}, not {want}"
                 f"\n{offered.stderr}")
    print("completions offer the options")

    # Debian's own checks, of both packages.
    lint = run(["lintian", "--display-info", "--no-tag-display-limit", package, appform_package])
    errors = [line for line in lint.stdout.splitlines() if line.startswith("E:")]
    for line in lint.stdout.splitlines():
        print("lintian: " + line)
    if errors:
        fail(f"lintian reports {len(errors)} errors")
    # The programs are built with Debian's hardening flags (lintian tells
    # their lack as information).
    hardening = [line for line in lint.stdout.splitlines() if " hardening-" in line]
    if hardening:
        fail(f"lintian reports {len(hardening)} hardening tags")
    print("lintian: no errors, no hardening tags")


def web_zip(archive, node, test_dir, runs):
    site = tempfile.mkdtemp(prefix="site-")
    if os.listdir(site):
        fail(f"{site} is not empty")
    with zipfile.ZipFile(archive) as z:
        z.extractall(site)
    # The tests run at once: each serves the site on a port of its own, and
    # the form's test mostly waits for its fades.
    running = [(test[0], subprocess.Popen([node, os.path.join(test_dir, test[0]), site] +
                                          test[1:])) for test in runs]
    failed = [f"{name}: exit {process.wait()}" for name, process in running if process.wait() != 0]
    if failed:
        fail("on the unpacked archive: " + "; ".join(failed))
    print(f"{len(runs)} browser tests pass on the site unpacked from {os.path.basename(archive)}")


def main(argv):
    if argv[1] == "man-help":
        man_help(argv[2], argv[3], argv[4:])
    elif argv[1] == "deb":
        deb(argv[2], argv[3])
    elif argv[1] == "web-zip":
        runs, current = [], None
        for word in argv[5:]:
            if word == "--":
                current = []
                runs.append(current)
            else:
                current.append(word)
        web_zip(argv[2], argv[3], argv[4], runs)
    print("PASS")


if __name__ == "__main__":
    main(sys.argv)
