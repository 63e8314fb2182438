#!/usr/bin/env python3
"""What a failing test's very long output costs, monitor on and off.

Runs bench_big_output (one failing test printing N MiB, one passing test)
with its output sent to /dev/null, under the monitor (the default) and in
one process (ZEVA_TEST_MONITOR=0), interleaved, and prints wall time and
the peak of the summed resident memory of the harness and its test
processes (sampled every 10 ms from /proc), median of the repetitions.

usage: big_output.py PROGRAM [MIB [REPETITIONS]]"""
import os
import statistics
import subprocess
import sys
import time


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def family(pid):
    """pid and its descendants."""
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                todo.extend(int(x) for x in f.read().split())
        except OSError:
            pass
    return out


def run(program, mib, monitor):
    env = dict(os.environ, BIG_OUTPUT_MIB=str(mib), ZEVA_TEST_MONITOR="1" if monitor else "0")
    start = time.monotonic()
    p = subprocess.Popen([program, "--test-threads", "2"], env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    peak = 0
    while p.poll() is None:
        peak = max(peak, sum(rss_kib(q) for q in family(p.pid)))
        time.sleep(0.01)
    wall = time.monotonic() - start
    if p.returncode != 101:
        sys.exit(f"status {p.returncode}, expected 101 (monitor {'on' if monitor else 'off'})")
    return wall, peak / 1024.0


def main():
    program = sys.argv[1]
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else 1024
    reps = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    rows = {True: [], False: []}
    for _ in range(reps):
        for monitor in (True, False):
            rows[monitor].append(run(program, mib, monitor))
    print(f"| {mib} MiB failing output | wall (s) | peak RSS, all processes (MiB) |")
    print("|---|---|---|")
    for monitor in (True, False):
        wall = statistics.median(w for w, _ in rows[monitor])
        peak = statistics.median(m for _, m in rows[monitor])
        print(f"| monitor {'on' if monitor else 'off'} | {wall:.2f} | {peak:.0f} |")
    on = statistics.median(w for w, _ in rows[True])
    off = statistics.median(w for w, _ in rows[False])
    print(f"\nwall ratio on/off: {on / off:.2f}")


if __name__ == "__main__":
    main()
