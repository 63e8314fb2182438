#!/usr/bin/env bash
# Builds the kernels under zevatest and Google Benchmark (libbenchmark-dev)
# and compares them in interleaved rounds.
#   bench/gbench.sh [rounds] [cpu]   (default 5 rounds, on the first CPU;
#                                     cpu "all" leaves the programs unpinned)
set -euo pipefail

rounds="${1:-5}"
cpu="${2:-}"
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]] || ! [[ -z "$cpu" || "$cpu" == all || "$cpu" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 [rounds] [cpu|all]" >&2
  exit 2
fi

source "$(dirname "${BASH_SOURCE[0]}")/configure.sh"
cmake --build "$build" -j2 --target bench_zeva_kernels bench_gbench_kernels >/dev/null

python3 "$here/gbench_compare.py" "$build/bench/bench_zeva_kernels" "$build/bench/bench_gbench_kernels" \
  "$build/gbench-out" "$rounds" ${cpu:+"$cpu"}
