#!/usr/bin/env python3
"""Terminfo entries that must not stop a run.

A FIFO where the entry should be: it is passed over like a missing entry,
without blocking, in every mode that looks for an entry (runs with each
--color setting, --list, JSON), to a file and on a pseudo-terminal.

An entry whose colour sequences cannot be expanded: colour is decoration,
so the run goes on without it, with one warning line on standard error, and
its status depends on the tests alone. Each such entry is compiled with tic
into a temporary TERMINFO directory (without tic: skipped, failed under
CI=true), then the program runs with --color always to a file and with
--color auto on a pseudo-terminal.

usage: terminfo_check.py PROGRAM
PROGRAM's tests matching "pass::" must all pass.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

from cannot_run import cannot_run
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


FIFO_TERM = "zeva-fifo"
# Every mode that may look for an entry; the JSON ones need the unstable flag.
FIFO_RUNS = [
    [],
    ["--color", "never"],
    ["--color", "always"],
    ["--color", "auto"],
    ["--list"],
    ["--list", "--color", "never"],
    ["-Z", "unstable-options", "--format", "json"],
    ["-Z", "unstable-options", "--format", "json", "--list"],
]


def check_fifo_entry(program, problems):
    with tempfile.TemporaryDirectory() as terminfo:
        os.mkdir(os.path.join(terminfo, FIFO_TERM[0]))
        fifo = os.path.join(terminfo, FIFO_TERM[0], FIFO_TERM)
        os.mkfifo(fifo)
        e = env(terminfo, FIFO_TERM)
        e["ZEVAC_BOOTSTRAP"] = "1"
        for args in FIFO_RUNS:
            where = f"FIFO entry, {' '.join(args) or 'no options'}"
            try:
                p = subprocess.run([program, *args, *ARGS], capture_output=True, env=e, timeout=10)
            except subprocess.TimeoutExpired:
                problems.append(f"{where}: blocked (killed after 10 s)")
                continue
            if p.returncode != 0:
                problems.append(f"{where}: exit status {p.returncode}; standard error {p.stderr[:500]!r}")
            if p.stderr:
                problems.append(f"{where}: standard error {p.stderr[:500]!r}, expected none")
            if b"\x1b" in p.stdout:  # no entry, so no sequences to colour with
                problems.append(f"{where}: escape bytes in the output: {p.stdout[:500]!r}")
        for args in (["--color", "auto"], ["--list"]):
            where = f"FIFO entry, {' '.join(args)} on a terminal"
            both, status = run_on_pty(program, [*args, *ARGS], e, timeout=10)
            if status is None:
                problems.append(f"{where}: blocked (killed after 10 s)")
            elif status != 0:
                problems.append(f"{where}: exit status {status}; output {both[:500]!r}")
        if not stat.S_ISFIFO(os.stat(fifo).st_mode):
            problems.append("the FIFO entry was replaced")


def main():
    program = sys.argv[1]
    problems = []
    check_fifo_entry(program, problems)
    if shutil.which("tic") is None:
        for p in problems:
            print("FAIL: " + p)
        return 1 if problems else cannot_run("terminfo_check", "tic is not installed (ncurses-bin)")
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
