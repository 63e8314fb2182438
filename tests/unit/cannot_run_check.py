#!/usr/bin/env python3
"""Runs the probe program (tests/unit/cannot_run_probe.cpp, one test that
calls CANNOT_RUN_HERE) three ways and checks what each ends in: under
CI=true the test fails with the reason and the program exits non-zero;
with CI unset, or set to anything but `true`, the test is skipped and the
program passes.

Usage: cannot_run_check.py PROBE"""
import os
import subprocess
import sys

REASON = "planted: this test never runs"


def run(probe, ci):
    env = {k: v for k, v in os.environ.items() if k != "CI" and not k.startswith("GTEST_")}
    if ci is not None:
        env["CI"] = ci
    done = subprocess.run([probe], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def main():
    probe = sys.argv[1]
    problems = []
    status, out = run(probe, "true")
    if status == 0 or f"cannot run under CI=true: {REASON}" not in out or "[  FAILED  ] CannotRunProbe.Planted" not in out:
        problems.append(f"CI=true: expected a failure naming the reason, got status {status}:\n{out}")
    for ci in (None, "false"):
        status, out = run(probe, ci)
        if status != 0 or "[  SKIPPED ] CannotRunProbe.Planted" not in out or REASON not in out:
            problems.append(f"CI={ci}: expected a skip naming the reason, got status {status}:\n{out}")
    for p in problems:
        print(f"cannot_run_check: {p}", file=sys.stderr)
    print(f"cannot_run_check: {3 - len(problems)} of 3 runs ended as expected")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
