#!/usr/bin/env python3
"""The JUnit report file (ZEVA_TEST_JUNIT_FILE, XML_OUTPUT_FILE) and Bazel's
premature-exit marker, checked on the "report" fixture.

usage: report_file.py PROGRAM
Needs xmllint and junitparser (exit 77 without them, 1 under CI=true)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import junit_schemas

from cannot_run import cannot_run

try:
    import junitparser
except ImportError:
    sys.exit(cannot_run("report_file", f"junitparser is not installed for {sys.executable}"))

# The fixture's source, named in failure messages as the compiler saw it.
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "report.cpp")
SOURCE = "tests/e2e/fixtures/report.cpp"
SUMMARY = re.compile(rb"test result: \w+\. (\d+) passed; (\d+) failed; (\d+) ignored; (\d+) measured; (\d+) filtered out")
problems = []


def check(cond, what):
    if not cond:
        problems.append(what)
        print("report_file: FAILED:", what, file=sys.stderr)


def at(text):
    """"file:line" of the fixture's first line that holds `text`."""
    with open(FIXTURE, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if text in line:
                return f"{SOURCE}:{number}"
    raise AssertionError(f"{text!r} is not in {FIXTURE}")


def at_test(name):
    return at(f'ZEVA_TEST("{name}"')


def run(program, args, **env):
    e = {k: v for k, v in os.environ.items() if k not in ("ZEVA_TEST_JUNIT_FILE", "XML_OUTPUT_FILE")}
    e.update(env)
    return subprocess.run([program, *args], env=e, capture_output=True, timeout=120)


def validate(path, label):
    for p in junit_schemas.problems(path):
        check(False, f"{label}: {p}")


def masked(stdout):
    # The printf line bypasses capture: under the monitor it reaches standard
    # output as the test process writes it, in no fixed place among the
    # monitor's lines.
    stdout = stdout.replace(b"from printf ]]>\n", b"")
    return re.sub(rb"finished in [0-9.]+s|\d+(,\d+)* ns/iter \(\+/- \d+(,\d+)*\)", b"#", stdout)


def main():
    program = sys.argv[1]
    for tool in ("xmllint",):
        if shutil.which(tool) is None:
            return cannot_run("report_file", f"{tool} is not installed")
    work = tempfile.mkdtemp()
    try:
        report = os.path.join(work, "report.xml")

        # A run with the file: same console bytes as without, same status
        # (one thread, so that the order of the lines is fixed).
        plain = run(program, ["--test-threads=1"])
        with_file = run(program, ["--test-threads=1"], ZEVA_TEST_JUNIT_FILE=report)
        check(with_file.returncode == plain.returncode == 101, f"statuses {plain.returncode} {with_file.returncode}")
        check(masked(with_file.stdout) == masked(plain.stdout), "the console output changed with the report file")
        check(with_file.stderr == plain.stderr, "standard error changed with the report file")
        check(not [f for f in os.listdir(work) if f != "report.xml"], "a temporary file was left beside the report")
        validate(report, "default run")

        counts = [int(x) for x in SUMMARY.search(with_file.stdout).groups()]
        passed, failed, ignored, measured, _ = counts
        suite = next(iter(junitparser.JUnitXml.fromfile(report)))
        check(suite.name == os.path.basename(program), f"suite name {suite.name!r}")
        check(suite.tests == passed + failed + ignored + measured, f"tests {suite.tests} vs summary {counts}")
        check(suite.failures + suite.errors == failed, f"failures {suite.failures} + errors {suite.errors} vs summary {counts}")
        check(suite.skipped == ignored, f"skipped {suite.skipped} vs summary {counts}")
        check(suite.hostname and suite.timestamp and suite.time is not None, "suite hostname/timestamp/time missing")

        cases = {f"{c.classname}.{c.name}": c for c in suite}
        check(list(cases) == sorted(cases), f"test cases not in name order: {list(cases)}")
        # Each failure names where it was raised; exceptions are errors of
        # their type, the rest failures.
        Failure, Error = junitparser.Failure, junitparser.Error
        expected_failures = {
            "fail.assert_eq": (Failure, "assert", f"{at('ZEVA_ASSERT_EQ(2 + 2, 5)')}: assertion `left == right` failed"),
            "fail.multi_line": (Failure, "assert", at('panic("first line') + ": first line"),
            "fail.returned": (Failure, "assert", f"{at_test('fail::returned')}: returned error"),
            "fail.checks": (Failure, "assert",
                            f"{at('// first check')}: 2 checks failed, the first: check `left == right` failed"),
            "fail.exception": (Error, "parse::SyntaxError",
                               f"{at_test('fail::exception')}: unexpected exception parse::SyntaxError: unexpected token"),
            "fail.thrown_int": (Error, "int", f"{at_test('fail::thrown_int')}: unexpected exception int"),
        }
        for name, (kind, type_, first) in expected_failures.items():
            case = cases.get(name)
            res = case.result if case is not None else []
            check(len(res) == 1 and type(res[0]) is kind, f"{name}: no {kind.__name__}: {res!r}")
            if len(res) == 1:
                check(res[0].message == first, f"{name}: message {res[0].message!r}, expected {first!r}")
                check(res[0].type == type_, f"{name}: type {res[0].type!r}, expected {type_!r}")
        check(suite.errors == 2, f"errors {suite.errors}, expected 2")
        check("check failed: 2 < 1" not in (cases["fail.checks"].result[0].text or ""),
              "fail.checks: the report holds more than the first check")
        check("check `left == right` failed: " in (cases["fail.checks"].result[0].text or "") or
              "left: 2" in (cases["fail.checks"].result[0].text or ""),
              f"fail.checks: the first check's report is missing: {cases['fail.checks'].result[0].text!r}")
        check(cases["fail.multi_line"].result[0].text == "first line\nsecond line ]]> end",
              f"fail.multi_line: failure text {cases['fail.multi_line'].result[0].text!r}")
        skipped = cases["ignore.reason"].result
        check(len(skipped) == 1 and isinstance(skipped[0], junitparser.Skipped) and
              skipped[0].message == "needs a network", f"ignore.reason: {skipped!r}")
        check(cases["pass.prints"].system_out == "one\ntwo ]]> three\n<?pi?> & <tag>\n",
              f"pass.prints output {cases['pass.prints'].system_out!r}")
        check("bench.spin" in cases and "main.top_level" in cases, f"cases: {list(cases)}")
        times = {n: c.time for n, c in cases.items()}
        check(all(re.fullmatch(r"\d+\.\d{3}", ET.tostring(e._elem).decode().split('time="')[1].split('"')[0])
                  for e in suite), "a time is not in seconds with three decimals")
        check(0.1 <= times["main.top_level"] + times["pass.slow"] < 30, f"pass.slow took {times['pass.slow']}s")

        # A crash under the monitor: an error "crash" at the test's position.
        os.remove(report)
        r = run(program, ["crash::"], ZEVA_TEST_JUNIT_FILE=report, REPORT_FIXTURE_CRASH="1")
        check(r.returncode == 101 and os.path.exists(report), f"crash run: status {r.returncode}, or no report")
        if os.path.exists(report):
            validate(report, "crash run")
            crash = [c for c in next(iter(junitparser.JUnitXml.fromfile(report)))]
            res = crash[0].result if len(crash) == 1 else []
            want = f"{at_test('crash::abort')}: the test process ended"
            check(len(res) == 1 and type(res[0]) is Error and res[0].type == "crash" and
                  (res[0].message or "").startswith(want), f"crash run: {res!r}, expected an error {want!r}...")

        # Output that bypasses the capture, and the Bazel variable name.
        os.remove(report)
        r = run(program, ["--no-capture"], XML_OUTPUT_FILE=report)
        check(r.returncode == 101 and os.path.exists(report), "--no-capture run wrote no report")
        if os.path.exists(report):
            validate(report, "--no-capture run")

        # An unwritable path: one error line, status 101, the console report intact.
        bad = os.path.join(work, "missing", "report.xml")
        r = run(program, ["pass::"], ZEVA_TEST_JUNIT_FILE=bad)
        errors = [l for l in r.stderr.decode(errors="replace").splitlines() if l]
        check(r.returncode == 101, f"unwritable path: status {r.returncode}")
        check(len(errors) == 1 and errors[0].startswith("error: ") and bad in errors[0],
              f"unwritable path: standard error {errors!r}")
        check(SUMMARY.search(r.stdout) is not None, "unwritable path: the console summary is missing")

        # Bazel's premature-exit marker: removed by a normal end (run,
        # listing, help), left behind by a test that calls exit().
        marker = os.path.join(work, "exited_prematurely")
        for args in (["pass::quiet"], ["--list"], ["--help"]):
            r = run(program, args, TEST_PREMATURE_EXIT_FILE=marker)
            check(r.returncode == 0 and not os.path.exists(marker), f"{args}: marker left or status {r.returncode}")
        r = run(program, ["exit::early"], TEST_PREMATURE_EXIT_FILE=marker, REPORT_FIXTURE_EXIT="1")
        check(os.path.exists(marker), "a test calling exit() left no premature-exit marker")
    finally:
        shutil.rmtree(work)
    print(f"report_file: {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
