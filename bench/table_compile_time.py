#!/usr/bin/env python3
"""Compile time of a table test against the size of its table.

    table_compile_time.py OUTDIR REPETITIONS [INCLUDE_DIR]

For 10, 1,000 and 100,000 rows it writes two files: the table with a
ZEVA_TEST_CASES test over it, and the same table read by a plain function
(no macro, no zevatest header): what the table's data costs by itself. Each
is compiled with `$CXX -std=c++20 -c -O2` (default g++), the files in turn,
REPETITIONS times each; the median CPU time (user + system) of the compiler
is printed. The last line checks the goal: the 100,000-row test within 3x of
the 10-row test plus the 100,000-row table without the macro.
"""
import os
import statistics
import sys

from compile_time import command_line, cpu_seconds
from gen_suites import write_if_changed

SIZES = (10, 1000, 100000)

ROW_TYPE = "struct Row {\n    const char* name;\n    int in;\n    int want;\n};\n"


def table(n):
    rows = "".join(f'    {{"row_{i:06d}", {i}, {2 * i}}},\n' for i in range(n))
    return f"constexpr Row rows[] = {{\n{rows}}};\n"


def with_macro(n):
    return ("#include <zevatest/zevatest.hpp>\n\n" + ROW_TYPE + table(n) +
            'ZEVA_TEST_CASES("double", rows, r) { ZEVA_ASSERT_EQ(r.in * 2, r.want, "input {}", r.in); }\n')


def without_macro(n):
    return (ROW_TYPE + table(n) +
            "int count_wrong() {\n    int wrong = 0;\n"
            "    for (const Row& r : rows) wrong += r.in * 2 != r.want;\n    return wrong;\n}\n")


def main():
    outdir, reps, include, cxx = command_line()
    files = {}
    for n in SIZES:
        for kind, text in (("macro", with_macro(n)), ("plain", without_macro(n))):
            path = os.path.join(outdir, f"table_{kind}_{n}.cpp")
            write_if_changed(path, text)
            files[(kind, n)] = path
    obj = os.path.join(outdir, "out.o")
    times = {key: [] for key in files}
    for _ in range(reps):
        for key, path in files.items():
            times[key].append(cpu_seconds([cxx, "-std=c++20", "-I", include, "-c", "-O2", "-o", obj, path]))
    med = {key: statistics.median(t) for key, t in times.items()}

    print(f"Compiler: {cxx}, -c -O2; repetitions per file: {reps} (interleaved); median CPU seconds.\n")
    print("| rows | ZEVA_TEST_CASES (s) | the table alone (s) |")
    print("|---:|---:|---:|")
    for n in SIZES:
        print(f"| {n:,} | {med[('macro', n)]:.2f} | {med[('plain', n)]:.2f} |")
    big, small, data = med[("macro", SIZES[-1])], med[("macro", SIZES[0])], med[("plain", SIZES[-1])]
    ratio = big / (small + data)
    print(f"\n{SIZES[-1]:,} rows / ({SIZES[0]} rows + the {SIZES[-1]:,}-row table alone): {ratio:.2f} (goal: at most 3)")
    return 0 if ratio <= 3 else 1


if __name__ == "__main__":
    sys.exit(main())
