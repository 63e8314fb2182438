#!/usr/bin/env python3
"""Runs the benchmark programs interleaved and prints a Markdown table.

    measure.py BINDIR OUTDIR REPETITIONS

Each row runs the zevatest program and the GoogleTest program alternately,
REPETITIONS times each, in one session. Standard output and standard error of
every run go to files in OUTDIR (the last run of each kind is kept). Wall time
is taken around the run with a monotonic clock (/usr/bin/time's own %e has only
10 ms resolution, too coarse for the short rows). Peak RSS is GNU time's %M:
the ru_maxrss of a child forked from this Python process would include the
pages it shares with Python before exec, about 15 MiB, which hides the
difference between small programs. GNU time is small, so its child starts
from a few hundred KiB.
"""
import os
import statistics
import subprocess
import sys
import time

N_BIG = 10000
N_SPIN = 200


def rows(bindir):
    z = lambda s: os.path.join(bindir, f"bench_zeva_{s}")
    g = lambda s: os.path.join(bindir, f"bench_gtest_{s}")
    json_env = {"ZEVAC_BOOTSTRAP": "1"}
    # (label, per-test count or None, zevatest argv, zevatest extra env, gtest argv, expected zevatest stdout marker)
    return [
        ("10,000 trivial tests", N_BIG, [z("trivial")], {}, [g("trivial")], "10000 passed"),
        ("10,000 tests printing a line", N_BIG, [z("print")], {}, [g("print")], "10000 passed"),
        ("200 tests busy-waiting 5 ms", N_SPIN, [z("spin")], {}, [g("spin")], "200 passed"),
        ("--list of 10,000 tests", N_BIG, [z("trivial"), "--list"], {},
         [g("trivial"), "--gtest_list_tests"], "10000 tests"),
        ("--exact one of 10,000 tests", None, [z("trivial"), "--exact", "t::test_05000"], {},
         [g("trivial"), "--gtest_filter=t.test_05000"], "1 passed"),
        ("terse (-q), 10,000 trivial tests", N_BIG, [z("trivial"), "-q"], {}, [g("trivial")], "10000 passed"),
        ("JSON, 10,000 trivial tests", N_BIG,
         [z("trivial"), "-Z", "unstable-options", "--format", "json"], json_env, [g("trivial")],
         '"passed": 10000'),
    ]


def monitor_rows(bindir):
    z = lambda s: os.path.join(bindir, f"bench_zeva_{s}")
    off = {"ZEVA_TEST_MONITOR": "0"}
    # (label, per-test count, argv, env with the monitor on, env with it off, expected stdout marker)
    return [
        ("10,000 trivial tests", N_BIG, [z("trivial")], {}, off, "10000 passed"),
        ("200 tests busy-waiting 5 ms", N_SPIN, [z("spin")], {}, off, "200 passed"),
    ]


GNU_TIME = "/usr/bin/time"


def run_once(argv, extra_env, out_path, err_path):
    env = dict(os.environ)
    env.update(extra_env)
    rss_path = out_path + ".rss"
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        start = time.perf_counter_ns()
        proc = subprocess.run([GNU_TIME, "-f", "%M", "-o", rss_path] + argv, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=err, env=env)
        wall_ns = time.perf_counter_ns() - start
    if proc.returncode != 0:
        sys.exit(f"{' '.join(argv)} exited with {proc.returncode}; see {out_path} and {err_path}")
    with open(rss_path) as f:
        rss_kib = int(f.read().split()[-1])
    return wall_ns / 1e6, rss_kib / 1024.0  # ms, MiB


def fmt(x, digits=1):
    return f"{x:,.{digits}f}"


def main():
    bindir, outdir, reps = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit(f"measure.py needs GNU time at {GNU_TIME} for peak RSS (Debian/Ubuntu package: time)")
    os.makedirs(outdir, exist_ok=True)
    table = []
    for i, (label, count, zargv, zenv, gargv, marker) in enumerate(rows(bindir)):
        zw, zr, gw, gr = [], [], [], []
        zout = os.path.join(outdir, f"row{i}-zevatest.out")
        gout = os.path.join(outdir, f"row{i}-gtest.out")
        for _ in range(reps):
            w, r = run_once(zargv, zenv, zout, zout[:-4] + ".err")
            zw.append(w)
            zr.append(r)
            w, r = run_once(gargv, {}, gout, gout[:-4] + ".err")
            gw.append(w)
            gr.append(r)
        with open(zout, encoding="utf-8", errors="replace") as f:
            if marker not in f.read():
                sys.exit(f"{label}: zevatest output lacks {marker!r}; see {zout}")
        print(f"  done: {label}", file=sys.stderr)
        table.append((label, count, statistics.median(zw), statistics.median(zr),
                      statistics.median(gw), statistics.median(gr)))

    # The monitor: the same program with the monitor on (the default) and
    # off, and the floor of a thread per test, all interleaved.
    floor_argv = [os.path.join(bindir, "bench_floor_threads")]
    floor_w = []
    mon_table = []
    for i, (label, count, argv, env_on, env_off, marker) in enumerate(monitor_rows(bindir)):
        on_w, off_w = [], []
        out = os.path.join(outdir, f"monitor{i}.out")
        for _ in range(reps):
            on_w.append(run_once(argv, env_on, out, out[:-4] + ".err")[0])
            with open(out, encoding="utf-8", errors="replace") as f:
                if marker not in f.read():
                    sys.exit(f"{label}: zevatest output lacks {marker!r}; see {out}")
            off_w.append(run_once(argv, env_off, out, out[:-4] + ".err")[0])
            floor_w.append(run_once(floor_argv, {}, out + ".floor", out[:-4] + ".floor.err")[0])
        print(f"  done: monitor, {label}", file=sys.stderr)
        mon_table.append((label, count, statistics.median(on_w), statistics.median(off_w)))
    floor = statistics.median(floor_w)

    print(f"Repetitions per program: {reps} (interleaved); medians shown.\n")
    print("| Row | zevatest wall (ms) | zevatest µs/test | zevatest RSS (MiB) "
          "| GoogleTest wall (ms) | GoogleTest RSS (MiB) | wall ratio | RSS ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for label, count, zw, zr, gw, gr in table:
        per_test = fmt(zw * 1000.0 / count, 2) if count else "–"
        print(f"| {label} | {fmt(zw)} | {per_test} | {fmt(zr)} | {fmt(gw)} | {fmt(gr)} "
              f"| {zw / gw:.2f} | {zr / gr:.2f} |")
    print()
    print("| Monitor | on (ms) | on µs/test | off (ms) | off µs/test | on / off | on / floor |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for label, count, on, off in mon_table:
        print(f"| {label} | {fmt(on)} | {fmt(on * 1000.0 / count, 2)} | {fmt(off)} | {fmt(off * 1000.0 / count, 2)} "
              f"| {on / off:.3f} | {on / floor:.2f} |" if count == N_BIG else
              f"| {label} | {fmt(on)} | {fmt(on * 1000.0 / count, 2)} | {fmt(off)} | {fmt(off * 1000.0 / count, 2)} "
              f"| {on / off:.3f} | – |")
    print(f"| floor: 10,000 empty threads, two at a time | {fmt(floor)} | {fmt(floor * 1000.0 / N_BIG, 2)} "
          f"| | | | 1.00 |")
    print()
    print(f"GoogleTest runs tests serially on one thread; zevatest uses its default thread "
          f"count (the number of CPUs). CPUs on this machine: {os.cpu_count()}.")


if __name__ == "__main__":
    main()
