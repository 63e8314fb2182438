#!/usr/bin/env python3
"""Ctrl-Z under the monitor: SIGTSTP to the harness stops the test process
with it, SIGCONT resumes both, and the time spent stopped does not count
against the test's hard limit (ZEVA_TEST_TIMEOUT=2, stopped for 2.5 s, the
test sleeping 0.6 s passes). SIGHUP to the harness ends the run as SIGTERM
does: the test process is ended and the harness dies by SIGHUP. SIGKILL of
the harness ends the processes a test forked. On a terminal, a test that
reads it fails at once (no time limit set) with its output and the cause,
and the test beside it passes.

usage: jobctl_check.py VERDICT_PROGRAM"""
import os
import pty
import select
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
    return subprocess.Popen([program, "jobctl::a_", "--test-threads", "1"], env=env, stdout=subprocess.PIPE,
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


def killed(program):
    with tempfile.TemporaryDirectory() as marks:
        env = base_env()
        env["VERDICT_DIR"] = marks
        p = subprocess.Popen([program, "jobctl::orphan_forks", "--exact"], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        pid_file = os.path.join(marks, "orphan_pid")
        check(wait_for(lambda: os.path.exists(pid_file), 30), "the test never forked")
        with open(pid_file) as f:
            orphan = int(f.read())
        test_processes = children(p.pid)
        p.kill()
        p.wait()
        for pid in [orphan, *test_processes]:
            check(wait_for(lambda: state(pid) in (None, "Z"), 5), f"process {pid} outlived the SIGKILLed harness")


def on_terminal(program, threads):
    with tempfile.TemporaryDirectory() as marks:
        env = base_env()
        env["VERDICT_DIR"] = marks
        pid, fd = pty.fork()
        if pid == 0:
            os.execve(program, [program, "jobctl::terminal_", "--test-threads", threads], env)
        out = bytearray()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if not select.select([fd], [], [], deadline - time.monotonic())[0]:
                break
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # EIO: the terminal closed
                break
            if not chunk:
                break
            out += chunk
        if time.monotonic() >= deadline:
            os.kill(pid, signal.SIGKILL)
        _, status = os.waitpid(pid, 0)
        os.close(fd)
        text = bytes(out).replace(b"\r\n", b"\n").decode(errors="replace")
        what = f"terminal, {threads} threads"
        check(os.waitstatus_to_exitcode(status) == 101, f"{what}: status {status}\n{text}")
        check("test jobctl::terminal_reads ... FAILED" in text, f"{what}: the reader did not fail:\n{text}")
        check("test jobctl::terminal_beside ... ok" in text, f"{what}: the test beside failed:\n{text}")
        check("stopped by SIGTTIN (signal 21) and never continued (a test used the terminal" in text,
              f"{what}: no cause:\n{text}")
        # ThreadSanitizer hands a signal to a thread only at its next
        # intercepted call: the stopped reader may never answer.
        if "TSAN_OPTIONS" not in os.environ:
            check("output of jobctl::terminal_reads" in text, f"{what}: the reader's output is lost:\n{text}")


def main():
    program = sys.argv[1]
    ctrl_z(program)
    hangup(program)
    killed(program)
    for threads in ("1", "2"):
        on_terminal(program, threads)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
