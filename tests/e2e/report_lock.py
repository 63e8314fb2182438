#!/usr/bin/env python3
"""Several processes pointed at one report file (ZEVA_TEST_JUNIT_FILE): each
run holds a lock beside the file while it lasts, and a run that finds the
lock taken warns, in one line on standard error naming the file, that one
report will replace the other. Checked on the "slow" fixture.

usage: report_lock.py PROGRAM"""
import fcntl
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

from crash_check import report_env

problems = []


def check(cond, what):
    if not cond:
        problems.append(what)
        print("report_lock: FAILED:", what, file=sys.stderr)


def run(program, report):
    return subprocess.run([program, "slow::quick"], env=report_env(report), capture_output=True, timeout=120)


def masked(stdout):
    return re.sub(rb"finished in [0-9.]+s", b"#", stdout)


def warning_lines(stderr, report):
    lines = stderr.decode("utf-8", "replace").splitlines()
    return [l for l in lines if l.startswith("warning: ") and report in l]


def lock_held(path):
    """Whether some process holds a flock on `path` (read from /proc/locks,
    without taking the lock, which would make the holder's attempt fail)."""
    try:
        inode = os.stat(path).st_ino
        with open("/proc/locks", encoding="ascii") as f:
            return any(line.split()[1] == "FLOCK" and line.split()[5].rsplit(":", 1)[-1] == str(inode)
                       for line in f if len(line.split()) > 5)
    except FileNotFoundError:
        return False


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        report = os.path.join(work, "r.xml")
        sidecar = report + ".lock"

        # Alone: no warning, the report written, nothing left beside it.
        alone = run(program, report)
        check(alone.returncode == 0, f"a lone run exited {alone.returncode}")
        check(alone.stderr == b"", f"a lone run wrote to standard error: {alone.stderr!r}")
        check(os.listdir(work) == ["r.xml"], f"a lone run left {sorted(os.listdir(work))}")

        # A sidecar left behind by a killed run holds no lock: no warning.
        open(sidecar, "w").close()
        stale = run(program, report)
        check(stale.stderr == b"", f"a stale sidecar gave a warning: {stale.stderr!r}")
        check(not os.path.exists(sidecar), "the stale sidecar was left behind")

        # Another process holds the lock: one warning line naming the file,
        # the console and the status as without it, the report still written.
        os.remove(report)
        with open(sidecar, "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            busy = run(program, report)
        os.remove(sidecar)
        lines = busy.stderr.decode("utf-8", "replace").splitlines()
        check(len(lines) == 1 and len(warning_lines(busy.stderr, report)) == 1,
              f"a run beside a held lock wrote {busy.stderr!r}, expected one warning line naming {report}")
        check(busy.returncode == alone.returncode, f"a run beside a held lock exited {busy.returncode}")
        check(masked(busy.stdout) == masked(alone.stdout), "the console differs from a lone run's (its time aside)")
        check(os.path.exists(report), "a run beside a held lock wrote no report")

        # Two runs of the harness at once: the first is stopped while it holds
        # the lock, the second runs to its end and warns; the first, resumed,
        # does not, and the sidecar is gone once both have ended.
        first = subprocess.Popen([program, "slow::sleeps_150ms"], env=report_env(report), start_new_session=True,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        # The sidecar is created before it is locked: wait for the lock itself.
        while not lock_held(sidecar) and first.poll() is None and time.monotonic() < deadline:
            time.sleep(0.001)
        os.killpg(first.pid, signal.SIGSTOP)
        try:
            held_by_first = lock_held(sidecar)
            second = run(program, report)
        finally:
            os.killpg(first.pid, signal.SIGCONT)
        out, err = first.communicate(timeout=120)
        check(held_by_first, "the first run never held the lock")
        check(len(warning_lines(second.stderr, report)) == 1,
              f"the second run did not warn once: {second.stderr!r}")
        check(err == b"", f"the first run wrote to standard error: {err!r}")
        check(first.returncode == 0 and second.returncode == 0,
              f"the runs exited {first.returncode} and {second.returncode}")
        check(sorted(os.listdir(work)) == ["r.xml"], f"the two runs left {sorted(os.listdir(work))}")
        with open(report, encoding="utf-8") as f:
            check("sleeps_150ms" in f.read(), "the report is not the last run's")

    print(f"report_lock: {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
