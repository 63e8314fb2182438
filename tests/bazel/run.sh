#!/usr/bin/env bash
# Runs zevatest programs under the real Bazel (Debian's bazel-bootstrap),
# offline: installs zevatest, copies this workspace and the example's sources
# into a temporary directory, and checks Bazel's test protocol:
#  - the example with shard_count = 3: every entry runs exactly once across
#    the shards, each shard creates its status file and writes its test.xml;
#  - a test that calls exit(0) leaves test.exited_prematurely behind;
#  - --test_filter selects;
#  - a hung test under a short timeout is stopped and named in test.xml.
# Bazel's output root is in the temporary directory and its server is shut
# down at the end. Exits 77 when a tool is missing, 1 when a check failed.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

for tool in bazel cmake ninja c++ python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "bazel: skipped, $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
ws="$work/ws"
bazel_() { (cd "$ws" && bazel --output_user_root="$work/bazel" --nohome_rc "$@"); }
cleanup() {
  [ -d "$work/bazel" ] && bazel_ shutdown >/dev/null 2>&1
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
started=$SECONDS
step() { printf -- '--- %s (%ds)\n' "$*" $((SECONDS - started)); }
fail() { echo "bazel: FAILED: $*" >&2; failures=$((failures + 1)); }

step "build and install zevatest"
cp -r "$here/." "$ws"
mkdir -p "$ws/examples" && cp "$root"/examples/*.cpp "$root"/examples/*.hpp "$ws/examples/"
# The default preset's settings (one file at a time, its flags): in a CI run
# its compiler cache already holds these objects.
if ! { cmake -S "$root" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEVATEST_BUILD_TESTS=OFF \
         -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DZEVATEST_UNITY_BUILD=OFF \
         -DZEVATEST_WERROR="${ZEVATEST_WERROR:-OFF}" &&
       cmake --build "$work/build" && cmake --install "$work/build" --prefix "$ws/zevatest"; } >"$work/cmake.log" 2>&1; then
  cat "$work/cmake.log" >&2
  fail "zevatest build"
  exit 1
fi

step "bazel test, three shards"
bazel_ test //:strings_demo //:exits_early >"$work/test.log" 2>&1
status=$?
# 3: built, and a test failed (demo::fails_on_purpose does, on purpose).
if [ "$status" != 3 ]; then
  cat "$work/test.log" >&2
  fail "bazel test exited $status, expected 3"
fi
logs="$ws/bazel-testlogs"
if [ -x "$ws/bazel-bin/strings_demo" ]; then
  mapfile -t entries < <("$ws/bazel-bin/strings_demo" --list | sed -n 's/: \(test\|benchmark\)$//p')
  echo "strings_demo lists ${#entries[@]} entries"
  python3 "$here/check_logs.py" "$logs/strings_demo" 3 "${entries[@]}" || fail "sharded run"
fi

step "a test that calls exit(0)"
[ -f "$logs/exits_early/test.exited_prematurely" ] || fail "exits_early left no test.exited_prematurely"

step "bazel test --test_filter"
bazel_ test //:strings_demo --test_filter=strutil::trim >"$work/filter.log" 2>&1
status=$?
[ "$status" = 0 ] || fail "bazel test --test_filter=strutil::trim exited $status, expected 0"
python3 "$here/check_logs.py" "$logs/strings_demo" 3 strutil::trim::both_ends || fail "filtered run"

step "a hung test under a short timeout"
# "short" lasts 8 s here: the harness stops bz::hang a second before that.
bazel_ test //:hangs --test_timeout=8,300,900,3600 >"$work/hangs.log" 2>&1
status=$?
[ "$status" = 3 ] || { cat "$work/hangs.log" >&2; fail "bazel test //:hangs exited $status, expected 3"; }
# Bazel's summary says FAILED for the target, not TIMEOUT (it did not have to kill it).
grep -qE '^//:hangs +FAILED' "$work/hangs.log" || fail "//:hangs was not reported FAILED: $(grep '^//:hangs' "$work/hangs.log")"
python3 "$here/check_logs.py" "$logs/hangs" 2 bz::a bz::b bz::c "bz::hang=timed out after " \
  "bz::own_limit=timed out after 1 s" || fail "hung tests under Bazel"

step "done: $failures failed checks"
[ "$failures" = 0 ]
