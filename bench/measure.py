#!/usr/bin/env python3
"""Runs the benchmark programs interleaved and prints a Markdown table.

    measure.py BINDIR OUTDIR REPETITIONS [monitor]

With `monitor`, only the monitor's table is measured. Each row runs the zevatest program and the GoogleTest program alternately,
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


MONITOR_OFF = {"ZEVA_TEST_MONITOR": "0"}
# A hard time limit that no test reaches: what timing every test costs.
HARD_LIMIT = {"ZEVA_TEST_TIMEOUT": "600"}


def monitor_programs(bindir):
    """The programs of the monitor's table, run in this order in every
    repetition: name -> (argv, extra env, expected exit status, expected
    stdout marker)."""
    z = lambda s: os.path.join(bindir, f"bench_zeva_{s}")
    return {
        "trivial on": ([z("trivial")], {}, 0, "10000 passed"),
        "trivial off": ([z("trivial")], MONITOR_OFF, 0, "10000 passed"),
        "trivial limit": ([z("trivial")], HARD_LIMIT, 0, "10000 passed"),
        "floor": ([os.path.join(bindir, "bench_floor_threads")], {}, 0, None),
        "spin on": ([z("spin")], {}, 0, "200 passed"),
        "spin off": ([z("spin")], MONITOR_OFF, 0, "200 passed"),
        "crash on": ([z("crash")], {}, 101, "9999 passed; 1 failed"),
        "crashes on": ([z("crashes"), "--test-threads", "2"], {}, 101, "900 passed; 100 failed"),
        "start": ([z("trivial"), "--exact", "t::test_05000"], {}, 0, "1 passed"),
    }


GNU_TIME = "/usr/bin/time"


def run_once(argv, extra_env, out_path, err_path, status=0):
    """Runs argv once; returns wall ms, peak RSS MiB and CPU ms (user +
    system of the process and its children, from wait4)."""
    env = dict(os.environ)
    env.update(extra_env)
    rss_path = out_path + ".rss"
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        before = os.times()
        start = time.perf_counter_ns()
        proc = subprocess.run([GNU_TIME, "-f", "%M", "-o", rss_path] + argv, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=err, env=env)
        wall_ns = time.perf_counter_ns() - start
        after = os.times()
    if proc.returncode != status:
        sys.exit(f"{' '.join(argv)} exited with {proc.returncode}, not {status}; see {out_path} and {err_path}")
    with open(rss_path) as f:
        rss_kib = int(f.read().split()[-1])
    cpu_s = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    return wall_ns / 1e6, rss_kib / 1024.0, cpu_s * 1000.0  # ms, MiB, ms


def fmt(x, digits=1):
    return f"{x:,.{digits}f}"


def measure_comparison(bindir, outdir, reps):
    table = []
    for i, (label, count, zargv, zenv, gargv, marker) in enumerate(rows(bindir)):
        zw, zr, gw, gr = [], [], [], []
        zout = os.path.join(outdir, f"row{i}-zevatest.out")
        gout = os.path.join(outdir, f"row{i}-gtest.out")
        for _ in range(reps):
            w, r, _cpu = run_once(zargv, zenv, zout, zout[:-4] + ".err")
            zw.append(w)
            zr.append(r)
            w, r, _cpu = run_once(gargv, {}, gout, gout[:-4] + ".err")
            gw.append(w)
            gr.append(r)
        with open(zout, encoding="utf-8", errors="replace") as f:
            if marker not in f.read():
                sys.exit(f"{label}: zevatest output lacks {marker!r}; see {zout}")
        print(f"  done: {label}", file=sys.stderr)
        table.append((label, count, statistics.median(zw), statistics.median(zr),
                      statistics.median(gw), statistics.median(gr)))

    print(f"Repetitions per program: {reps} (interleaved); medians shown.\n")
    print("| Row | zevatest wall (ms) | zevatest µs/test | zevatest RSS (MiB) "
          "| GoogleTest wall (ms) | GoogleTest RSS (MiB) | wall ratio | RSS ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for label, count, zw, zr, gw, gr in table:
        per_test = fmt(zw * 1000.0 / count, 2) if count else "–"
        print(f"| {label} | {fmt(zw)} | {per_test} | {fmt(zr)} | {fmt(gw)} | {fmt(gr)} "
              f"| {zw / gw:.2f} | {zr / gr:.2f} |")
    print()


def measure_monitor(bindir, outdir, reps):
    """Every repetition runs each program of monitor_programs once, in
    turn, so a ratio pairs runs made within a second or two of each other;
    the table shows the medians of the times and of the per-repetition
    ratios."""
    programs = monitor_programs(bindir)
    wall = {name: [] for name in programs}
    cpu = {name: [] for name in programs}
    for rep in range(reps):
        for name, (argv, env, status, marker) in programs.items():
            out = os.path.join(outdir, "monitor-" + name.replace(" ", "-") + ".out")
            w, _rss, c = run_once(argv, env, out, out[:-4] + ".err", status)
            if marker is not None:
                with open(out, encoding="utf-8", errors="replace") as f:
                    if marker not in f.read():
                        sys.exit(f"{name}: zevatest output lacks {marker!r}; see {out}")
            wall[name].append(w)
            cpu[name].append(c)
        print(f"  done: monitor, repetition {rep + 1} of {reps}", file=sys.stderr)

    med = statistics.median

    def ratio(a, b, times=wall):
        return med([x / y for x, y in zip(times[a], times[b])])

    def diff(a, b):
        return med([x - y for x, y in zip(wall[a], wall[b])])

    print(f"Monitor rows: {reps} repetitions, every program once per repetition; medians of the times "
          f"and of the per-repetition ratios.\n")
    print("| Row | wall (ms) | µs/test | CPU (ms) | on / off wall | on / off CPU | / floor wall |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for label, base, count in (("10,000 trivial tests", "trivial", N_BIG),
                               ("200 tests busy-waiting 5 ms", "spin", N_SPIN)):
        on, off = f"{base} on", f"{base} off"
        floor_on = f"{ratio(on, 'floor'):.2f}" if count == N_BIG else "–"
        floor_off = f"{ratio(off, 'floor'):.2f}" if count == N_BIG else "–"
        print(f"| {label}, monitor on | {fmt(med(wall[on]))} | {fmt(med(wall[on]) * 1000.0 / count, 2)} "
              f"| {fmt(med(cpu[on]))} | {ratio(on, off):.3f} | {ratio(on, off, cpu):.3f} | {floor_on} |")
        print(f"| {label}, monitor off | {fmt(med(wall[off]))} | {fmt(med(wall[off]) * 1000.0 / count, 2)} "
              f"| {fmt(med(cpu[off]))} | | | {floor_off} |")
    print(f"| 10,000 trivial tests, monitor on, hard limit set (600 s, never reached) "
          f"| {fmt(med(wall['trivial limit']))} | {fmt(med(wall['trivial limit']) * 1000.0 / N_BIG, 2)} "
          f"| {fmt(med(cpu['trivial limit']))} | limit / on: {ratio('trivial limit', 'trivial on'):.3f} "
          f"| limit / on: {ratio('trivial limit', 'trivial on', cpu):.3f} | {ratio('trivial limit', 'floor'):.2f} |")
    print(f"| floor: 10,000 empty threads, two at a time | {fmt(med(wall['floor']))} "
          f"| {fmt(med(wall['floor']) * 1000.0 / N_BIG, 2)} | {fmt(med(cpu['floor']))} | | | 1.00 |")
    print()
    print("| Crash | wall (ms) |")
    print("|---|---:|")
    print(f"| 10,000 trivial tests, one raising SIGSEGV, monitor on | {fmt(med(wall['crash on']))} |")
    print(f"| the same run without the crash (10,000 trivial tests, monitor on) | {fmt(med(wall['trivial on']))} |")
    print(f"| cost of the crash (per-repetition difference) | {fmt(diff('crash on', 'trivial on'))} |")
    print(f"| 1,000 tests, 100 raising SIGSEGV in pairs, 2 threads, monitor on | {fmt(med(wall['crashes on']))} |")
    print(f"| one process start: `--exact t::test_05000` of the 10,000 tests, monitor on "
          f"| {fmt(med(wall['start']))} |")
    print()


def main():
    if len(sys.argv) not in (4, 5) or (len(sys.argv) == 5 and sys.argv[4] != "monitor"):
        sys.exit("usage: measure.py BINDIR OUTDIR REPETITIONS [monitor]")
    bindir, outdir, reps = sys.argv[1], sys.argv[2], int(sys.argv[3])
    only_monitor = len(sys.argv) == 5
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit(f"measure.py needs GNU time at {GNU_TIME} for peak RSS (Debian/Ubuntu package: time)")
    os.makedirs(outdir, exist_ok=True)
    if not only_monitor:
        measure_comparison(bindir, outdir, reps)
    measure_monitor(bindir, outdir, reps)
    print(f"GoogleTest runs tests serially on one thread; zevatest uses its default thread "
          f"count (the number of CPUs). CPUs on this machine: {os.cpu_count()}.")
    print(f"Load average at the end (1, 5, 15 min): {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    main()
