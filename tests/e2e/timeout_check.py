#!/usr/bin/env python3
"""Hard time limits: runs the `hang` fixture, whose tests spin, block on a
read of standard input, deadlock, and wait for a forked child that sleeps,
beside tests that pass, in every format (pretty, terse, JSON, JUnit).

- kind `env`: the limit from ZEVA_TEST_TIMEOUT=1 (tests hang::);
- kind `option`: each test's own zevatest::timeout (tests own::);
each hung test must be reported failed once, `timed out after N s`, with
the output it had written and a backtrace, every other test must pass once
(late::slow is running beside a hung test when it is stopped, so it runs
again), the status must be 101, the run must end in a few seconds, and no
process of the run may be left (the process table is searched for a marker
in the environment).
- kind `wins`: a test's own limit wins over the variable, longer or none.
- kind `signal`: SIGTERM while a test hangs keeps its output and its time in
the report, and ends what the test started.
- kind `nomonitor`: without the monitor a test past its limit ends the run
with a line naming it and status 101.
- kind `malformed`: a malformed ZEVA_TEST_TIMEOUT is a start-up error naming it.

usage: timeout_check.py HANG_PROGRAM KIND
"""
import json
import os
import signal
import subprocess
import sys
import time
import uuid

# ThreadSanitizer hands a signal to a thread only at the thread's next call it
# intercepts: a thread that spins, or waits in a call it does not intercept,
# never answers the request for its output and backtrace within the wait.
# Under it, a stopped test's output and backtrace are not required.
DUMP_MAY_BE_LOST = "TSAN_OPTIONS" in os.environ

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crash_check import FORMATS, base_env, in_parallel, one_result, parse_output  # noqa: E402

HUNG_OUTPUT = {
    "deadlock": "about to deadlock",
    "fork_sleeper": "forked ",
    "read_stdin": "reading standard input",
    "spin": "spinning",
}
PASSING = {
    "fine::a": "output of fine::a",
    "fine::b": "output of fine::b",
    "fine::z": "output of fine::z",
    "late::slow": "output of late::slow",
}
BACKTRACE = "backtrace of the test's thread when it was stopped:"
# Four hung tests of at most 1 s each, some run again, on a loaded machine.
WITHIN_SECONDS = 20


def marked_processes(mark):
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if mark.encode() in f.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def left_over(mark):
    """The processes of the run still there after a moment (zombies count:
    nobody reaped them)."""
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        found = marked_processes(mark)
        if not found:
            return []
        time.sleep(0.05)
    return found


def run(program, args, extra_env):
    mark = "ZEVA_E2E_RUN_MARK=" + uuid.uuid4().hex
    env = base_env()
    env.update(extra_env)
    env[mark.split("=")[0]] = mark.split("=")[1]
    start = time.monotonic()
    # Standard input is a pipe nothing is written to: a read of it blocks.
    p = subprocess.Popen([program, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=env)
    out, err = p.communicate(timeout=120)
    took = time.monotonic() - start
    return p.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace"), took, mark


def check_hangs(program, kind, fmt):
    prefix, extra_env, limits = {
        "env": ("hang::", {"ZEVA_TEST_TIMEOUT": "1"}, {}),
        "option": ("own::", {}, {"spin": "0.5"}),
    }[kind]
    args = [prefix, "fine::", "late::", "--test-threads", "2", "--show-output", *FORMATS[fmt]]
    status, out, err, took, mark = run(program, args, extra_env)
    where = f"{kind} / {fmt}"
    problems = []
    if status != 101:
        problems.append(f"status {status}, expected 101")
    if took > WITHIN_SECONDS:
        problems.append(f"the run took {took:.1f} s")
    outcome = parse_output(fmt, out, problems)
    expected = {name: (True, text, None) for name, text in PASSING.items()}
    for test, text in HUNG_OUTPUT.items():
        expected[prefix + test] = (False, text, f"timed out after {limits.get(test, '1')} s")
    for name, (passed, text, message) in expected.items():
        got = one_result(outcome, name, passed, problems)
        if got is None:
            continue
        _, g_out, g_msg = got
        if text not in g_out and (passed or not DUMP_MAY_BE_LOST):
            problems.append(f"{name}: its output {text!r} is missing: {g_out!r}")
        if not passed:
            if g_msg != message:
                problems.append(f"{name}: message {g_msg!r}, expected {message!r}")
            if BACKTRACE not in g_out and not DUMP_MAY_BE_LOST:
                problems.append(f"{name}: no backtrace in {g_out!r}")
    extra = set(outcome.results) - set(expected)
    if extra:
        problems.append(f"unexpected tests reported: {sorted(extra)}")
    if (outcome.passed, outcome.failed) != (4, 4):
        problems.append(f"summary: {outcome.passed} passed, {outcome.failed} failed; expected 4 and 4")
    survivors = left_over(mark)
    if survivors:
        problems.append(f"processes of the run survive it: {survivors}")
    return [f"{where}: {p}" for p in problems] + ([f"{where}: output was:\n{out}\nstderr:\n{err}"]
                                                   if problems else [])


def check_wins(program):
    problems = []
    status, out, err, took, _ = run(program, ["wins::", "--test-threads", "2"], {"ZEVA_TEST_TIMEOUT": "1"})
    if status != 0:
        problems.append(f"wins: status {status}, expected 0")
    for name in ("wins::longer", "wins::none"):
        if f"test {name} ... ok" not in out:
            problems.append(f"wins: {name} did not pass")
    return problems + ([f"wins: output was:\n{out}\nstderr:\n{err}"] if problems else [])


def check_signal(program):
    """SIGTERM while hang::fork_sleeper waits for its child and fine::slow
    sleeps: the hung test is reported with its output and the time it ran,
    the child it forked is gone."""
    problems = []
    mark = "ZEVA_E2E_RUN_MARK=" + uuid.uuid4().hex
    env = base_env()
    env[mark.split("=")[0]] = mark.split("=")[1]
    args = ["hang::fork_sleeper", "--test-threads", "2", "-Z", "unstable-options", "--format", "json",
            "--report-time"]
    p = subprocess.Popen([program, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=env)
    started = time.monotonic()
    # Give the test time to start and fork.
    while time.monotonic() - started < 30 and len(marked_processes(mark)) < 3:
        time.sleep(0.05)
    time.sleep(0.5)
    p.send_signal(signal.SIGTERM)
    out, err = p.communicate(timeout=60)
    if p.returncode != -signal.SIGTERM:
        problems.append(f"signal: status {p.returncode}, expected death by SIGTERM")
    events = [json.loads(line) for line in out.decode().splitlines() if line.startswith("{")]
    failed = [e for e in events if e.get("type") == "test" and e.get("event") == "failed"]
    if len(failed) != 1 or failed[0].get("name") != "hang::fork_sleeper":
        problems.append(f"signal: failed events {failed}")
    else:
        ev = failed[0]
        if "forked " not in ev.get("stdout", "") and not DUMP_MAY_BE_LOST:
            problems.append(f"signal: the output so far is missing: {ev}")
        if not ev.get("exec_time", 0) >= 0.4:
            problems.append(f"signal: the time it ran is missing: {ev}")
        if ev.get("message") != "interrupted by SIGTERM":
            problems.append(f"signal: message {ev.get('message')!r}")
    survivors = left_over(mark)
    if survivors:
        problems.append(f"signal: processes of the run survive it: {survivors}")
    return problems + ([f"signal: output was:\n{out.decode()}\nstderr:\n{err.decode()}"] if problems else [])


def check_no_monitor(program):
    problems = []
    status, out, err, took, _ = run(program, ["fine::", "hang::spin"],
                                    {"ZEVA_TEST_TIMEOUT": "1", "ZEVA_TEST_MONITOR": "0"})
    if status != 101:
        problems.append(f"nomonitor: status {status}, expected 101")
    line = "error: test hang::spin timed out after 1 s"
    if line not in err:
        problems.append(f"nomonitor: stderr lacks {line!r}")
    if took > WITHIN_SECONDS:
        problems.append(f"nomonitor: the run took {took:.1f} s")
    return problems + ([f"nomonitor: output was:\n{out}\nstderr:\n{err}"] if problems else [])


def check_malformed(program):
    problems = []
    for value in ("abc", "-1", "1s"):
        status, out, err, _, _ = run(program, ["fine::"], {"ZEVA_TEST_TIMEOUT": value})
        if status != 101 or "ZEVA_TEST_TIMEOUT" not in err or "test fine::a" in out:
            problems.append(f"malformed {value!r}: status {status}, stdout {out!r}, stderr {err!r}")
    return problems


def main():
    program, kind = sys.argv[1], sys.argv[2]
    if kind in ("env", "option"):
        problems = [p for found in in_parallel(lambda fmt: check_hangs(program, kind, fmt), FORMATS) for p in found]
    else:
        problems = {"wins": check_wins, "signal": check_signal, "nomonitor": check_no_monitor,
                    "malformed": check_malformed}[kind](program)
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print(f"timeout {kind}: ok")


if __name__ == "__main__":
    main()
