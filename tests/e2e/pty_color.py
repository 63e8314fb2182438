#!/usr/bin/env python3
"""Colour on a real terminal: runs a fixture program on a pseudo-terminal and
redirected to a file, and checks where the result words carry the terminal's
colour sequences.

usage: pty_color.py PROGRAM
The program must have at least one passing and one failing test.
"""
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time

TERM = "xterm-256color"


def tput(*args):
    return subprocess.run(["tput", "-T", TERM, *args], check=True, capture_output=True).stdout


def env():
    e = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": TERM}
    if "TERMINFO_DIRS" in os.environ:
        e["TERMINFO_DIRS"] = os.environ["TERMINFO_DIRS"]
    return e


def run_on_pty(program, args, environment=None, timeout=None):
    """Runs the program with a pseudo-terminal as its standard output and
    error; returns (what it wrote, exit status). After `timeout` seconds
    without an end the program is killed and the status is None."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(program, [program, *args], environment or env())
    deadline = None if timeout is None else time.monotonic() + timeout
    out = bytearray()
    while True:
        if deadline is not None and not select.select([fd], [], [], max(0.0, deadline - time.monotonic()))[0]:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            os.close(fd)
            return bytes(out), None
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # EIO once the child has closed the terminal
            break
        if not chunk:
            break
        out += chunk
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    # The terminal turns "\n" into "\r\n".
    return bytes(out).replace(b"\r\n", b"\n"), os.waitstatus_to_exitcode(status)


def run_to_file(program, args):
    with tempfile.TemporaryFile() as f:
        code = subprocess.run([program, *args], stdout=f, stderr=subprocess.DEVNULL, env=env()).returncode
        f.seek(0)
        return f.read(), code


def main():
    program = sys.argv[1]
    green, red, reset = tput("setaf", "2"), tput("setaf", "1"), tput("sgr0")
    ok_colored = b" ... " + green + b"ok" + reset + b"\n"
    failed_colored = b" ... " + red + b"FAILED" + reset + b"\n"
    problems = []

    out, code = run_on_pty(program, ["--color", "auto", "--test-threads", "1"])
    if code != 101:
        problems.append(f"pty run: exit status {code}, expected 101")
    if ok_colored not in out or failed_colored not in out:
        problems.append("pty run with --color auto: result words are not coloured:\n" + repr(out[:2000]))

    out, _ = run_to_file(program, ["--color", "auto", "--test-threads", "1"])
    if b"\x1b" in out:
        problems.append("file run with --color auto: escape bytes in the output:\n" + repr(out[:2000]))
    if b" ... ok\n" not in out:
        problems.append("file run with --color auto: no plain 'ok' line")

    out, _ = run_to_file(program, ["--color", "always", "--test-threads", "1"])
    if ok_colored not in out or failed_colored not in out:
        problems.append("file run with --color always: result words are not coloured:\n" + repr(out[:2000]))

    out, _ = run_on_pty(program, ["--color", "auto", "--no-capture", "--test-threads", "1"])
    if green in out:
        problems.append("pty run with --no-capture: colour used although capture is off")

    for p in problems:
        print(p)
    checks = 4
    failed = min(len(problems), checks)
    print(f"{checks - failed} passed, {failed} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
