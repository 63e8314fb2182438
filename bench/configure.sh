# Sourced by the bench scripts: sets `here`, `root` and `build` and
# configures the Release build of the benchmarks in build/bench.
here="$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)"
root="$(dirname "$here")"
build="$root/build/bench"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DZEVATEST_BUILD_TESTS=OFF -DZEVATEST_BUILD_BENCH=ON >/dev/null
