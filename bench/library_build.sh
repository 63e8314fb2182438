#!/usr/bin/env bash
# The CPU cost of building the zevatest library from scratch, as a project
# that adds it with add_subdirectory or FetchContent builds it (the library
# and its main(), with the project's defaults for a non-top-level build),
# beside GoogleTest with gMock built from Debian's source package with its
# own CMake project (gtest, gtest_main, gmock, gmock_main).
#
#   bench/library_build.sh [repetitions] [build type...]
#   (default: 3 repetitions of Debug and RelWithDebInfo)
#
# Each repetition, for each build type in turn, configures both into fresh
# folders (not measured), then builds them one after the other with -j2,
# zevatest first, without a compiler cache. CPU time is user + system time of
# the build and every process it waits for (GNU time's %U and %S); wall time
# is shown for reference only. Every compile runs under compile_rss.sh, which
# records its maximum resident set size: a build's peak is its costliest
# compiler process. Prints each build, then per build type the medians and
# the ratios zevatest / GoogleTest.
set -euo pipefail

reps="${1:-3}"
shift || true
build_types=("$@")
[ ${#build_types[@]} -gt 0 ] || build_types=(Debug RelWithDebInfo)
if ! [[ "$reps" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [repetitions] [build type...]" >&2
  exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
gtest_src="${GTEST_SOURCE_DIR:-/usr/src/googletest}"
for need in /usr/bin/time cmake ninja python3; do
  command -v "$need" >/dev/null || { echo "library_build: $need is not installed" >&2; exit 77; }
done
[ -f "$gtest_src/CMakeLists.txt" ] || { echo "library_build: no GoogleTest sources in $gtest_src (package googletest)" >&2; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A consumer of zevatest's sources, as the README's add_subdirectory example.
mkdir -p "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES CXX)
add_subdirectory("$root" zevatest)
CMAKE

# No compiler cache: every object is compiled.
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
export CCACHE_DISABLE=1

# measure NAME SOURCE_DIR BUILD_TYPE: configures into a fresh folder and
# prints "NAME BUILD_TYPE user sys wall peak_kb" for the build.
measure() {
  local name=$1 src=$2 type=$3 dir="$work/$1" rss="$work/rss.txt"
  rm -rf "$dir"
  : >"$rss"
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$here/compile_rss.sh;$rss" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
  /usr/bin/time -f "$name $type %U %S %e" -o "$work/time.txt" cmake --build "$dir" -j2 >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
  echo "$(cat "$work/time.txt") $(awk '$1 > peak { peak = $1 } END { print peak + 0 }' "$rss")"
}

echo "build types ${build_types[*]}, $reps repetitions, -j2, $(nproc) CPUs, $(c++ --version | head -1)," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/results.txt"
for ((i = 1; i <= reps; i++)); do
  for type in "${build_types[@]}"; do
    measure zevatest "$work/consumer" "$type" | tee -a "$work/results.txt"
    measure googletest "$gtest_src" "$type" | tee -a "$work/results.txt"
  done
done
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$work/results.txt" "${build_types[@]}" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    name, type_, user, sys_, wall, peak_kb = line.split()
    rows.setdefault((type_, name), []).append((float(user) + float(sys_), float(wall), int(peak_kb) / 1024))
print(f"{'median':<28}{'CPU s':>8}{'wall s':>8}{'peak MB':>9}")
for type_ in sys.argv[2:]:
    med = {}
    for name in ("zevatest", "googletest"):
        r = rows[(type_, name)]
        med[name] = [statistics.median(x[k] for x in r) for k in range(3)]
        cpu, wall, peak = med[name]
        print(f"{type_ + ' ' + name:<28}{cpu:>8.1f}{wall:>8.1f}{peak:>9.0f}")
    z, g = med["zevatest"], med["googletest"]
    print(f"{type_ + ' zevatest / googletest':<28}{z[0] / g[0]:>8.2f}{'':>8}{z[2] / g[2]:>9.2f}")
PY
