#!/usr/bin/env bash
# Installs zevatest into a temporary prefix and consumes it as a user would:
# find_package + zevatest_discover_tests (POST_BUILD and PRE_TEST, every
# option), pkg-config, add_subdirectory, FetchContent (the README's block,
# fetching this checkout's HEAD with git, and a source directory), a moved
# prefix, and programs whose listing crashes or hangs. Also keeps the README's snippets
# equal to the files used here. The installed build is a Release build with
# -Wall -Wextra -Werror, as a strict project would build zevatest's sources.
#
# Usage: tests/consumer/run.sh. Exits 0 when every check passed, 77 when a
# needed tool is missing, 1 otherwise (after running every check).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

for tool in cmake ctest ninja c++ pkg-config python3 git; do
  if ! command -v "$tool" >/dev/null; then
    echo "consumer: skipped, $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CMAKE_GENERATOR=Ninja
failures=0
started=$SECONDS
step() { printf -- '--- %s (%ds)\n' "$*" $((SECONDS - started)); }
fail() { echo "consumer: FAILED: $*" >&2; failures=$((failures + 1)); }
# Runs a command quietly; shows its output when it fails.
quiet() {
  if ! "$@" >"$work/last.log" 2>&1; then
    cat "$work/last.log" >&2
    return 1
  fi
}
# A consumer project in $work/$1 made of the CMakeLists.txt in $here/$2 and the test program.
project() {
  mkdir -p "$work/$1"
  cp "$here/$2/CMakeLists.txt" "$here/my_tests.cpp" "$work/$1/"
}

step "README snippets"
python3 "$here/check_readme.py" "$root/README.md" "$root" || fail "README snippets"

step "build and install zevatest (Release, -Wall -Wextra -Werror)"
# The README's install commands, run from the repository's root, with the
# warning flags of a strict project's build (CMake reads CXXFLAGS on a first
# configure only, hence the fresh build folder).
rm -rf "$root/build/install"
if ! (cd "$root" && PREFIX="$work/installed" CXXFLAGS="-Wall -Wextra -Werror" quiet sh -e "$here/install.sh"); then
  echo "$(grep -c 'error: ' "$work/last.log") errors in all" >&2
  fail "install (zevatest's sources must build at -O3 with -Wall -Wextra -Werror)"
  exit 1
fi
grep -q -- '-Wall -Wextra -Werror' "$root/build/install/CMakeCache.txt" || fail "the install build did not use CXXFLAGS"
for f in include/zevatest/zevatest.hpp lib/libzevatest.a lib/libzevatest_main.a bin/zevatest \
         lib/cmake/zevatest/zevatestConfig.cmake lib/cmake/zevatest/zevatestConfigVersion.cmake \
         lib/cmake/zevatest/ZevatestDiscoverTests.cmake lib/pkgconfig/zevatest.pc; do
  [ -f "$work/installed/$f" ] || fail "not installed: $f"
done
if grep -rIl -e "$work" -e "$root" "$work/installed"; then
  fail "installed text files name the build machine's paths (above)"
fi
# Everything below uses the moved tree: the package must not need its
# install location.
mv "$work/installed" "$work/prefix"
prefix="$work/prefix"

step "find_package consumer, POST_BUILD discovery"
project fp find_package
if quiet cmake -S "$work/fp" -B "$work/fp/b" -DCMAKE_PREFIX_PATH="$prefix" && quiet cmake --build "$work/fp/b"; then
  ctest --test-dir "$work/fp/b" --show-only=json-v1 >"$work/fp.json"
  ctest --test-dir "$work/fp/b" -j2 --output-junit "$work/fp.xml" >"$work/fp.log" 2>&1 &&
    fail "ctest passed although bad::fails_on_purpose fails"
  python3 "$here/check_ctest.py" "$work/fp.json" --junit "$work/fp.xml" --workdir "$work/fp/b" ||
    fail "find_package consumer's CTest tests"
  # Each test's DEF_SOURCE_LINE is the line of my_tests.cpp that defines it
  # (CTest 3.25 leaves the property out of --show-only=json-v1: read the
  # script the build wrote).
  python3 "$root/tests/e2e/discover_source_line.py" --tests-file "$work/fp/b/my_tests_zevatest1_tests.cmake" \
    cmake - "$work/fp/b/my_tests" "$work/fp" || fail "find_package consumer's DEF_SOURCE_LINE properties"
  grep -q 'skip::ignored .*Not Run (Disabled)' "$work/fp.log" || fail "ctest does not report skip::ignored as Not Run (Disabled)"
  ctest --test-dir "$work/fp/b" -N -LE benchmark | grep -qx 'Total Tests: 13' || fail "ctest -LE benchmark does not leave out the benchmark"
  # A version the package does not promise is refused.
  sed 's/zevatest 0.1 CONFIG/zevatest 1.0 CONFIG/' "$here/find_package/CMakeLists.txt" >"$work/fp/CMakeLists.txt"
  cmake -S "$work/fp" -B "$work/fp/v" -DCMAKE_PREFIX_PATH="$prefix" >"$work/v.log" 2>&1 &&
    fail "find_package(zevatest 1.0) accepted version 0.1"
else
  fail "find_package consumer build"
fi

step "every option, PRE_TEST discovery"
project opt options
if quiet cmake -S "$work/opt" -B "$work/opt/b" -DCMAKE_PREFIX_PATH="$prefix" && quiet cmake --build "$work/opt/b"; then
  ls "$work/opt/b"/*_tests.cmake >/dev/null 2>&1 && fail "PRE_TEST listed the tests at build time"
  ctest --test-dir "$work/opt/b" --show-only=json-v1 >"$work/opt.json"
  # Every test writes its own report into XML_OUTPUT_DIR, even with a report
  # file named for the whole run.
  ZEVA_TEST_JUNIT_FILE="$work/opt/shared.xml" ctest --test-dir "$work/opt/b" -j2 --output-junit "$work/opt.xml" >/dev/null 2>&1
  [ -e "$work/opt/shared.xml" ] && fail "a test wrote the report file named outside XML_OUTPUT_DIR"
  python3 "$here/check_ctest.py" "$work/opt.json" --junit "$work/opt.xml" --prefix "pre: " --suffix "/post" \
    --extra=--test-threads --extra=1 --label consumer --timeout 42 --workdir "$work/opt/b/run_here" --also listed_count \
    --xml-dir "$work/opt/b/reports" ||
    fail "PRE_TEST consumer's CTest tests"
  # TEST_LIST holds every name but the two with brackets, which a CMake
  # list cannot hold (the suffix keeps back\slash\ from ending in "\").
  count=$(python3 -c 'import json,sys; print([t for t in json.load(open(sys.argv[1]))["tests"] if t["name"] == "listed_count"][0]["command"][1])' "$work/opt.json")
  [ "$count" = 12 ] || fail "TEST_LIST has $count names, expected 12"
else
  fail "options consumer build"
fi

step "listings that crash or hang"
project broken broken
cp "$here/broken/"*.cpp "$work/broken/"
if quiet cmake -S "$work/broken" -B "$work/broken/b" -DCMAKE_PREFIX_PATH="$prefix"; then
  if cmake --build "$work/broken/b" --target aborts >"$work/aborts.log" 2>&1; then
    fail "a program that aborts while listing built fine"
  else
    for text in "the listing failed" "Program: $work/broken/b/aborts" "static initialiser gives up"; do
      grep -qF "$text" "$work/aborts.log" || fail "abort message lacks '$text'"
    done
  fi
  if timeout 60 cmake --build "$work/broken/b" --target hangs >"$work/hangs.log" 2>&1; then
    fail "a program that hangs while listing built fine"
  else
    for text in "the listing took longer than" "Program: $work/broken/b/hangs" "static initialiser sleeps"; do
      grep -qF "$text" "$work/hangs.log" || fail "hang message lacks '$text'"
    done
  fi
  quiet cmake --build "$work/broken/b" --target hangs_pretest || fail "hangs_pretest build"
  if timeout 60 ctest --test-dir "$work/broken/b" -R never >"$work/pretest.log" 2>&1; then
    fail "ctest passed although a PRE_TEST listing hangs"
  else
    for text in "the listing took longer than" "Program: $work/broken/b/hangs_pretest" "static initialiser sleeps"; do
      grep -qF "$text" "$work/pretest.log" || fail "PRE_TEST failure message lacks '$text'"
    done
  fi
else
  fail "broken consumer configure"
fi

step "pkg-config consumer"
mkdir -p "$work/pc" && cp "$here/my_tests.cpp" "$here/pkgconfig/build.sh" "$work/pc/"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
libs=$(pkg-config --libs zevatest)
for flag in -lzevatest_main -lzevatest -pthread -ldl; do
  [[ " $libs " == *" $flag "* ]] || fail "pkg-config --libs lacks $flag: $libs"
done
if (cd "$work/pc" && quiet sh build.sh); then
  out=$("$work/pc/my_tests" --exact ok::adds 2>&1) || fail "my_tests --exact ok::adds exited $?"
  [[ "$out" == *"1 passed; 0 failed"* ]] || fail "pkg-config build did not run ok::adds: $out"
  "$work/pc/my_tests" >/dev/null 2>&1
  status=$?
  [ "$status" = 101 ] || fail "the whole pkg-config program exited $status, expected 101"
else
  fail "pkg-config build"
fi
unset PKG_CONFIG_PATH

# Configures, builds and lists the consumer project in $work/$1 that builds
# zevatest's sources itself; the rest are configure arguments.
build_consumer() {
  local name=$1
  shift
  quiet cmake -S "$work/$name" -B "$work/$name/b" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" &&
    quiet cmake --build "$work/$name/b" -- -k 0 || return 1
  ctest --test-dir "$work/$name/b" -N | grep -q 'Total Tests: 14' ||
    { ctest --test-dir "$work/$name/b" -N; echo "expected the 14 entries of my_tests only" >&2; return 1; }
  # zevatest's warning flags stay on zevatest's own targets.
  [ "$name" = sub ] || return 0
  python3 -c 'import json,sys; bad=[c["command"] for c in json.load(open(sys.argv[1])) if c["file"].endswith("my_tests.cpp") and "-Wall" in c["command"]]; sys.exit(1 if bad else 0)' \
    "$work/$name/b/compile_commands.json" || { echo "-Wall reached the consumer's target" >&2; return 1; }
}

# These check how zevatest's sources fit into a project; the installed
# build above compiled each source on its own, so here the library compiles
# in batches (ZEVATEST_UNITY_BUILD), which takes about a fifth of the time.
step "add_subdirectory consumer"
mkdir -p "$work/sub" && ln -s "$root" "$work/sub/zevatest"
project sub subdirectory
build_consumer sub -DZEVATEST_UNITY_BUILD=ON || fail "add_subdirectory consumer"

step "FetchContent consumer (git clone of the block's GIT_TAG)"
# The README's block as pasted, with only its URL replaced by a repository
# that holds this checkout's HEAD commit as main (what main is once this
# checkout is merged) and its tags: the fetch takes the GIT_TAG the README
# names, and a name the repository lacks fails the step. Uncommitted changes
# are not in that repository.
served="$work/served.git"
project fetched fetchcontent
sed -i "s|https://example.com/zevatest.git|file://$served|" "$work/fetched/CMakeLists.txt"
if cmp -s "$here/fetchcontent/CMakeLists.txt" "$work/fetched/CMakeLists.txt"; then
  fail "the FetchContent block no longer names https://example.com/zevatest.git"
elif ! { quiet git init --bare "$served" && quiet git -C "$served" symbolic-ref HEAD refs/heads/main &&
         quiet git -C "$served" config receive.shallowUpdate true &&  # a shallow CI clone pushes too
         quiet git -C "$root" push --no-verify "$served" HEAD:refs/heads/main 'refs/tags/*:refs/tags/*'; }; then
  fail "a repository holding this checkout to fetch from"
elif build_consumer fetched -DZEVATEST_UNITY_BUILD=ON; then
  [ -d "$work/fetched/b/_deps/zevatest-src/.git" ] || fail "FetchContent did not clone zevatest"
else
  fail "FetchContent consumer (git clone)"
fi

step "FetchContent consumer (source directory given, no download)"
project fc fetchcontent
build_consumer fc -DZEVATEST_UNITY_BUILD=ON -DFETCHCONTENT_SOURCE_DIR_ZEVATEST="$root" ||
  fail "FetchContent consumer (source directory)"

step "done: $failures failed checks"
[ "$failures" = 0 ]
