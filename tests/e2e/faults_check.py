#!/usr/bin/env python3
"""State a test leaves behind must not change what the harness reports: runs
one group of the `faults` fixture, with the monitor on and off, and checks
the report.

- null_what: an exception whose what() is null fails its test (its report
  names only the exception's type), and the run goes on;
- badbit: after a test sets the badbit of std::cerr and std::cout, the panic
  reports of later tests still reach their output (captured, and with
  --nocapture on standard error);
- locale: after a test sets a C locale with a decimal comma, every number the
  harness writes keeps its decimal point (durations, --report-time, benchmark
  lines, JSON and JUnit times). The locale is built from
  tests/data/locale with localedef; without localedef the check is skipped
  (status 77; failed under CI=true) and says so;
- sigpipe: test bodies, benchmarks and the processes they start see SIGPIPE
  at its default action (`seq 1000000 | head -n 1` prints no error).

usage: faults_check.py FAULTS_PROGRAM KIND
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# PATH, ZEVAC_BOOTSTRAP (for -Z unstable-options) and the sanitizer options.
from cannot_run import cannot_run
from crash_check import base_env

HERE = os.path.dirname(os.path.abspath(__file__))
LOCALE_DATA = os.path.join(HERE, "..", "data", "locale")
LOCALE_NAME = "zevatest_comma"


class Checker:
    def __init__(self, program):
        self.program = program
        self.problems = []

    def run(self, args, env_extra=None, monitor=True):
        env = base_env()
        env.update(env_extra or {})
        if not monitor:
            env["ZEVA_TEST_MONITOR"] = "0"
        label = " ".join(args) + ("" if monitor else " (monitor off)")
        try:
            p = subprocess.run([self.program] + args, env=env, capture_output=True, timeout=60)
        except subprocess.TimeoutExpired as e:
            return "timed out", (e.stdout or b"").decode("utf-8", "replace"), (e.stderr or b"").decode(
                "utf-8", "replace"), label
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace"), label

    def expect(self, cond, label, what, out="", err=""):
        if not cond:
            self.problems.append(f"{label}: {what}\n--- stdout:\n{out}--- stderr:\n{err}")


def check_null_what(c):
    for monitor in (True, False):
        status, out, err, label = c.run(["null_what", "--test-threads", "1"], monitor=monitor)
        c.expect(status == 101, label, f"status {status}, expected 101", out, err)
        c.expect("test null_what::throws ... FAILED\n" in out, label, "null_what::throws not reported failed", out, err)
        c.expect("test null_what::passes ... ok\n" in out, label, "null_what::passes not reported", out, err)
        c.expect(re.search(r"---- null_what::throws stdout ----\nthread 'null_what::throws' panicked at "
                           r"[^\n]*faults\.cpp:\d+:\d+:\nunexpected exception \(anonymous namespace\)::NullWhat\n\n",
                           out) is not None,
                 label, "no panic report naming the exception's type alone", out, err)
        c.expect(re.search(r"---- null_what::not_expected stdout ----\n[^\n]*\n[^\n]*`throw NullWhat\(\)` threw "
                           r"\(anonymous namespace\)::NullWhat\n  what: \"\"\n", out) is not None,
                 label, "ZEVA_ASSERT_NO_THROW does not show an empty what()", out, err)
        c.expect("test result: FAILED. 1 passed; 2 failed;" in out, label, "wrong summary", out, err)
        c.expect("SIG" not in out + err, label, "the harness crashed", out, err)


def check_badbit(c):
    reports = [r"thread 'badbit::b_panics' panicked at [^\n]*faults\.cpp:\d+:\d+:\nassertion `left == right` failed",
               r"thread 'badbit::c_throws' panicked at [^\n]*faults\.cpp:\d+:\d+:\n"
               r"unexpected exception std::runtime_error: thrown after the streams broke\n"]
    for monitor in (True, False):
        status, out, err, label = c.run(["badbit", "--test-threads", "1"], monitor=monitor)
        c.expect(status == 101, label, f"status {status}, expected 101", out, err)
        c.expect("test result: FAILED. 1 passed; 2 failed;" in out, label, "wrong summary", out, err)
        for r in reports:
            c.expect(re.search(r, out) is not None, label, "missing from the captured output: " + r, out, err)
        status, out, err, label = c.run(["badbit", "--test-threads", "1", "--nocapture"], monitor=monitor)
        c.expect(status == 101, label, f"status {status}, expected 101", out, err)
        for r in reports:
            c.expect(re.search(r, err) is not None, label, "missing from standard error: " + r, out, err)


def build_locale(tmp):
    localedef = shutil.which("localedef")
    if localedef is None:
        return None
    out = os.path.join(tmp, LOCALE_NAME)
    # Exit status 1 only reports the categories the source leaves out.
    subprocess.run([localedef, "-c", "-i", os.path.join(LOCALE_DATA, "decimal_comma"),
                    "-f", os.path.join(LOCALE_DATA, "ascii_digits"), out],
                   capture_output=True, timeout=120)
    return tmp if os.path.exists(os.path.join(out, "LC_NUMERIC")) else None


def check_locale(c):
    with tempfile.TemporaryDirectory() as tmp:
        locpath = build_locale(tmp)
        if locpath is None:
            return cannot_run("faults_check locale", "localedef could not build a locale with a decimal comma")
        env = {"LOCPATH": locpath, "FAULTS_LOCALE": LOCALE_NAME}
        runs = [
            (["locale", "--test-threads", "1", "-Z", "unstable-options", "--report-time"],
             [r"^test locale::b_slow \.\.\. ok <\d+\.\d{3}s>$", r"finished in \d+\.\d\ds$"]),
            (["locale", "--test-threads", "1", "--bench"],
             [r"^test locale::bench +\.\.\. bench: +[\d,]*\d\.\d\d ns/iter \(\+/- [\d,]*\d\.\d\d\)$"]),
            (["locale", "--test-threads", "1", "-Z", "unstable-options", "--format", "json", "--report-time"],
             [r'"name": "locale::b_slow", "event": "ok", "exec_time": \d+\.\d+']),
            (["locale", "--test-threads", "1", "-Z", "unstable-options", "--format", "junit", "--report-time"],
             [r'<testcase classname="locale" name="b_slow" time="\d+\.\d+"']),
        ]
        for monitor in (True, False):
            for args, patterns in runs:
                status, out, err, label = c.run(args, env, monitor=monitor)
                c.expect(status == 0, label, f"status {status}, expected 0", out, err)
                for p in patterns:
                    c.expect(re.search(p, out, re.M) is not None, label, "no match for " + p, out, err)
                c.expect(re.search(r"\d,\d\ds|\d,\d+ ns/iter", out) is None, label, "a number with a decimal comma",
                         out, err)
    return 0


def check_sigpipe(c):
    for monitor in (True, False):
        for threads in ("1", "4"):
            status, out, err, label = c.run(["sigpipe", "--test-threads", threads], monitor=monitor)
            c.expect(status == 0, label, f"status {status}, expected 0", out, err)
            c.expect("test sigpipe::in_a_test ... ok\n" in out, label, "sigpipe::in_a_test did not pass", out, err)
        status, out, err, label = c.run(["sigpipe", "--bench"], monitor=monitor)
        c.expect(status == 0, label, f"status {status}, expected 0", out, err)
        c.expect(re.search(r"^test sigpipe::in_a_bench +\.\.\. bench:", out, re.M) is not None, label,
                 "sigpipe::in_a_bench did not pass", out, err)


def main():
    program, kind = sys.argv[1], sys.argv[2]
    c = Checker(program)
    checks = {"null_what": check_null_what, "badbit": check_badbit, "locale": check_locale, "sigpipe": check_sigpipe}
    status = checks[kind](c) or 0
    if c.problems:
        print("\n\n".join(c.problems), file=sys.stderr)
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main())
