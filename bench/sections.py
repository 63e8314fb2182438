#!/usr/bin/env python3
"""What sections cost: compile time and the harness's time per pass.

    sections.py LIB_DIR OUTDIR REPETITIONS

LIB_DIR holds the built libzevatest.a and libzevatest_main.a (a Release
build: build/bench after bench/run.sh, or any build folder).

Compile rows: the same test body written with 50 sections and with 50 plain
blocks in their place (one test, then a file of 20 such tests), compiled with
-c at -O0 and -O2; each pair is compiled in turn, REPETITIONS times, and the
median compiler CPU time (user + system) is shown with the ratio.

Run rows: one program with tests of 1, 100 and 10,000 leaf paths (a leaf
holds one assertion; the 100 and 10,000 are 10 x 10 and 100 x 100 nested
sections named from a table in loops); each is run alone (--exact, one
thread, the JSON format with --report-time) in turn, REPETITIONS times. The
table shows the median of the test's own time as the harness measures it
around the body (all its passes, without the process start), and that time
divided by the number of passes: what one pass costs, set-up, section
bookkeeping and the assertion included.
"""
import json
import os
import statistics
import subprocess
import sys

from compile_time import cpu_seconds
from gen_suites import write_if_changed

N_SECTIONS = 50
N_TESTS = 20


def test_body(i, sectioned):
    """One test with N_SECTIONS sections (or plain blocks), each with two
    assertions on a value the set-up made."""
    out = [f'ZEVA_TEST("s::test_{i:02d}") {{\n', f"    int base = {i};\n"]
    for s in range(N_SECTIONS):
        opener = f'ZEVA_SECTION("case {s:02d}") {{' if sectioned else "{"
        out.append(f"    {opener}\n"
                   f"        const int v = base + {s};\n"
                   f"        ZEVA_ASSERT_EQ(v - {s}, base);\n"
                   f"        ZEVA_CHECK_LT(v, base + {s + 1});\n"
                   "    }\n")
    out.append("}\n")
    return "".join(out)


def compile_sources(outdir):
    paths = {}
    for sectioned in (True, False):
        kind = "sections" if sectioned else "blocks"
        head = "#include <zevatest/zevatest.hpp>\n"
        one = os.path.join(outdir, f"one_{kind}.cpp")
        write_if_changed(one, head + test_body(0, sectioned))
        many = os.path.join(outdir, f"many_{kind}.cpp")
        write_if_changed(many, head + "".join(test_body(i, sectioned) for i in range(N_TESTS)))
        paths[kind] = (one, many)
    return paths


RUN_SOURCE = """#include <zevatest/zevatest.hpp>

namespace {
const char* const kNames[100] = {%s};
}

ZEVA_TEST("paths::p1") {
    int base = 1;
    ZEVA_SECTION("only") { ZEVA_ASSERT_EQ(base, 1); }
}

ZEVA_TEST("paths::p100") {
    int base = 1;
    for (const char* outer : kNames) {
        if (outer == kNames[10]) break;
        ZEVA_SECTION(outer) {
            for (const char* inner : kNames) {
                if (inner == kNames[10]) break;
                ZEVA_SECTION(inner) { ZEVA_ASSERT_EQ(base, 1); }
            }
        }
    }
}

ZEVA_TEST("paths::p10000") {
    int base = 1;
    for (const char* outer : kNames) {
        ZEVA_SECTION(outer) {
            for (const char* inner : kNames) {
                ZEVA_SECTION(inner) { ZEVA_ASSERT_EQ(base, 1); }
            }
        }
    }
}
""" % ", ".join(f'"n{i:02d}"' for i in range(100))


def test_seconds(exe, name):
    """Runs the test `name` alone and returns its exec_time."""
    argv = [exe, "--exact", name, "--test-threads", "1", "-Z", "unstable-options", "--format", "json",
            "--report-time"]
    proc = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, env={**os.environ, "ZEVAC_BOOTSTRAP": "1"})
    for line in proc.stdout.decode().splitlines():
        event = json.loads(line)
        if proc.returncode == 0 and event.get("name") == name and event.get("event") == "ok":
            return event["exec_time"]
    sys.exit(f"{' '.join(argv)} exited with {proc.returncode}:\n{proc.stdout.decode()}{proc.stderr.decode()}")


def main():
    lib_dir, outdir, reps = sys.argv[1], sys.argv[2], int(sys.argv[3])
    include = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "include")
    cxx = os.environ.get("CXX", "g++")
    os.makedirs(outdir, exist_ok=True)
    obj = os.path.join(outdir, "out.o")
    base = [cxx, "-std=c++20", "-I", include]

    paths = compile_sources(outdir)
    print(f"Compiler: {cxx}; repetitions: {reps} (interleaved); median CPU seconds.\n")
    print("| Row | 50 sections (s) | 50 plain blocks (s) | sections / blocks |")
    print("|---|---:|---:|---:|")
    for label, which, opt in (("1 test, -c -O0", 0, "-O0"), ("1 test, -c -O2", 0, "-O2"),
                              (f"{N_TESTS} tests, -c -O0", 1, "-O0"), (f"{N_TESTS} tests, -c -O2", 1, "-O2")):
        times = {"sections": [], "blocks": []}
        for _ in range(reps):
            for kind in times:
                times[kind].append(cpu_seconds(base + ["-c", opt, "-o", obj, paths[kind][which]]))
        s, b = statistics.median(times["sections"]), statistics.median(times["blocks"])
        print(f"| {label} | {s:.3f} | {b:.3f} | {s / b:.2f} |")

    src = os.path.join(outdir, "paths.cpp")
    write_if_changed(src, RUN_SOURCE)
    exe = os.path.join(outdir, "paths")
    subprocess.run(base + ["-O2", "-o", exe, src, os.path.join(lib_dir, "libzevatest_main.a"),
                           os.path.join(lib_dir, "libzevatest.a"), "-pthread", "-ldl"], check=True)
    runs = {n: [] for n in (1, 100, 10000)}
    for _ in range(reps):
        for n in runs:
            runs[n].append(test_seconds(exe, f"paths::p{n}"))
    print(f"\nRepetitions: {reps} (interleaved); median of the test's time.\n")
    print("| Test | test time (ms) | per pass (µs) |")
    print("|---|---:|---:|")
    for n, t in runs.items():
        med = statistics.median(t)
        print(f"| {n} leaf path{'s' if n > 1 else ''} | {med * 1e3:.3f} | {med / n * 1e6:.2f} |")


if __name__ == "__main__":
    main()
