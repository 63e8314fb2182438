#!/usr/bin/env python3
"""Runs the zevatest and GoogleTest builds of the comparison suites several
times, interleaved, and prints median wall time and peak RSS per row.

Each run's standard output goes to a file; wall time is measured around the
child process and peak RSS is the child's ru_maxrss from wait4(2)."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

# (row label, tests executed, zevatest program and arguments, GoogleTest
# program and arguments, environment of the zevatest run)
ROWS = [
    ("10,000 trivial tests", 10000,
     ("bench_zevatest_trivial", []), ("bench_gtest_trivial", []), {}),
    ("10,000 tests printing a line", 10000,
     ("bench_zevatest_print", []), ("bench_gtest_print", []), {}),
    ("200 tests busy-waiting 5 ms", 200,
     ("bench_zevatest_busy", []), ("bench_gtest_busy", []), {}),
    ("list 10,000 tests", 10000,
     ("bench_zevatest_trivial", ["--list"]), ("bench_gtest_trivial", ["--gtest_list_tests"]), {}),
    ("run 1 of 10,000 by exact name", 1,
     ("bench_zevatest_trivial", ["--exact", "trivial::t05000"]),
     ("bench_gtest_trivial", ["--gtest_filter=Trivial.t05000"]), {}),
    ("10,000 trivial, terse (-q) / --gtest_brief=1", 10000,
     ("bench_zevatest_trivial", ["-q"]), ("bench_gtest_trivial", ["--gtest_brief=1"]), {}),
    ("10,000 trivial, JSON / --gtest_output=json", 10000,
     ("bench_zevatest_trivial", ["-Z", "unstable-options", "--format", "json"]),
     ("bench_gtest_trivial", ["--gtest_output=json:{tmp}/gtest.json"]), {"ZEVAC_BOOTSTRAP": "1"}),
]


def run_once(exe, args, env, tmp):
    args = [a.replace("{tmp}", tmp) for a in args]
    with open(os.path.join(tmp, "stdout"), "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen([exe] + args, stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        with open(os.path.join(tmp, "stdout"), "rb") as f:
            tail = f.read()[-2000:].decode(errors="replace")
        sys.exit(f"{exe} {' '.join(args)} exited with {proc.returncode}:\n{tail}")
    return wall, usage.ru_maxrss  # KiB


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin-dir", required=True)
    ap.add_argument("--runs", type=int, default=5)
    opts = ap.parse_args()

    base_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    samples = {(i, fw): [] for i in range(len(ROWS)) for fw in ("z", "g")}
    with tempfile.TemporaryDirectory(prefix="zevatest-bench-") as tmp:
        for r in range(opts.runs):
            for i, (label, _, zeva, gtest, zenv) in enumerate(ROWS):
                for fw, (prog, args), env in (("z", zeva, {**base_env, **zenv}), ("g", gtest, base_env)):
                    exe = os.path.join(opts.bin_dir, prog)
                    samples[(i, fw)].append(run_once(exe, args, env, tmp))
            print(f"run {r + 1}/{opts.runs} done", file=sys.stderr)

    threads = os.cpu_count()
    try:
        threads = len(os.sched_getaffinity(0))
    except AttributeError:
        pass
    head = ("suite", "zevatest wall", "µs/test", "zevatest RSS", "GoogleTest wall", "µs/test",
            "GoogleTest RSS", "wall z/g", "RSS z/g")
    rows = []
    for i, (label, count, *_rest) in enumerate(ROWS):
        zw = statistics.median(s[0] for s in samples[(i, "z")])
        zr = statistics.median(s[1] for s in samples[(i, "z")])
        gw = statistics.median(s[0] for s in samples[(i, "g")])
        gr = statistics.median(s[1] for s in samples[(i, "g")])
        rows.append((label, f"{zw * 1000:.1f} ms", f"{zw / count * 1e6:.1f}", f"{zr / 1024:.1f} MiB",
                     f"{gw * 1000:.1f} ms", f"{gw / count * 1e6:.1f}", f"{gr / 1024:.1f} MiB",
                     f"{zw / gw:.2f}", f"{zr / gr:.2f}"))
    widths = [max(len(str(x)) for x in col) for col in zip(head, *rows)]
    line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"  # noqa: E731
    print(line(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print(line(row))
    print(f"\nMedians of {opts.runs} interleaved runs, output to a file. GoogleTest runs tests serially;"
          f" zevatest uses its default worker count ({threads} here, one thread per test).")


if __name__ == "__main__":
    main()
