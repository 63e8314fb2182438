#!/usr/bin/env bash
# Builds the zevatest-vs-GoogleTest comparison and prints the results table.
#   bench/run.sh [repetitions] [monitor]      (default 5; `monitor`: only the monitor's rows)
set -euo pipefail

reps="${1:-5}"
only="${2:-}"
if ! [[ "$reps" =~ ^[1-9][0-9]*$ ]] || ! [[ "$only" =~ ^(monitor)?$ ]]; then
  echo "usage: $0 [repetitions] [monitor]" >&2
  exit 2
fi

source "$(dirname "${BASH_SOURCE[0]}")/configure.sh"
if [[ -n "$only" ]]; then
  cmake --build "$build" -j2 --target bench_zeva_trivial bench_zeva_spin bench_zeva_crash bench_zeva_crashes bench_floor_threads >/dev/null
else
  cmake --build "$build" -j2 >/dev/null
fi

python3 "$here/measure.py" "$build/bench" "$build/bench-out" "$reps" $only
