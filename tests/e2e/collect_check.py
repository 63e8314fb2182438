#!/usr/bin/env python3
"""What users' tools collect survives the monitor's test process.

coverage PROGRAM OBJECT SOURCE: runs PROGRAM (built with --coverage) under
the monitor, then reads OBJECT's counts with gcov: every line of SOURCE
marked COUNTED must have run.

leak PROGRAM: runs PROGRAM (built with AddressSanitizer, one test leaking)
under the monitor, in every format: the run fails with status 101 in every
verdict, LeakSanitizer's report is on standard error and one error line
says so; both tests are reported passed. Then a test that reads freed
memory, on 1 and 2 threads, in every format: it fails alone, with
AddressSanitizer's report and its own output; the test beside it passes.

usage: collect_check.py coverage PROGRAM OBJECT SOURCE | leak PROGRAM
"""
import os
import re
import subprocess
import sys
import tempfile

from crash_check import FORMATS, base_env, parse_output
from verdict_check import report_counts, verdict_of


def coverage(program, obj, source):
    gcda = os.path.splitext(obj)[0] + ".gcda"
    if os.path.exists(gcda):
        os.remove(gcda)
    r = subprocess.run([program, "--test-threads", "2"], env=base_env(), capture_output=True, timeout=120)
    if r.returncode != 0:
        return [f"status {r.returncode}:\n{r.stdout.decode(errors='replace')}\n{r.stderr.decode(errors='replace')}"]
    if not os.path.exists(gcda):
        return [f"no coverage data written ({gcda})"]
    with tempfile.TemporaryDirectory() as work:
        g = subprocess.run(["gcov", "--stdout", "--object-file", obj, source], cwd=work, capture_output=True,
                           timeout=60)
    if g.returncode != 0:
        return [f"gcov failed: {g.stderr.decode(errors='replace')}"]
    problems = []
    marked = 0
    for line in g.stdout.decode(errors="replace").splitlines():
        if "COUNTED" not in line or "marked" in line:
            continue
        marked += 1
        count = line.split(":", 1)[0].strip().rstrip("*")
        if not count.isdigit() or int(count) == 0:
            problems.append(f"not counted: {line.strip()}")
    if marked == 0:
        problems.append("gcov listed none of the COUNTED lines:\n" + g.stdout.decode(errors="replace"))
    return problems


def leak(program):
    problems = []
    for fmt, args in FORMATS.items():
        with tempfile.TemporaryDirectory() as work:
            report = os.path.join(work, "report.xml")
            env = base_env()
            env["ASAN_OPTIONS"] = "detect_leaks=1"
            env["ZEVA_TEST_JUNIT_FILE"] = report
            r = subprocess.run([program, "leak::", "--test-threads", "2", "--show-output", *args], env=env,
                               capture_output=True, timeout=120)
            out = r.stdout.decode(errors="replace")
            err = r.stderr.decode(errors="replace")
            label = f"{fmt}: "
            if r.returncode != 101:
                problems.append(label + f"status {r.returncode}, expected 101")
            if verdict_of(fmt, out) is not False:
                problems.append(label + "the verdict does not say failed")
            bad, _ = report_counts(report, problems, label)
            if bad == 0:
                problems.append(label + "the report file counts no error")
            if not re.search(r"ERROR: LeakSanitizer: detected memory leaks", err) or "4000 byte" not in err:
                problems.append(label + "no LeakSanitizer report of the 4000 bytes")
            if err.count("error: LeakSanitizer found memory leaked by the tests") != 1:
                problems.append(label + "no error line naming the leak")
            outcome = parse_output(fmt, out, problems)
            for name in ("leak::a_leaks_4000_bytes", "leak::b_passes"):
                got = outcome.results.get(name, [])
                if len(got) != 1 or not got[0][0]:
                    problems.append(label + f"{name}: {got}")
            if problems:
                problems.append(f"stdout:\n{out}\nstderr:\n{err}")
                break
    return problems


def sanitizer_error(program):
    problems = []
    for threads in ("1", "2"):
        for fmt, args in FORMATS.items():
            with tempfile.TemporaryDirectory() as work:
                report = os.path.join(work, "report.xml")
                env = base_env()
                env["ZEVA_TEST_JUNIT_FILE"] = report
                r = subprocess.run([program, "asan::", "--test-threads", threads, "--show-output", *args], env=env,
                                   capture_output=True, timeout=120)
                out = r.stdout.decode(errors="replace")
                err = r.stderr.decode(errors="replace")
                label = f"{threads} threads, {fmt}: "
                before = len(problems)
                if r.returncode != 101:
                    problems.append(label + f"status {r.returncode}, expected 101")
                if verdict_of(fmt, out) is not False:
                    problems.append(label + "the verdict does not say failed")
                bad, _ = report_counts(report, problems, label)
                if bad != 1:
                    problems.append(label + f"the report file counts {bad} failures, expected 1")
                outcome = parse_output(fmt, out, problems)
                got = outcome.results.get("asan::a_reads_freed_memory", [])
                if len(got) != 1 or got[0][0]:
                    problems.append(label + f"the reader did not fail once: {got}")
                else:
                    _, output, message = got[0]
                    for want in ("output of asan::a_reads_freed_memory", "ERROR: AddressSanitizer: heap-use-after-free"):
                        if want not in (output or ""):
                            problems.append(label + f"the reader's output lacks {want!r}")
                    if "the test process ended: a sanitizer reported an error" not in (message or ""):
                        problems.append(label + f"message {message!r}")
                beside = outcome.results.get("asan::b_passes", [])
                if len(beside) != 1 or not beside[0][0]:
                    problems.append(label + f"asan::b_passes: {beside}")
                if len(problems) > before:
                    problems.append(f"stdout:\n{out}\nstderr:\n{err}")
                    return problems
    return problems


def main():
    kind = sys.argv[1]
    problems = coverage(*sys.argv[2:5]) if kind == "coverage" else leak(sys.argv[2]) + sanitizer_error(sys.argv[2])
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
