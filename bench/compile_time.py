#!/usr/bin/env python3
"""Compile-time comparison: zevatest against doctest and GoogleTest.

    compile_time.py OUTDIR REPETITIONS [INCLUDE_DIR]

Rows:
  empty file      a file that only includes the framework's header
                  (-fsyntax-only, then -c -O0): the fixed cost every test
                  file pays
  1,000 tests     1,000 tests, each with three assertions (equality, an
                  ordering and a floating-point near-equality, the last one
                  non-fatal), compiled with -c at -O0 and at -O2

Each row compiles the three files in turn (zevatest, doctest, GoogleTest,
zevatest, ...), REPETITIONS times each, and shows the median CPU time
(user + system) of the compiler, in seconds, with the ratios of zevatest to
the two others (below 1 means zevatest compiles faster). CPU time, not wall
time, so that other work on the machine moves the figures less. The
compiler is $CXX (default g++); INCLUDE_DIR is zevatest's include/ folder.
"""
import os
import statistics
import subprocess
import sys

from gen_suites import write_if_changed

N_TESTS = 1000

HEADERS = {
    "zevatest": "#include <zevatest/zevatest.hpp>\n",
    "doctest": "#include <doctest/doctest.h>\n",
    "gtest": "#include <gtest/gtest.h>\n",
}

# One test body per framework: {i} is the test's number.
TESTS = {
    "zevatest": ('ZEVA_TEST("t::test_{i:04d}") {{\n'
                 "    const int a = {i};\n"
                 "    const double d = a * 0.5;\n"
                 "    ZEVA_ASSERT_EQ(a + 1, {i} + 1);\n"
                 "    ZEVA_ASSERT_LT(a, {i} + 2, \"row {{}}\", a);\n"
                 "    ZEVA_CHECK_NEAR(d, {i} * 0.5, 1e-9);\n"
                 "}}\n"),
    "doctest": ('TEST_CASE("t::test_{i:04d}") {{\n'
                "    const int a = {i};\n"
                "    const double d = a * 0.5;\n"
                "    REQUIRE_EQ(a + 1, {i} + 1);\n"
                "    INFO(\"row \", a);\n"
                "    REQUIRE_LT(a, {i} + 2);\n"
                "    CHECK(d == doctest::Approx({i} * 0.5).epsilon(1e-9));\n"
                "}}\n"),
    "gtest": ("TEST(t, test_{i:04d}) {{\n"
              "    const int a = {i};\n"
              "    const double d = a * 0.5;\n"
              "    ASSERT_EQ(a + 1, {i} + 1);\n"
              "    ASSERT_LT(a, {i} + 2) << \"row \" << a;\n"
              "    EXPECT_NEAR(d, {i} * 0.5, 1e-9);\n"
              "}}\n"),
}

NAMES = {"zevatest": "zevatest", "doctest": "doctest", "gtest": "GoogleTest"}


def sources(outdir):
    paths = {}
    for fw, header in HEADERS.items():
        empty = os.path.join(outdir, f"empty_{fw}.cpp")
        write_if_changed(empty, header)
        many = os.path.join(outdir, f"tests_{fw}.cpp")
        write_if_changed(many, header + "".join(TESTS[fw].format(i=i) for i in range(N_TESTS)))
        paths[fw] = (empty, many)
    return paths


def cpu_seconds(argv):
    """Runs argv and returns the CPU time (user + system) it used."""
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(argv)} exited with {code}")
    return usage.ru_utime + usage.ru_stime


def command_line():
    """OUTDIR REPETITIONS [INCLUDE_DIR] and $CXX: the output folder (made if
    missing), the repetitions, zevatest's include folder, the compiler."""
    outdir, reps = sys.argv[1], int(sys.argv[2])
    include = sys.argv[3] if len(sys.argv) > 3 else os.path.join(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))), "include")
    os.makedirs(outdir, exist_ok=True)
    return outdir, reps, include, os.environ.get("CXX", "g++")


def main():
    outdir, reps, include, cxx = command_line()
    paths = sources(outdir)
    obj = os.path.join(outdir, "out.o")
    base = [cxx, "-std=c++20", "-I", include]
    rows = [
        ("empty file, -fsyntax-only", 0, ["-fsyntax-only"]),
        ("empty file, -c -O0", 0, ["-c", "-O0", "-o", obj]),
        ("1,000 tests × 3 assertions, -c -O0", 1, ["-c", "-O0", "-o", obj]),
        ("1,000 tests × 3 assertions, -c -O2", 1, ["-c", "-O2", "-o", obj]),
    ]
    table = []
    for label, which, flags in rows:
        times = {fw: [] for fw in HEADERS}
        for _ in range(reps):
            for fw in HEADERS:
                times[fw].append(cpu_seconds(base + flags + [paths[fw][which]]))
        med = {fw: statistics.median(t) for fw, t in times.items()}
        print(f"  done: {label}", file=sys.stderr)
        table.append((label, med))

    print(f"Compiler: {cxx}; repetitions per file: {reps} (interleaved); median CPU seconds.\n")
    print("| Row | zevatest (s) | doctest (s) | GoogleTest (s) | zevatest / doctest | zevatest / GoogleTest |")
    print("|---|---:|---:|---:|---:|---:|")
    for label, med in table:
        z, d, g = med["zevatest"], med["doctest"], med["gtest"]
        print(f"| {label} | {z:.2f} | {d:.2f} | {g:.2f} | {z / d:.2f} | {z / g:.2f} |")


if __name__ == "__main__":
    main()
