#!/usr/bin/env python3
"""Ctrl-Z under the monitor: SIGTSTP to the harness stops the test process
with it, SIGCONT resumes both, and the time spent stopped does not count
against the test's hard limit (ZEVA_TEST_TIMEOUT=2, stopped for 2.5 s, the
test sleeping 0.6 s passes). SIGHUP to the harness ends the run as SIGTERM
does: the test process is ended and the harness dies by SIGHUP.

usage: jobctl_check.py VERDICT_PROGRAM"""
import os
import signal
import subprocess
import sys
import tempfile
import time

from crash_check import base_env, children_of as children

problems = []


def check(cond, what):
    if not cond:
        problems.append(what)


def state(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def wait_for(cond, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.01)
    return cond()


def start(program, marks, extra):
    env = base_env()
    env.update({"VERDICT_DIR": marks, "ZEVA_TEST_TIMEOUT": "2", **extra})
    # A process group of its own in this session: not orphaned, so a stop
    # signal stops it.
    return subprocess.Popen([program, "jobctl::", "--test-threads", "1"], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, preexec_fn=os.setpgrp)


def ctrl_z(program):
    with tempfile.TemporaryDirectory() as marks:
        p = start(program, marks, {})
        check(wait_for(lambda: os.path.exists(os.path.join(marks, "jobctl_started")), 30), "the test never started")
        p.send_signal(signal.SIGTSTP)
        check(wait_for(lambda: state(p.pid) == "T", 5), f"the harness is not stopped: {state(p.pid)}")
        kids = children(p.pid)
        check(len(kids) == 1, f"test processes: {kids}")
        for kid in kids:
            check(wait_for(lambda: state(kid) == "T", 5), f"the test process is not stopped: {state(kid)}")
        time.sleep(2.5)
        check(not os.path.exists(os.path.join(marks, "jobctl_done")), "the test ran on while the job was stopped")
        p.send_signal(signal.SIGCONT)
        out, err = p.communicate(timeout=60)
        check(p.returncode == 0, f"Ctrl-Z: status {p.returncode}\n{out.decode()}\n{err.decode()}")
        check(b"test result: ok. 1 passed" in out, f"Ctrl-Z: {out.decode()}\n{err.decode()}")


def hangup(program):
    with tempfile.TemporaryDirectory() as marks:
        p = start(program, marks, {})
        check(wait_for(lambda: os.path.exists(os.path.join(marks, "jobctl_started")), 30), "the test never started")
        kids = children(p.pid)
        p.send_signal(signal.SIGHUP)
        out, err = p.communicate(timeout=60)
        check(p.returncode == -signal.SIGHUP, f"SIGHUP: status {p.returncode}\n{err.decode()}")
        check(b"error: the run was interrupted by SIGHUP\n" in err, f"SIGHUP: {err.decode()}")
        check(b"interrupted by SIGHUP" in out, f"SIGHUP: the running test is not reported: {out.decode()}")
        for kid in kids:
            check(wait_for(lambda: state(kid) in (None, "Z"), 5), f"the test process {kid} outlived the harness")


def main():
    program = sys.argv[1]
    ctrl_z(program)
    hangup(program)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
