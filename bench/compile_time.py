#!/usr/bin/env python3
"""Compile-time comparison: zevatest against doctest and GoogleTest.

    compile_time.py OUTDIR REPETITIONS [INCLUDE_DIR [ROWS]]

Rows:
  empty file      a file that only includes the framework's header
                  (-fsyntax-only, then -c -O0): the fixed cost every test
                  file pays
  1 test, 100 tests
                  a typical small test file: tests of three assertions
                  each (an equality, an ordering and a comparison of a C
                  string with a literal), compiled with -c at -O0 and -O2
  1,000 tests     1,000 tests, each with three assertions (equality, an
                  ordering and a floating-point near-equality, the last one
                  non-fatal), compiled with -c at -O0 and at -O2

Each row compiles the three files in turn (zevatest, doctest, GoogleTest,
zevatest, ...), REPETITIONS times each, and shows the median CPU time
(user + system) of the compiler, in seconds, with the ratios of zevatest to
the two others (below 1 means zevatest compiles faster). CPU time, not wall
time, so that other work on the machine moves the figures less. The
compiler is $CXX (default g++); INCLUDE_DIR is zevatest's include/ folder.
ROWS `small` leaves out the 1,000-test rows (about 40 s a compile for
doctest and GoogleTest at -O2).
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

# The small files' test: {i} is the test's number. A string is compared as
# each framework compares one without <string>: zevatest and GoogleTest
# compare C strings by content, doctest through its own String.
SMALL_TESTS = {
    "zevatest": ('ZEVA_TEST("t::test_{i:03d}") {{\n'
                 "    const int a = {i};\n"
                 '    const char* const name = "row {i}";\n'
                 "    ZEVA_ASSERT_EQ(a + 1, {i} + 1);\n"
                 "    ZEVA_ASSERT_LT(a, {i} + 2);\n"
                 '    ZEVA_ASSERT_EQ(name, "row {i}");\n'
                 "}}\n"),
    "doctest": ('TEST_CASE("t::test_{i:03d}") {{\n'
                "    const int a = {i};\n"
                '    const char* const name = "row {i}";\n'
                "    REQUIRE_EQ(a + 1, {i} + 1);\n"
                "    REQUIRE_LT(a, {i} + 2);\n"
                '    REQUIRE_EQ(doctest::String(name), "row {i}");\n'
                "}}\n"),
    "gtest": ("TEST(t, test_{i:03d}) {{\n"
              "    const int a = {i};\n"
              '    const char* const name = "row {i}";\n'
              "    ASSERT_EQ(a + 1, {i} + 1);\n"
              "    ASSERT_LT(a, {i} + 2);\n"
              '    ASSERT_STREQ(name, "row {i}");\n'
              "}}\n"),
}
SMALL_COUNTS = (1, 100)

NAMES = {"zevatest": "zevatest", "doctest": "doctest", "gtest": "GoogleTest"}


def sources(outdir):
    """Per framework: the empty file, the 1,000-test file, then the small
    files in the order of SMALL_COUNTS."""
    paths = {}
    for fw, header in HEADERS.items():
        empty = os.path.join(outdir, f"empty_{fw}.cpp")
        write_if_changed(empty, header)
        many = os.path.join(outdir, f"tests_{fw}.cpp")
        write_if_changed(many, header + "".join(TESTS[fw].format(i=i) for i in range(N_TESTS)))
        small = []
        for count in SMALL_COUNTS:
            path = os.path.join(outdir, f"small_{count}_{fw}.cpp")
            write_if_changed(path, header + "".join(SMALL_TESTS[fw].format(i=i) for i in range(count)))
            small.append(path)
        paths[fw] = (empty, many, *small)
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
    """OUTDIR REPETITIONS [INCLUDE_DIR [ROWS]] and $CXX: the output folder
    (made if missing), the repetitions, zevatest's include folder, whether
    only the small files' rows run, the compiler."""
    outdir, reps = sys.argv[1], int(sys.argv[2])
    include = sys.argv[3] if len(sys.argv) > 3 else os.path.join(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))), "include")
    if len(sys.argv) > 4 and sys.argv[4] != "small":
        sys.exit(f"ROWS is `small` or left out, not {sys.argv[4]!r}")
    os.makedirs(outdir, exist_ok=True)
    return outdir, reps, include, len(sys.argv) > 4, os.environ.get("CXX", "g++")


def main():
    outdir, reps, include, small_only, cxx = command_line()
    paths = sources(outdir)
    obj = os.path.join(outdir, "out.o")
    base = [cxx, "-std=c++20", "-I", include]
    rows = [
        ("empty file, -fsyntax-only", 0, ["-fsyntax-only"]),
        ("empty file, -c -O0", 0, ["-c", "-O0", "-o", obj]),
        ("1 test × 3 assertions, -c -O0", 2, ["-c", "-O0", "-o", obj]),
        ("1 test × 3 assertions, -c -O2", 2, ["-c", "-O2", "-o", obj]),
        ("100 tests × 3 assertions, -c -O0", 3, ["-c", "-O0", "-o", obj]),
        ("100 tests × 3 assertions, -c -O2", 3, ["-c", "-O2", "-o", obj]),
        ("1,000 tests × 3 assertions, -c -O0", 1, ["-c", "-O0", "-o", obj]),
        ("1,000 tests × 3 assertions, -c -O2", 1, ["-c", "-O2", "-o", obj]),
    ]
    if small_only:
        rows = [row for row in rows if row[1] != 1]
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
