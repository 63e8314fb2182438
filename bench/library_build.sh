#!/usr/bin/env bash
# The CPU cost of building the zevatest library from scratch, as a project
# that adds it with add_subdirectory or FetchContent builds it (the library
# and its main(), with the project's defaults for a non-top-level build),
# beside GoogleTest with gMock built from Debian's source package with its
# own CMake project (gtest, gtest_main, gmock, gmock_main).
#
#   bench/library_build.sh [repetitions] [build type]   (default 3, Release)
#
# Each repetition configures both into fresh folders (not measured), then
# builds them one after the other with -j2, zevatest first, without a
# compiler cache. CPU time is user + system time of the build and every
# process it waits for (GNU time's %U and %S), so other work on the machine
# changes it little; wall time is shown for reference only. Prints each
# repetition, then the medians and the ratio zevatest / GoogleTest.
set -euo pipefail

reps="${1:-3}"
build_type="${2:-Release}"
if ! [[ "$reps" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [repetitions] [build type]" >&2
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

# measure NAME SOURCE_DIR: configures into a fresh folder and prints
# "NAME user sys wall" for the build.
measure() {
  local name=$1 src=$2 dir="$work/$1"
  rm -rf "$dir"
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
  /usr/bin/time -f "$name %U %S %e" -o "$work/time.txt" cmake --build "$dir" -j2 >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
  cat "$work/time.txt"
}

echo "build type $build_type, $reps repetitions, -j2, $(nproc) CPUs, $(c++ --version | head -1)"
: >"$work/results.txt"
for ((i = 1; i <= reps; i++)); do
  measure zevatest "$work/consumer" | tee -a "$work/results.txt"
  measure googletest "$gtest_src" | tee -a "$work/results.txt"
done

python3 - "$work/results.txt" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    name, user, sys_, wall = line.split()
    rows.setdefault(name, []).append((float(user) + float(sys_), float(wall)))
med = {n: (statistics.median(c for c, _ in r), statistics.median(w for _, w in r)) for n, r in rows.items()}
print(f"{'median':<12}{'CPU s':>8}{'wall s':>8}")
for n in ("zevatest", "googletest"):
    print(f"{n:<12}{med[n][0]:>8.1f}{med[n][1]:>8.1f}")
print(f"CPU ratio zevatest / googletest: {med['zevatest'][0] / med['googletest'][0]:.2f}")
PY
