#!/usr/bin/env python3
"""Where the JUnit report file lands when its path is not a plain file:
a device node stays a device, a FIFO is written in place, a symbolic link
is followed (its target holds the report, the link stays), a symbolic link
planted at a temporary name or at the lock's name beside the report is
never followed, a name as long as a folder entry allows is written, an
existing file keeps its permissions, and a folder is refused with one error
line. Everything happens in a temporary folder.

usage: report_targets.py PROGRAM   (the "report" fixture)
A device node needs mknod (root): without it that case is skipped, and the
whole check fails under CI=true."""
import os
import stat
import subprocess
import sys
import tempfile
import threading
import xml.etree.ElementTree as ET

from cannot_run import cannot_run
from crash_check import report_env

ARGS = ["--test-threads=1", "pass::quiet"]
problems = []


def check(cond, what):
    if not cond:
        problems.append(what)
        print("report_targets: FAILED:", what, file=sys.stderr)


def run(program, report):
    return subprocess.run([program, *ARGS], env=report_env(report), capture_output=True, timeout=60)


def is_report(text, label):
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        check(False, f"{label}: not XML ({e}): {text[:200]!r}")
        return
    names = [c.get("name") for c in root.iter("testcase")]
    check(names == ["quiet"], f"{label}: test cases {names}")


def ok_run(r, label):
    check(r.returncode == 0, f"{label}: status {r.returncode}, standard error {r.stderr[:300]!r}")
    check(r.stderr == b"", f"{label}: standard error {r.stderr[:300]!r}")


def device(program, work):
    node = os.path.join(work, "null")
    try:
        os.mknod(node, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
    except PermissionError:
        return cannot_run("report_targets: device node", "mknod is not permitted (not root)")
    before = os.stat(node)
    ok_run(run(program, node), "device")
    after = os.lstat(node)
    check(stat.S_ISCHR(after.st_mode) and after.st_rdev == before.st_rdev and after.st_ino == before.st_ino,
          f"the device node was replaced: mode {oct(after.st_mode)}")
    return 0


def fifo(program, work):
    path = os.path.join(work, "fifo")
    os.mkfifo(path)
    got = []
    reader = threading.Thread(target=lambda: got.append(open(path, "rb").read()), daemon=True)
    reader.start()
    ok_run(run(program, path), "FIFO")
    reader.join(30)
    check(stat.S_ISFIFO(os.lstat(path).st_mode), "the FIFO was replaced")
    check(len(got) == 1, "the FIFO's reader got nothing")
    if got:
        is_report(got[0], "FIFO")


def symlinks(program, work):
    target = os.path.join(work, "target.xml")
    with open(target, "w") as f:
        f.write("old")
    link = os.path.join(work, "link.xml")
    os.symlink("target.xml", link)  # relative: read from the link's folder
    ok_run(run(program, link), "symlink")
    check(os.path.islink(link) and os.readlink(link) == "target.xml", "the symbolic link was replaced")
    with open(target, "rb") as f:
        is_report(f.read(), "symlink target")

    # A link whose target does not exist yet: the target is created.
    dangling = os.path.join(work, "dangling.xml")
    os.symlink(os.path.join(work, "sub", "created.xml"), dangling)
    os.mkdir(os.path.join(work, "sub"))
    ok_run(run(program, dangling), "dangling symlink")
    check(os.path.islink(dangling), "the dangling link was replaced")
    created = os.path.join(work, "sub", "created.xml")
    check(os.path.isfile(created), "the dangling link's target was not created")
    if os.path.isfile(created):
        with open(created, "rb") as f:
            is_report(f.read(), "dangling symlink target")


def planted(program, work):
    """Links planted at the names a temporary file could take: the program
    is started stopped, the links are made knowing its pid, then it runs."""
    victim = os.path.join(work, "victim.txt")
    with open(victim, "w") as f:
        f.write("precious")
    report = os.path.join(work, "report.xml")
    go_r, go_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(go_w)
        os.read(go_r, 1)
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.execve(program, [program, *ARGS], report_env(report))
    os.close(go_r)
    for name in (f"report.xml.tmp{pid}", f"report.xml.tmp.{pid}", f"report.xml.{pid}", "report.xml.tmp"):
        os.symlink(victim, os.path.join(work, name))
    os.write(go_w, b"x")
    os.close(go_w)
    _, status = os.waitpid(pid, 0)
    check(os.waitstatus_to_exitcode(status) == 0, f"planted links: status {os.waitstatus_to_exitcode(status)}")
    with open(victim) as f:
        check(f.read() == "precious", "a planted link's target was overwritten")
    check(os.path.isfile(report) and not os.path.islink(report), "planted links: no report file")
    if os.path.isfile(report):
        with open(report, "rb") as f:
            is_report(f.read(), "planted links")
    left = sorted(n for n in os.listdir(work) if not os.path.islink(os.path.join(work, n)))
    check(left == ["report.xml", "victim.txt"], f"planted links: files left in the folder {left}")


def existing_file(program, work):
    report = os.path.join(work, "kept.xml")
    with open(report, "w") as f:
        f.write("old")
    os.chmod(report, 0o640)
    ok_run(run(program, report), "existing file")
    check(stat.S_IMODE(os.stat(report).st_mode) == 0o640, f"mode {oct(os.stat(report).st_mode)}, expected 0o640")
    with open(report, "rb") as f:
        is_report(f.read(), "existing file")


def folder(program, work):
    path = os.path.join(work, "folder")
    os.mkdir(path)
    r = run(program, path)
    lines = r.stderr.decode(errors="replace").splitlines()
    check(r.returncode == 101, f"folder: status {r.returncode}")
    check(len(lines) == 1 and lines[0].startswith("error: failed to write the report file " + path),
          f"folder: standard error {lines!r}")
    check(os.listdir(path) == [] and os.listdir(work) == ["folder"], f"folder: files left {os.listdir(work)}")


def planted_sidecar(program, work):
    """A link planted at the lock's name beside the report: never followed,
    the report is still written."""
    victim = os.path.join(work, "elsewhere.txt")
    report = os.path.join(work, "report.xml")
    os.symlink(victim, report + ".lock")
    ok_run(run(program, report), "planted lock link")
    check(not os.path.exists(victim), "the lock was created through a planted link")
    check(os.path.islink(report + ".lock"), "the planted lock link was replaced")
    if os.path.isfile(report):
        with open(report, "rb") as f:
            is_report(f.read(), "planted lock link")
    else:
        check(False, "planted lock link: no report file")


def long_name(program, work):
    """A name as long as a folder entry allows, less its lock's suffix: the
    temporary name beside it is shortened to fit."""
    report = os.path.join(work, "r" * (255 - len(".lock") - len(".xml")) + ".xml")
    ok_run(run(program, report), "long name")
    check(os.path.isfile(report), "long name: no report file")
    if os.path.isfile(report):
        with open(report, "rb") as f:
            is_report(f.read(), "long name")
    check(os.listdir(work) == [os.path.basename(report)], f"long name: files left {os.listdir(work)}")


def main():
    program = sys.argv[1]
    status = 0
    for case in (device, fifo, symlinks, planted, existing_file, folder, planted_sidecar, long_name):
        with tempfile.TemporaryDirectory() as work:
            status = max(status, case(program, work) or 0)
    print(f"report_targets: {len(problems)} problems")
    return 1 if problems else status


if __name__ == "__main__":
    sys.exit(main())
