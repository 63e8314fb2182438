#!/usr/bin/env bash
# Builds the zevatest-vs-GoogleTest comparison and prints the results table.
#   bench/run.sh [repetitions]      (default 5)
set -euo pipefail

reps="${1:-5}"
if ! [[ "$reps" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [repetitions]" >&2
  exit 2
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="$root/build/bench"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DZEVATEST_BUILD_TESTS=OFF -DZEVATEST_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 >/dev/null

python3 "$here/measure.py" "$build/bench" "$build/bench-out" "$reps"
