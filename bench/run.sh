#!/usr/bin/env bash
# Builds the comparison suites with -O2 and prints the table.
# Usage: bench/run.sh [runs] [build dir]   (defaults: 5, build/bench)
set -euo pipefail

runs="${1:-5}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${2:-$root/build/bench}"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DZEVATEST_BUILD_BENCH=ON -DZEVATEST_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2
exec python3 "$root/bench/driver.py" --bin-dir "$build/bench/bin" --runs "$runs"
