#!/usr/bin/env python3
"""Death tests in a program with threads: runs one group of the `death`
fixture with the monitor on and off (ZEVA_TEST_MONITOR=0), on one thread and
on four beside tests that keep the allocator busy, and checks each test's
verdict and report.

- pass: statements that die as expected (abort(), a signal, exit codes, a
  thread of the statement aborting, std::terminate, stderr matched, the body
  run again up to the statement, a fixture, template commas) pass, and what
  the statement printed to standard output is the test's output;
- fail: a statement that returns, throws, dies by another signal or code,
  exits with 0, prints something else (also a long output, cut), a bad
  pattern, a body that does not reach the statement again, a death test on
  a thread the test started; a failed check and a failed assertion in a
  section leave the death tests after them to run their own statements;
- hang: a statement that never ends fails its test at the test's hard limit,
  and its process does not outlive the run.

usage: death_check.py DEATH_PROGRAM KIND
"""
import os
import re
import subprocess
import sys
import tempfile
import time

from crash_check import base_env

PASS_TESTS = ["death::pass::" + n for n in ("abort", "signal", "exit_code", "underscore_exit", "any_by_exit",
                                             "any_by_signal", "other_thread", "terminate", "stdout_is_output")] + [
    "death::body_runs_again", "death::template_commas", "death::fixture"]
BUSY_TESTS = ["busy::1", "busy::2", "busy::3"]

LOC = r"thread '{name}' panicked at tests/e2e/fixtures/death\.cpp:\d+:\d+:\n"
CHECK_LOC = r"thread '{name}' check failed at tests/e2e/fixtures/death\.cpp:\d+:\d+:\n"
ANY = "killed by a signal, or exited with a code other than 0"

# Each failing test: patterns its report must hold, in order (the first
# one formatted with the test's name), and texts it must not hold.
FAILS = {
    "death::fail::returns": ([
        LOC + re.escape("assertion failed: `returns_normally()` did not die: it returned\n"
                        "  expected: killed by SIGABRT (signal 6)\n"
                        "    stderr: (empty)\n")], []),
    "death::fail::throws": ([
        LOC + re.escape("assertion failed: `throw std::runtime_error(\"thrown instead\")` did not die: it threw an "
                        "exception\n  expected: " + ANY + "\n    stderr:\n    thread '") + r"[^\n]*' panicked at [^\n]*\n"
        + re.escape("    unexpected exception std::runtime_error: thrown instead\n")], []),
    "death::fail::wrong_signal": ([
        LOC + re.escape("assertion failed: `std::raise(SIGTERM)` died the wrong way\n"
                        "  expected: killed by SIGABRT (signal 6)\n"
                        "    actual: killed by SIGTERM (signal 15)\n"
                        "    stderr: (empty)\n")], []),
    "death::fail::wrong_code": ([
        LOC + re.escape("assertion failed: `exit_with(2)` died the wrong way\n"
                        "  expected: exited with code 3\n"
                        "    actual: exited with code 2\n"
                        "    stderr:\n"
                        "    leaving with 2\n")], []),
    "death::fail::exit_zero_is_no_death": ([
        LOC + re.escape("assertion failed: `exit_with(0)` died the wrong way\n"
                        "  expected: " + ANY + "\n"
                        "    actual: exited with code 0\n")], []),
    "death::fail::stderr_mismatch": ([
        LOC + re.escape("assertion failed: `abort_with(\"index 12 out of range\")` died as expected (killed by SIGABRT "
                        "(signal 6)), but its standard error does not match\n"
                        "   pattern: \"index [0-9]+ too large\"\n"
                        "    stderr:\n"
                        "    index 12 out of range\n")], []),
    "death::fail::long_stderr": ([
        LOC + r"assertion failed: `[^\n]*` died as expected \(killed by SIGABRT \(signal 6\)\), but its standard error "
        r"does not match\n   pattern: \"line 2000\"\n    stderr:\n    line 0 of the statement's output\n",
        r"\n    \[\.\.\. \d+ bytes left out \.\.\.\]\n",
        r"\n    line 999 of the statement's output\n"], ["line 500 of"]),
    "death::fail::bad_pattern": ([
        LOC + re.escape("assertion failed: `std::abort()`: the pattern \"(unclosed\" is not a valid regular "
                        "expression: ") + r"[^\n]+\n"], []),
    "death::fail::not_reached": ([
        LOC + re.escape("assertion failed: `std::abort()` was not reached when the test's body ran again in the death "
                        "test's process (the body took another path there)\n")], []),
    "death::fail::on_a_thread_of_the_test": ([
        CHECK_LOC.replace("{name}", "[^']*") + re.escape(
            "check failed: `std::abort()`: ZEVA_CHECK_DEATH runs only on the thread of a test's body (not in a "
            "thread it started, nor in a benchmark)\n"),
        re.escape("1 check failed")], []),
    # The check fails; the assertions before and after it run their own
    # statements (exit codes 5 and 7) and pass.
    "death::several_in_one_body": ([
        CHECK_LOC + re.escape("check failed: `exit_with(6)` died the wrong way\n"
                              "  expected: exited with code 60\n"
                              "    actual: exited with code 6\n"
                              "    stderr:\n"
                              "    leaving with 6\n"),
        re.escape("1 check failed")], ["with 5", "with 7", "panicked"]),
    # The first section's assertion fails; the second section's statement
    # runs in a process that replays the first pass, and passes.
    "death::sections": ([
        LOC + re.escape("assertion failed: `exit_with(1)` died the wrong way\n"
                        "  expected: exited with code 2\n"
                        "    actual: exited with code 1\n")], ["with 8", "exit_with(8)", "with 9"]),
}


def run(program, args, monitor, cwd):
    env = base_env()
    if not monitor:
        env["ZEVA_TEST_MONITOR"] = "0"
    try:
        p = subprocess.run([program] + args, env=env, capture_output=True, timeout=120, cwd=cwd)
    except subprocess.TimeoutExpired as e:
        return "timed out", (e.stdout or b"").decode("utf-8", "replace"), (e.stderr or b"").decode("utf-8", "replace")
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def verdicts(out):
    return dict(re.findall(r"^test (\S+) \.\.\. (ok|FAILED)$", out, re.M))


def sections(out):
    """Each test's output section of the pretty format."""
    found = {}
    for m in re.finditer(r"^---- (\S+) stdout ----\n(.*?)(?=^---- |^failures:\n|^successes:\n)", out, re.M | re.S):
        found[m.group(1)] = m.group(2)
    return found


class Checker:
    def __init__(self, program):
        self.program = program
        self.problems = []

    def expect(self, cond, label, what, out, err):
        if not cond:
            self.problems.append(f"{label}: {what}\n--- stdout:\n{out}--- stderr:\n{err}")

    def runs(self, args):
        for monitor in (True, False):
            for threads in ("1", "4"):
                label = " ".join(args + ["--test-threads", threads]) + ("" if monitor else " (monitor off)")
                with tempfile.TemporaryDirectory() as cwd:
                    status, out, err = run(self.program, args + ["--test-threads", threads], monitor, cwd)
                yield label, status, out, err


def check_pass(c):
    for label, status, out, err in c.runs(PASS_TESTS + BUSY_TESTS + ["--exact", "--show-output"]):
        c.expect(status == 0, label, f"status {status}, expected 0", out, err)
        got = verdicts(out)
        for name in PASS_TESTS + BUSY_TESTS:
            c.expect(got.get(name) == "ok", label, f"{name}: {got.get(name)}, expected ok", out, err)
        shown = sections(out).get("death::pass::stdout_is_output", "")
        c.expect(shown.rstrip("\n") == "printed by the statement", label,
                 "the statement's standard output is not the test's output", out, err)
        c.expect(err == "", label, "unexpected standard error", out, err)


def check_fail(c):
    names = list(FAILS)
    for label, status, out, err in c.runs(names + ["--exact"]):
        c.expect(status == 101, label, f"status {status}, expected 101", out, err)
        got = verdicts(out)
        reports = sections(out)
        for name, (patterns, absent) in FAILS.items():
            c.expect(got.get(name) == "FAILED", label, f"{name}: {got.get(name)}, expected FAILED", out, err)
            text = reports.get(name, "")
            at = 0
            for i, pattern in enumerate(patterns):
                m = re.compile(pattern.replace("{name}", re.escape(name)) if i == 0 else pattern).search(text, at)
                c.expect(m is not None, label, f"{name}: no match for {pattern!r} in its report", text, err)
                at = m.end() if m else at
            for word in absent:
                c.expect(word not in text, label, f"{name}: {word!r} in its report", text, err)
        c.expect(f"test result: FAILED. 0 passed; {len(names)} failed;" in out, label, "wrong summary", out, err)
        c.expect("the test process" not in out + err and "error:" not in err, label,
                 "the test process died or the run reported an error", out, err)


def gone(pid, within):
    end = time.monotonic() + within
    while time.monotonic() < end:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        time.sleep(0.05)
    return False


def check_hang(c):
    for monitor in (True, False):
        label = "death_hang::stops" + ("" if monitor else " (monitor off)")
        with tempfile.TemporaryDirectory() as cwd:
            t0 = time.monotonic()
            status, out, err = run(c.program, ["death_hang::stops", "--exact"], monitor, cwd)
            took = time.monotonic() - t0
            c.expect(status == 101, label, f"status {status}, expected 101", out, err)
            c.expect(took < 30, label, f"took {took:.1f} s for a limit of 1 s", out, err)
            if monitor:
                c.expect(verdicts(out).get("death_hang::stops") == "FAILED", label, "not reported failed", out, err)
                c.expect("timed out after 1 s" in sections(out).get("death_hang::stops", ""), label,
                         "no time-out in its report", out, err)
            else:
                c.expect("error: test death_hang::stops timed out after 1 s" in err, label, "no time-out error",
                         out, err)
            try:
                with open(os.path.join(cwd, "hang.pid"), encoding="ascii") as f:
                    pid = int(f.read())
            except (OSError, ValueError) as e:
                c.expect(False, label, f"the statement's process wrote no pid: {e}", out, err)
                continue
            c.expect(gone(pid, 5), label, f"the statement's process {pid} outlived the run", out, err)


def main():
    program, kind = os.path.abspath(sys.argv[1]), sys.argv[2]
    c = Checker(program)
    {"pass": check_pass, "fail": check_fail, "hang": check_hang}[kind](c)
    for p in c.problems:
        print(p, file=sys.stderr)
    print(f"death_check {kind}: {len(c.problems)} problems")
    return 1 if c.problems else 0


if __name__ == "__main__":
    sys.exit(main())
