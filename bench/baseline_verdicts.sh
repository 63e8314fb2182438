#!/usr/bin/env bash
# Builds the verdict suite in Release and measures how often a baseline
# comparison calls an unchanged build changed, and catches a planted 2x
# slowdown (baseline_verdicts.py).
#   bench/baseline_verdicts.sh [reruns] [VAR=value ...]   (default 10 reruns, the harness's defaults)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/configure.sh"
cmake --build "$build" -j2 --target bench_zeva_verdicts >/dev/null

python3 "$here/baseline_verdicts.py" "$build/bench/bench_zeva_verdicts" "$@"
