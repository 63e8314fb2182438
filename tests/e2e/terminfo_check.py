#!/usr/bin/env python3
"""A terminfo entry whose colour sequences cannot be expanded: colour is
decoration, so the run goes on without it, with one warning line on
standard error, and its status depends on the tests alone.

usage: terminfo_check.py PROGRAM
PROGRAM's tests matching "pass::" must all pass. Each entry is compiled
with tic into a temporary TERMINFO directory (skipped, status 77, without
tic), then the program runs with --color always to a file and with
--color auto on a pseudo-terminal.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from pty_color import run_on_pty

# name -> (capabilities, the capability that cannot be expanded, why)
ENTRIES = {
    "zeva-bad-setaf": (r"colors#8, setaf=\E[3%d%dm, setab=\E[4%p1%dm, sgr0=\E[m,", "setaf", "stack is empty"),
    "zeva-bad-sgr0": (r"colors#8, setaf=\E[3%p1%dm, setab=\E[4%p1%dm, sgr0=\E[%dm,", "sgr0", "stack is empty"),
}
ARGS = ["--test-threads", "1", "pass::"]


def compile_entries(directory):
    source = os.path.join(directory, "entries.src")
    with open(source, "w") as f:
        for name, (caps, _, _) in ENTRIES.items():
            f.write(f"{name}|colour entry zevatest cannot expand,\n\t{caps}\n")
    subprocess.run(["tic", "-x", "-o", directory, source], check=True, capture_output=True)


def env(terminfo, term):
    e = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": term, "TERMINFO": terminfo}
    for k, v in os.environ.items():  # sanitizer settings
        if k.endswith("SAN_OPTIONS"):
            e[k] = v
    return e


def run_to_file(program, args, e):
    p = subprocess.run([program, *args], capture_output=True, env=e)
    return p.stdout, p.stderr, p.returncode


def main():
    program = sys.argv[1]
    if shutil.which("tic") is None:
        print("tic is not installed (ncurses-bin): skipped")
        return 77
    problems = []
    with tempfile.TemporaryDirectory() as terminfo:
        compile_entries(terminfo)
        for term, (_, cap, why) in ENTRIES.items():
            warning = (f"warning: the terminal's `{cap}` sequence cannot be expanded ({why}); "
                       "colour is off for the rest of the run\n").encode()
            e = env(terminfo, term)
            out, err, code = run_to_file(program, ["--color", "always", *ARGS], e)
            # On the terminal, standard output and error are one stream.
            both, pty_code = run_on_pty(program, ["--color", "auto", *ARGS], e)
            for where, text, warnings, status in ((f"TERM={term}, --color always to a file", out, err, code),
                                                  (f"TERM={term}, --color auto on a terminal", both, both, pty_code)):
                if status != 0:
                    problems.append(f"{where}: exit status {status}, expected 0; output: {text[:500]!r}")
                if warnings.count(b"warning:") != 1 or warning not in warnings:
                    problems.append(f"{where}: expected one warning line {warning!r} in {warnings[:500]!r}")
                if b"\x1b" in text:
                    problems.append(f"{where}: escape bytes in the output: {text[:500]!r}")
                if b" ... ok\n" not in text or b"test result: ok." not in text:
                    problems.append(f"{where}: no plain result lines: {text[:500]!r}")
            if err != warning:
                problems.append(f"TERM={term}, --color always to a file: standard error is {err!r}, "
                                "expected the one warning line alone")
    for p in problems:
        print("FAIL: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
