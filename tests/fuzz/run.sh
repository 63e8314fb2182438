#!/usr/bin/env bash
# Builds the terminfo fuzz targets with clang and runs each for N seconds
# (default 60), both at once. Usage: tests/fuzz/run.sh [seconds] [build dir]
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${2:-$root/build/fuzz}"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEVATEST_BUILD_FUZZ=ON -DZEVATEST_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target parse_fuzz expand_fuzz make_fuzz_seeds

corpus="$build/corpus"
mkdir -p "$corpus/parse" "$corpus/expand"
"$build/tests/fuzz/make_fuzz_seeds" "$corpus/parse" "$corpus/expand"

# The two targets run side by side (each fuzzes on one CPU).
for target in parse expand; do
  "$build/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=8192 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus/$target" 2>"$build/${target}_fuzz.log" &
  eval "pid_$target=\$!"
done
status=0
for target in parse expand; do
  eval "pid=\$pid_$target"
  echo "== ${target}_fuzz for ${seconds}s"
  if ! wait "$pid"; then
    status=1
    echo "${target}_fuzz FAILED; last lines of $build/${target}_fuzz.log:"
    tail -n 60 "$build/${target}_fuzz.log"
  else
    grep -E '^(Done|stat::)' "$build/${target}_fuzz.log"
  fi
done
exit "$status"
