#!/usr/bin/env python3
"""The run's verdict holds whatever the tests do: runs one group of the
`verdict` fixture in every format (pretty, terse, JSON, JUnit), each time
with the JUnit report file on (ZEVA_TEST_JUNIT_FILE or XML_OUTPUT_FILE), and
checks that the status and every verdict agree (the summary line, the JSON
suite event, the JUnit counts, the report file's counts), that each test is
reported once with the expected result, that no test that must not run
twice did, and what standard error must and must not say.

usage: verdict_check.py VERDICT_PROGRAM GROUP
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# PATH, ZEVAC_BOOTSTRAP (for -Z unstable-options), the sanitizer options, and
# the report parsers.
from crash_check import FORMATS, base_env, in_parallel, one_result, parse_output

ENDED = "the test process ended: "


class Scenario:
    def __init__(self, args, status, tests, env=None, stderr_once=(), stderr_never=(), summary=True,
                 formats=tuple(FORMATS), absent=(), outputs=None):
        self.args = args          # after the group's filter
        self.status = status      # expected exit status
        self.tests = tests        # name -> (passed, text its failure message holds, or None)
        self.env = env or {}
        self.stderr_once = stderr_once    # texts standard error holds exactly once
        self.stderr_never = stderr_never  # texts it never holds
        self.summary = summary    # False: the run ends before any summary
        self.formats = formats
        self.absent = absent      # tests that must not be reported
        self.outputs = outputs or {}  # name -> text (or texts) its output holds, in the report file too


def failed(text):
    return (False, text)


OK = (True, None)
FAILED = (False, None)
LOST = "records were lost"

GROUPS = {
    # The descriptors of the monitor's own pipes are closed in the test
    # process: a stale write reaches none of them.
    "stale_fd": [
        Scenario(["--test-threads", t], 0, {"stale_fd::a_writes_fd4": OK, "stale_fd::b_passes": OK},
                 stderr_never=["error:", "interrupted"]) for t in ("1", "2")],
    # Garbage in the test process's own record stream: the test that wrote
    # it fails with the cause. (One thread: a result sent after the garbage
    # cannot be read, so a test completing beside it would run again.)
    "scribble": [
        Scenario(["--test-threads", "1"], 101, {
            "scribble::a_on_every_pipe": failed(ENDED + "a broken record stream ("),
            "scribble::b_passes": OK,
        }, stderr_never=["interrupted", "assertion failed"])],
    "flaky": [
        Scenario(["--test-threads", "1"], 101, {
            "flaky::a_dies_first_time": failed(ENDED + "SIGKILL (signal 9)"),
            "flaky::b_beside": OK,
            "flaky::c_after": OK,
        }),
        # Beside another test the death cannot be pinned on one: both pass
        # alone, and the run still fails, naming them.
        Scenario(["--test-threads", "2"], 101, {
            "flaky::a_dies_first_time": OK,
            "flaky::b_beside": OK,
            "flaky::c_after": OK,
        }, stderr_once=["error: the test process ended (SIGKILL (signal 9)) while flaky::a_dies_first_time, "
                        "flaky::b_beside were running; none of them ended it when run again alone\n"]),
    ],
    "leftover_exit": [
        Scenario(["--test-threads", t], 101, {
            "leftover_exit::a_leaves_a_thread": OK,
            "leftover_exit::b_runs_long": failed(ENDED + "_exit(0)"),
        }) for t in ("1", "2")],
    # exit() from a thread a finished test left behind names that test.
    "leftover_exit_call": [
        Scenario(["--test-threads", t], 101, {
            "leftover_exit_call::a_leaves_a_thread": OK,
            "leftover_exit_call::b_runs_long": OK,
        }, stderr_once=["error: a thread started by test leftover_exit_call::a_leaves_a_thread ended the test process "
                        "after the test had finished: exit(1)\n"]) for t in ("1", "2")],
    "leftover_crash": [
        Scenario(["--test-threads", t], 101, {
            "leftover_crash::a_leaves_a_thread": OK,
            "leftover_crash::b_runs_long": OK,
        }, stderr_once=["error: a thread started by test leftover_crash::a_leaves_a_thread ended the test process "
                        "after the test had finished: SIGABRT (signal 6)\n"]) for t in ("1", "2")],
    "bench_crash": [
        Scenario(["--bench"], 101, {"bench_crash::b_aborts": failed(ENDED + "SIGABRT (signal 6)")},
                 stderr_never=["error:"]),
        Scenario(["--bench", "--test"], 101, {
            "bench_crash::b_aborts": failed(ENDED + "SIGABRT (signal 6)"),
            "bench_crash::test_passes": OK,
        }, stderr_never=["error:"]),
    ],
    "nonidem": [
        Scenario(["--test-threads", t], 101, dict(
            {f"nonidem::t{i:02d}": OK for i in range(30) if i != 15},
            **{"nonidem::t15_crashes": failed(ENDED + "SIGABRT (signal 6)")})) for t in ("1", "2")],
    "fork_death": [
        Scenario(["--test-threads", t], 0, {"fork_death::child_aborts": OK, "fork_death::child_exits": OK},
                 stderr_never=["error:"]) for t in ("1", "2")],
    "fallback": [
        # A thread started before main: the monitor steps aside, says so
        # once, and exit() in a test still fails the run, naming the test.
        Scenario(["--test-threads", "1"], 101, {}, env={"VERDICT_STATIC_THREAD": "1"}, summary=False,
                 # Two threads, or more under a sanitizer that runs one of its own.
                 stderr_once=[re.compile(r"warning: running the tests without the monitor \(\d+ threads were "
                                         r"running when the tests started\)"),
                              "error: test fallback::b_exits called exit(0) while the tests ran in one process"]),
        # Turned off on purpose: no warning.
        Scenario(["--test-threads", "1"], 101, {}, env={"VERDICT_STATIC_THREAD": "1", "ZEVA_TEST_MONITOR": "0"},
                 summary=False, stderr_never=["warning:"],
                 stderr_once=["error: test fallback::b_exits called exit(0) while the tests ran in one process"]),
    ],
    # The tests' output goes to standard output among the report's lines:
    # the line formats only (the report file has the rest).
    "nocapture": [
        Scenario(["--test-threads", t, "--nocapture"], 101, {
            "nocapture::a_passes": OK,
            "nocapture::b_aborts": failed(ENDED + "SIGABRT (signal 6)"),
            "nocapture::c_passes": OK,
        }, formats=("pretty", "terse")) for t in ("1", "2")],
    # A fatal error of the harness in the test process: reported once, as
    # what it is, and no test is blamed for it.
    # Every record after a test points the pipes at /dev/null is lost: the
    # ledger's verdicts stand, each test is reported once, the run fails.
    "devnull": [
        Scenario(["--test-threads", t], 101, {
            "devnull::a_points_pipes_at_devnull": OK,
            "devnull::b_passes": OK,
            "devnull::c_fails": FAILED,
        }, stderr_once=[LOST]) for t in ("1", "2")],
    # A frame header claiming almost 1 GiB: no record behind it decodes; the
    # ledger's verdicts stand, and the run ends and fails.
    "bigframe": [
        Scenario(["--test-threads", t], 101, {
            "bigframe::a_writes_a_header": OK,
            "bigframe::b_passes": OK,
            "bigframe::c_passes": OK,
        }, stderr_once=[LOST]) for t in ("1", "2")],
    # A forged end of the run, then _exit(0): the forger is blamed (run
    # again alone when it was not alone), the tests beside it run at most
    # twice.
    "forged_done": [
        Scenario(["--test-threads", t], 101, {
            "forged_done::a_forges_the_end": failed(ENDED + "a broken record stream ("),
            "forged_done::b_passes": OK,
            "forged_done::c_passes": OK,
        }) for t in ("1", "2")],
    # --fail-fast: the first failure ends the run; the test still running
    # is not reported, and is no failure.
    "fail_fast": [
        Scenario(["--test-threads", "2", *unstable, "--fail-fast"], 101, {"fail_fast::a_fails": FAILED},
                 absent=["fail_fast::b_runs_on"], stderr_never=["error:"], formats=formats)
        # The JSON and JUnit formats pass -Z unstable-options already.
        for unstable, formats in ((["-Z", "unstable-options"], ("pretty", "terse")), ([], ("json", "junit")))],
    # SIGTERM to the harness: whatever ran, the run is not green.
    "sigterm": [
        Scenario(["--test-threads", t], -15, {}, stderr_once=["error: the run was interrupted by SIGTERM\n"])
        for t in ("1", "2")],
    # Crashes in bulk: each crashing test fails with its signal (run again
    # alone when another crashed beside it), the tests beside them pass.
    "bulk": [
        Scenario(["--test-threads", t], 101, dict(
            {f"bulk::crash{i}": failed(ENDED + "SIGABRT (signal 6)") for i in range(8)},
            **{f"bulk::pass{i}": OK for i in range(8)}), stderr_never=["error:"]) for t in ("1", "2")],
    # A thread left behind holds standard output's lock for good: the test
    # process still ends once every result is in.
    # (ThreadSanitizer's own end of the process waits on the lock too: the
    # monitor then ends it after its grace, and the run fails saying so.)
    "stdio_lock": [
        Scenario(["--test-threads", t], 0, {"stdio_lock::a_leaves_stdout_locked": OK, "stdio_lock::b_passes": OK},
                 stderr_never=["error:"]) if "TSAN_OPTIONS" not in os.environ else
        Scenario(["--test-threads", t], 101, {"stdio_lock::a_leaves_stdout_locked": OK, "stdio_lock::b_passes": OK},
                 stderr_once=["error: the test process did not end within 10 s of its last test"])
        for t in ("1", "2")],
    # A crash inside a section names the section path, as a failure would.
    "section_crash": [
        Scenario(["--test-threads", t], 101, {
            "section_crash::a_aborts_in_a_section": failed(ENDED + "SIGABRT (signal 6)"),
            "section_crash::b_passes": OK,
        }, outputs={"section_crash::a_aborts_in_a_section": (
            "output before the crash\nin section: \"parse\" / \"bad input\"\n",
            # The crashing thread's backtrace, resolved to the test's line.
            "\nbacktrace of the thread that crashed:\n", " at ", "fixtures/verdict.cpp:")})
        for t in ("1", "2")],
    # A hung test whose thread blocks every signal is stopped at its limit
    # with the output it had; the test beside it passes.
    "blocked_hang": [
        Scenario(["--test-threads", t], 101, {
            "blocked_hang::a_blocks_signals": failed("timed out after 1 s"),
            "blocked_hang::b_beside": OK,
        }, env={"ZEVA_TEST_TIMEOUT": "1"},
           outputs={"blocked_hang::a_blocks_signals": ("output of blocked_hang::a_blocks_signals\n",
                                                        "no backtrace: the test's thread did not take the request")})
        for t in ("1", "2")],
    # A hung benchmark is stopped at its limit with its output and a
    # backtrace of its thread.
    "bench_hang": [
        Scenario(["--bench"], 101, {"bench_hang::spins": failed("timed out after 1 s")},
                 env={"ZEVA_TEST_TIMEOUT": "1"},
                 outputs={"bench_hang::spins": ("backtrace of the test's thread when it was stopped:",
                                                 "fixtures/verdict.cpp:")})],
    # A test that stops its process (SIGSTOP, or SIGTTIN reading the
    # terminal) is charged with it when its limit comes, not its neighbour,
    # with the output it had written.
    "stopped": [
        Scenario(["--test-threads", t], 101, {
            "stopped::a_raises_sigstop": failed(ENDED + "stopped by SIGSTOP (signal 19) and never continued"),
            "stopped::b_beside": OK,
        }, env={"ZEVA_TEST_TIMEOUT": "1"}, stderr_never=["timed out"],
           # read from the stopped process's memory: it cannot answer
           outputs={"stopped::a_raises_sigstop": ("output of stopped::a_raises_sigstop\n",
                                                  "no backtrace: the test process was stopped by a signal")})
        for t in ("1", "2")],
    # A failing test's output past the size at which the test process
    # passes it on as it comes arrives whole and in order, on the console
    # and in the report file (the JSON form of 66 MiB is slow under the
    # sanitizers).
    "spill": [
        Scenario(["--test-threads", "2"], 101, {
            "spill::a_fails_after_33_mib": FAILED,
            "spill::b_passes_after_33_mib": OK,
        }, outputs={"spill::a_fails_after_33_mib": ("first line of the output\nline 1\n",
                                                     # the last line of the first 32 MiB
                                                     # passed on, and the next
                                                     "line 2666578\nline 2666579\n", "last line of the output\n",
                                                     "failed after printing")}, formats=("pretty",))],
    "min_stack": [
        Scenario(["fork_death::", "--test-threads", "1"], 101, {}, env={"ZEVA_MIN_STACK": "18446744073709551615"},
                 summary=False, stderr_once=["failed to spawn thread to run test"],
                 stderr_never=["FAILED", ENDED]),
    ],
}


def report_counts(path, problems, label):
    """(failures + errors, testcase names) of the report file."""
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as e:
        problems.append(f"{label}: report file unreadable: {e}")
        return None, []
    suite = root.find("testsuite")
    names = [c.get("classname") + "::" + c.get("name") for c in suite.findall("testcase")]
    return int(suite.get("failures")) + int(suite.get("errors")), names


def verdict_of(fmt, out):
    """True (ok), False (failed) or None (no verdict written)."""
    if fmt in ("pretty", "terse"):
        if "\ntest result: ok." in out:
            return True
        return False if "\ntest result: FAILED." in out else None
    if fmt == "json":
        for line in out.splitlines():
            try:
                ev = json.loads(line)
            except ValueError:
                continue
            if ev.get("type") == "suite" and ev.get("event") in ("ok", "failed"):
                return ev["event"] == "ok"
        return None
    if "<testsuite " not in out:
        return None
    root = ET.fromstring(out.split("?>", 1)[1])
    suite = root.find("testsuite")
    return int(suite.get("failures")) + int(suite.get("errors")) == 0


def check(program, group, sc, fmt, report_var):
    label = f"{group} {' '.join(sc.args)} {' '.join(f'{k}={v}' for k, v in sc.env.items())} / {fmt} / {report_var}"
    problems = []
    with tempfile.TemporaryDirectory() as work:
        report = os.path.join(work, "report.xml")
        marks = os.path.join(work, "marks")
        os.mkdir(marks)
        env = base_env()
        env.update(sc.env)
        # LeakSanitizer's check at exit() in a child forked from a process
        # with threads can hang: the death tests' children skip it.
        if group == "fork_death" and "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        env["VERDICT_DIR"] = marks
        env[report_var] = report
        # Passing tests are listed in every format.
        args = [*sc.args, "--show-output"]
        if not args or args[0].startswith("-"):
            args.insert(0, group + "::")
        r = subprocess.run([program, *args, *FORMATS[fmt]], env=env, capture_output=True, timeout=120)
        out = r.stdout.decode("utf-8", "replace")
        err = r.stderr.decode("utf-8", "replace")
        if r.returncode != sc.status:
            problems.append(f"status {r.returncode}, expected {sc.status}")
        outcome = parse_output(fmt, out, problems)
        verdict = verdict_of(fmt, out)
        if sc.summary:
            if verdict is None:
                problems.append("no verdict written")
            elif verdict != (sc.status == 0):
                problems.append(f"verdict {'ok' if verdict else 'failed'} disagrees with status {r.returncode}")
            bad, names = report_counts(report, problems, label)
            if bad is not None and (bad == 0) != (sc.status == 0):
                problems.append(f"report file: {bad} failures and errors, status {r.returncode}")
            for name in set(names):
                if names.count(name) != 1:
                    problems.append(f"report file: {name} listed {names.count(name)} times")
        elif verdict:
            problems.append("a run that ended early says ok")
        for name, (passed, message) in sc.tests.items():
            got = one_result(outcome, name, passed, problems)
            if got is None:
                continue
            g_msg = got[2]
            if message is not None and message not in (g_msg or ""):
                problems.append(f"{name}: message {g_msg!r} lacks {message!r}")
        for name, texts in sc.outputs.items():
            got = outcome.results.get(name, [])
            try:
                with open(report, encoding="utf-8") as f:
                    in_report = f.read().replace("&#10;", "\n")
            except OSError as e:
                problems.append(f"report file: {e}")
                in_report = ""
            for text in [texts] if isinstance(texts, str) else texts:
                if got and text not in (got[0][1] or ""):
                    problems.append(f"{name}: output {got[0][1][:2000]!r} lacks {text!r}")
                if text not in in_report:
                    problems.append(f"report file: no {text!r}")
        for name in sc.absent:
            if name in outcome.results:
                problems.append(f"{name} was reported")
        for name, got in outcome.results.items():
            if len(got) != 1:
                problems.append(f"{name} reported {len(got)} times")
        if "ran twice" in out + err:
            problems.append("a test that must not run twice ran twice")
        for text in sc.stderr_once:
            count = len(text.findall(err)) if isinstance(text, re.Pattern) else err.count(text)
            if count != 1:
                problems.append(f"standard error holds {getattr(text, 'pattern', text)!r} {count} times")
        for text in sc.stderr_never:
            if text in err:
                problems.append(f"standard error holds {text!r}")
        if problems:
            problems.append(f"stdout:\n{out}\nstderr:\n{err}")
    return [f"{label}: {p}" for p in problems]


def main():
    program, group = sys.argv[1], sys.argv[2]
    runs = [(sc, fmt, ("ZEVA_TEST_JUNIT_FILE", "XML_OUTPUT_FILE")[(i + j) % 2])
            for i, sc in enumerate(GROUPS[group]) for j, fmt in enumerate(sc.formats)]
    problems = [p for found in in_parallel(lambda run: check(program, group, *run), runs) for p in found]
    if problems:
        print("\n\n".join(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
