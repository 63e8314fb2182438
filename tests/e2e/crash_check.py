#!/usr/bin/env python3
"""Crashing tests under the monitor: runs the `crash` fixture once per kind of
crash, in every format (pretty, terse, JSON, JUnit) with 1 and 4 threads, and
checks that the crashing test is reported failed with its cause and output,
that every other test is reported exactly once with its own output, that the
summary counts are right, that the JUnit report is well-formed (xmllint when
present) and that the status is 101. Then: Ctrl-C on a pseudo-terminal,
SIGTERM with the JUnit format, SIGKILL of the harness (its test process must
not outlive it), and the monitor turned off (kind `signals`); and a
benchmark run after a crash (kind `bench`).

usage: crash_check.py CRASH_PROGRAM [KIND...]
"""
import concurrent.futures
import json
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

from cannot_run import in_ci


def report_env(report):
    """This process's environment with the report file at `report`
    (ZEVA_TEST_JUNIT_FILE) and no other report target."""
    env = {k: v for k, v in os.environ.items() if k not in ("ZEVA_TEST_JUNIT_FILE", "XML_OUTPUT_FILE")}
    env["ZEVA_TEST_JUNIT_FILE"] = report
    return env


def one_result(outcome, name, passed, problems):
    """The one result reported for `name` (passed, output, message), noting
    in `problems` a result that is not `passed`; None, noted too, when the
    test was reported other than once."""
    got = outcome.results.get(name, [])
    if len(got) != 1:
        problems.append(f"{name} reported {len(got)} times")
        return None
    if got[0][0] != passed:
        problems.append(f"{name}: {'passed' if got[0][0] else 'failed'} ({got[0][2]})")
    return got[0]


def in_parallel(fn, items, workers=4):
    """fn(item) for every item, `workers` at a time (the runs mostly wait on
    sleeps and time limits, not on a CPU); the results in the order of
    `items`."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(fn, items))

ENDED = "the test process ended: "
THREAD = "a thread started by the test panicked"
# kind: (failure message, texts the crashing test's output must contain)
KINDS = {
    "segv": (ENDED + "SIGSEGV (signal 11)", ["output of crash::segv"]),
    "abort": (ENDED + "SIGABRT (signal 6)", ["output of crash::abort"]),
    "stack_overflow": (ENDED + "SIGSEGV (signal 11)", ["output of crash::stack_overflow"]),
    "exit_zero": (ENDED + "exit(0)", ["output of crash::exit_zero"]),
    # _exit leaves no record: the test is found by elimination, its output is lost.
    "underscore_exit": (ENDED + "_exit(3)", []),
    # The same at once: the test process may end before its record of the
    # test's start has left its batch.
    "immediate_exit": (ENDED + "_exit(3)", []),
    "noexcept_throw": (ENDED + "SIGABRT (signal 6)", ["output of crash::noexcept_throw", "thrown through noexcept"]),
    "thread_assert": (THREAD, ["output of crash::thread_assert", "output of the thread",
                               "assertion failed: 1 + 1 == 3"]),
    "thread_throw": (THREAD, ["output of crash::thread_throw", "unexpected exception int"]),
    "thread_segv": (ENDED + "SIGSEGV (signal 11)", ["output of crash::thread_segv"]),
}
# Kinds that end the process without a record: a neighbour that completed
# in the moment before keeps its verdict (the ledger has it), but its
# record, and so its output, may be cut off with the process.
NO_RECORD = {"underscore_exit", "immediate_exit"}
# The neighbours: name -> (passed, text of its own output)
AROUND = {
    "around::passes": (True, "output of around::passes"),
    "around::fails": (False, "output of around::fails"),
    "around::slow": (True, "output of around::slow"),
    "around::z_last": (True, "output of around::z_last"),
}
FORMATS = {
    "pretty": [],
    "terse": ["-q"],
    "json": ["-Z", "unstable-options", "--format", "json"],
    "junit": ["-Z", "unstable-options", "--format", "junit"],
}


def base_env():
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "ZEVAC_BOOTSTRAP": "1"}
    for k, v in os.environ.items():
        if k.endswith("SAN_OPTIONS"):
            env[k] = v
    return env


class Outcome:
    """What one run reported: name -> list of (passed, output, message)."""

    def __init__(self):
        self.results = {}
        self.passed = self.failed = None

    def add(self, name, passed, output, message):
        self.results.setdefault(name, []).append((passed, output, message))


SECTION = re.compile(r"^---- (.+?) stdout ----\n", re.M)


def parse_human(out, outcome, pretty):
    m = re.search(r"^test result: \w+\. (\d+) passed; (\d+) failed;", out, re.M)
    if m:
        outcome.passed, outcome.failed = int(m.group(1)), int(m.group(2))
    sections = {}
    heads = list(SECTION.finditer(out))
    for i, h in enumerate(heads):
        end = heads[i + 1].start() if i + 1 < len(heads) else len(out)
        body = out[h.end():end]
        body = re.split(r"\n\n(?:successes|failures):\n", body)[0]
        sections[h.group(1)] = body
    for kind, passed in (("successes", True), ("failures", False)):
        for block in re.findall(r"^%s:\n((?:    .+\n)+)" % kind, out, re.M):
            for name in block.splitlines():
                name = name.strip()
                body = sections.get(name, "")
                note = re.search(r"note: (.*)$", body, re.S)
                outcome.add(name, passed, body, note.group(1).strip() if note else None)
    if pretty:
        for name, word in re.findall(r"^test (\S+) \.\.\. (ok|FAILED)$", out, re.M):
            if (word == "ok") != outcome.results.get(name, [(None,)])[0][0]:
                outcome.add(name, word == "ok", "", "result line disagrees with the summary lists")


def parse_json(out, outcome, problems):
    started = {}
    for line in out.splitlines():
        try:
            ev = json.loads(line)
        except ValueError:
            problems.append("json: not a JSON line: " + line)
            continue
        if ev.get("type") == "suite" and ev.get("event") in ("ok", "failed"):
            outcome.passed, outcome.failed = ev["passed"], ev["failed"]
        elif ev.get("type") == "test" and ev.get("event") == "started":
            started[ev["name"]] = started.get(ev["name"], 0) + 1
        elif ev.get("type") == "test":
            outcome.add(ev["name"], ev["event"] == "ok", ev.get("stdout", ""), ev.get("message"))
    for name, n in started.items():
        if n != 1:
            problems.append(f"json: {name} started {n} times")


def parse_junit(out, outcome, problems):
    try:
        root = ET.fromstring(out.split("?>", 1)[1] if out.startswith("<?xml") else out)
    except (ET.ParseError, IndexError) as e:
        problems.append(f"junit: not well-formed: {e}")
        return
    suite = root.find("testsuite")
    failures = int(suite.get("failures"))
    outcome.failed = failures
    cases = suite.findall("testcase")
    outcome.passed = len([c for c in cases if c.find("failure") is None and c.find("skipped") is None])
    for c in cases:
        name = c.get("classname") + "::" + c.get("name")
        f = c.find("failure")
        so = c.find("system-out")
        outcome.add(name, f is None, (so.text or "") if so is not None else "",
                    f.get("message") if f is not None else None)
    if shutil.which("xmllint"):
        with tempfile.NamedTemporaryFile("w", suffix=".xml") as f:
            f.write(out)
            f.flush()
            r = subprocess.run(["xmllint", "--noout", f.name], capture_output=True, text=True)
            if r.returncode != 0:
                problems.append("junit: xmllint: " + r.stderr.strip())
    elif in_ci():
        problems.append("junit: xmllint is not installed, and CI=true needs every check")


def parse_output(fmt, out, problems):
    """What a run in format `fmt` reported, as an Outcome."""
    outcome = Outcome()
    if fmt in ("pretty", "terse"):
        parse_human(out, outcome, fmt == "pretty")
    elif fmt == "json":
        parse_json(out, outcome, problems)
    elif "<testsuite " in out:
        parse_junit(out, outcome, problems)
    return outcome


def check_run(program, kind, fmt, threads):
    message, texts = KINDS[kind]
    args = ["around::", f"crash::{kind}", "--test-threads", str(threads), "--show-output", *FORMATS[fmt]]
    r = subprocess.run([program, *args], capture_output=True, env=base_env(), timeout=120)
    out = r.stdout.decode("utf-8", "replace")
    where = f"{kind} / {fmt} / {threads} thread(s)"
    problems = []
    if r.returncode != 101:
        problems.append(f"status {r.returncode}, expected 101")
    outcome = parse_output(fmt, out, problems)

    expected = dict(AROUND)
    expected[f"crash::{kind}"] = (False, None)
    for name, (passed, own) in expected.items():
        got = one_result(outcome, name, passed, problems)
        if got is None:
            continue
        _, g_out, g_msg = got
        # A failing neighbour that completed in that moment is reported from
        # the ledger, saying its report was lost.
        cut_off = kind in NO_RECORD and g_out == "" and (passed or "its report was lost" in (g_msg or ""))
        if own is not None and own not in g_out and not cut_off:
            problems.append(f"{name}: its output {own!r} is missing: {g_out!r}")
        if name.startswith("crash::"):
            if g_msg != message:
                problems.append(f"{name}: message {g_msg!r}, expected {message!r}")
            for t in texts:
                if t not in g_out:
                    problems.append(f"{name}: output lacks {t!r}: {g_out!r}")
        for other in expected:
            if other != name and other.startswith("around::") and f"output of {other}\n" in g_out:
                problems.append(f"{name}: holds the output of {other}")
    extra = set(outcome.results) - set(expected)
    if extra:
        problems.append(f"unexpected tests reported: {sorted(extra)}")
    if (outcome.passed, outcome.failed) != (3, 2):
        problems.append(f"summary: {outcome.passed} passed, {outcome.failed} failed; expected 3 and 2")
    return [f"{where}: {p}" for p in problems] + ([f"{where}: output was:\n{out}\nstderr:\n{r.stderr.decode()}"]
                                                   if problems else [])


def children_of(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(x) for x in f.read().split()]
    except OSError:
        return []


def gone(pid, within=3.0):
    deadline = time.monotonic() + within
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().split(") ", 1)[1].startswith("Z"):
                    return True
        except OSError:
            return True
        time.sleep(0.02)
    return False


def read_until(fd, out, marker, timeout):
    deadline = time.monotonic() + timeout
    while marker not in out and time.monotonic() < deadline:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    return out


def check_ctrl_c(program):
    problems = []
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(program, [program, "around::", "wait::", "--test-threads", "1"], base_env())
    out = read_until(fd, bytearray(), b"test wait::long ... ", 60)
    test_processes = children_of(pid)
    os.write(fd, b"\x03")  # the terminal sends SIGINT to the foreground group
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    # The terminal turns "\n" into "\r\n" and echoes the Ctrl-C as "^C".
    text = bytes(out).replace(b"\r\n", b"\n").replace(b"^C", b"").decode("utf-8", "replace")
    if os.waitstatus_to_exitcode(status) != -signal.SIGINT:
        problems.append(f"Ctrl-C: status {os.waitstatus_to_exitcode(status)}, expected death by SIGINT")
    for want in ["test wait::long ... FAILED", "note: interrupted by SIGINT", "---- around::fails stdout ----",
                 "test result: FAILED. 3 passed; 2 failed;"]:
        if want not in text:
            problems.append(f"Ctrl-C: output lacks {want!r}")
    if not test_processes:
        problems.append("Ctrl-C: no test process was found")
    for p in test_processes:
        if not gone(p):
            problems.append(f"Ctrl-C: test process {p} still runs")
    return [p + "\n" + text for p in problems[:1]] + problems[1:]


def check_sigterm_junit(program):
    problems = []
    p = subprocess.Popen([program, "around::", "wait::", "--test-threads", "2", *FORMATS["junit"]],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=base_env())
    deadline = time.monotonic() + 30
    while not children_of(p.pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    time.sleep(1.0)  # the around:: tests are done by then; wait::long runs
    p.send_signal(signal.SIGTERM)
    out, err = p.communicate(timeout=60)
    if p.returncode != -signal.SIGTERM:
        problems.append(f"SIGTERM: status {p.returncode}, expected death by SIGTERM")
    outcome, xml_problems = Outcome(), []
    parse_junit(out.decode(), outcome, xml_problems)
    problems += ["SIGTERM: " + x for x in xml_problems]
    want = {"around::passes": True, "around::fails": False, "around::slow": True, "around::z_last": True,
            "wait::long": False}
    got = {n: r[0][0] for n, r in outcome.results.items() if len(r) == 1}
    if got != want:
        problems.append(f"SIGTERM: JUnit results {got}, expected {want}\n{out.decode()}\n{err.decode()}")
    return problems


def check_sigkill(program):
    p = subprocess.Popen([program, "wait::"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         env=base_env())
    deadline = time.monotonic() + 10
    kids = []
    while not kids and time.monotonic() < deadline:
        time.sleep(0.05)
        kids = children_of(p.pid)
    p.kill()
    p.wait()
    if not kids:
        return ["SIGKILL: no test process was found"]
    return [f"SIGKILL: test process {k} outlived the harness" for k in kids if not gone(k)]


def check_monitor_off(program):
    env = base_env()
    env["ZEVA_TEST_MONITOR"] = "0"
    r = subprocess.run([program, "around::", "crash::segv", "--test-threads", "1"], capture_output=True, env=env,
                       timeout=60)
    # Without a monitor the crash ends the run where it happens (by the
    # signal, or by a sanitizer's own report): no summary, no status 101.
    if r.returncode in (0, 101) or b"test result:" in r.stdout:
        return [f"ZEVA_TEST_MONITOR=0: status {r.returncode}; the run went on past the crash:\n{r.stdout.decode()}"]
    return []


def check_bench_after_crash(program):
    """A crash in the tests of a --bench --test run: the test process that
    runs the rest must run the benchmark, once, after the tests."""
    args = ["around::", "crash::segv", "measure::", "--bench", "--test", "--test-threads", "4"]
    r = subprocess.run([program, *args], capture_output=True, env=base_env(), timeout=120)
    out = r.stdout.decode("utf-8", "replace")
    problems = []
    if r.returncode != 101:
        problems.append(f"status {r.returncode}, expected 101")
    lines = out.splitlines()
    bench = [i for i, l in enumerate(lines) if re.match(r"test measure::after_crash \.\.\. bench: ", l)]
    if len(bench) != 1:
        problems.append(f"the benchmark's line appears {len(bench)} times")
    if len([l for l in lines if l == "test crash::segv ... FAILED"]) != 1:
        problems.append("crash::segv is not reported failed once")
    # Benchmarks run alone, after every test.
    results = [i for i, l in enumerate(lines) if l.startswith("test ") and " ... " in l]
    if bench and results and results[-1] != bench[0]:
        problems.append("a test was reported after the benchmark")
    if not re.search(r"^test result: FAILED\. 3 passed; 2 failed; 0 ignored; 1 measured;", out, re.M):
        problems.append("the summary does not count 3 passed, 2 failed and 1 measured")
    return [f"bench after a crash: {p}" for p in problems] + (
        [f"bench after a crash: output was:\n{out}\nstderr:\n{r.stderr.decode()}"] if problems else [])


def main():
    program = sys.argv[1]
    kinds = sys.argv[2:] or list(KINDS)
    problems = []
    for kind in kinds:
        if kind == "signals":
            problems += check_ctrl_c(program) + check_sigterm_junit(program) + check_sigkill(program)
            problems += check_monitor_off(program)
            continue
        if kind == "bench":
            problems += check_bench_after_crash(program)
            continue
        runs = [(fmt, threads) for fmt in FORMATS for threads in (1, 4)]
        for found in in_parallel(lambda run: check_run(program, kind, *run), runs):
            problems += found
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
