#!/usr/bin/env python3
"""Runs the kernels under zevatest and under Google Benchmark, interleaved
(zevatest, Google Benchmark, zevatest, ...), and prints per kernel the median
of each runner's reported time over the rounds, the run-to-run coefficient of
variation of that time, and each runner's wall time per process run.

  gbench_compare.py <bench_zeva_kernels> <bench_gbench_kernels> <out dir> [rounds] [cpu]

Both programs run on one CPU, `cpu` (default: the first this process may
use; `all` leaves them free to move). The virtual CPUs of a shared host can
differ in speed for seconds at a time (one read 1.8 times slower than the
other here): a short program that stays on one of them for its whole life
then reads fast or slow, while a long one moving between them averages the
two, and the comparison measured the placement, not the runners.
"""
import json
import os
import statistics
import subprocess
import sys
import time


def timed(cmd, env, log):
    t0 = time.monotonic()
    with open(log, "w") as out:
        p = subprocess.run(cmd, env=env, stdout=out, stderr=subprocess.STDOUT)
    took = time.monotonic() - t0
    if p.returncode != 0:
        sys.exit(f"{cmd[0]} exited with {p.returncode}; see {log}")
    return took


def zeva_round(prog, out_dir):
    path = os.path.join(out_dir, "zeva.json")
    env = dict(os.environ, ZEVA_BENCH_JSON_FILE=path)
    wall = timed([prog, "--bench"], env, os.path.join(out_dir, "zeva.log"))
    with open(path) as f:
        doc = json.load(f)
    times = {b["run_name"]: (b["real_time"], b["cpu_time"]) for b in doc["benchmarks"]
             if b.get("aggregate_name") == "median"}
    return times, wall


def gbench_round(prog, out_dir):
    path = os.path.join(out_dir, "gbench.json")
    wall = timed([prog, f"--benchmark_out={path}", "--benchmark_out_format=json"], dict(os.environ),
                 os.path.join(out_dir, "gbench.log"))
    with open(path) as f:
        doc = json.load(f)
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    times = {b["name"]: (b["real_time"] * scale[b["time_unit"]], b["cpu_time"] * scale[b["time_unit"]])
             for b in doc["benchmarks"]}
    return times, wall


def cv(values):
    return statistics.stdev(values) / statistics.mean(values) * 100 if len(values) > 1 else 0.0


def main():
    zeva, gbench, out_dir = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    cpu = sys.argv[5] if len(sys.argv) > 5 else str(min(os.sched_getaffinity(0)))
    if cpu != "all":
        os.sched_setaffinity(0, {int(cpu)})
    os.makedirs(out_dir, exist_ok=True)
    z_times, g_times, z_wall, g_wall = {}, {}, [], []
    # One run of each, not counted: the first run after a build reads
    # programs and data the page cache does not hold yet (in one run, every
    # kernel of the first round came out up to twice as slow).
    zeva_round(zeva, out_dir)
    gbench_round(gbench, out_dir)
    for r in range(rounds):
        for runner, times, walls in ((zeva_round, z_times, z_wall), (gbench_round, g_times, g_wall)):
            t, w = runner(zeva if runner is zeva_round else gbench, out_dir)
            walls.append(w)
            for k, v in t.items():
                times.setdefault(k, []).append(v)
        print(f"round {r + 1}/{rounds} done", file=sys.stderr)
    with open("/proc/loadavg") as f:
        load = f.read().split()[:3]
    where = "free to move between CPUs" if cpu == "all" else f"both on CPU {cpu}"
    print(f"{rounds} interleaved rounds, {where}; load average at the end: {' '.join(load)} "
          f"on {os.cpu_count()} CPUs")
    # Each runner's time per iteration: the median over the rounds of what it
    # reported (zevatest: its median; Google Benchmark: its mean), in wall
    # and thread CPU time, and the CV of that figure across the rounds.
    print(f"{'kernel':<12} {'clock':<5} {'zeva ns':>12} {'gbench ns':>12} {'ratio':>6} {'zeva CV%':>9} "
          f"{'gbench CV%':>10}")
    for k in sorted(z_times):
        for i, clock in enumerate(("wall", "cpu")):
            zs = [t[i] for t in z_times[k]]
            gs = [t[i] for t in g_times.get(k, [])]
            z, g = statistics.median(zs), statistics.median(gs) if gs else float("nan")
            print(f"{k:<12} {clock:<5} {z:>12.2f} {g:>12.2f} {z / g:>6.3f} {cv(zs):>9.2f} {cv(gs):>10.2f}")
    # Every round's figures, for a second look at an outlier.
    with open(os.path.join(out_dir, "rounds.json"), "w") as f:
        json.dump({"zeva": z_times, "gbench": g_times, "zeva_wall": z_wall, "gbench_wall": g_wall}, f, indent=1)
    zw, gw = statistics.median(z_wall), statistics.median(g_wall)
    print(f"wall time per run (all kernels): zeva {zw:.2f} s, gbench {gw:.2f} s, ratio {zw / gw:.3f}")


if __name__ == "__main__":
    main()
