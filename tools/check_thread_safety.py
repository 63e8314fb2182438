#!/usr/bin/env python3
"""Runs clang's thread-safety analysis over the harness.

1. A probe: a field guarded by a zevatest::Mutex, read once under a
   LockGuard (must compile) and once without (must be refused with a
   -Wthread-safety diagnostic). This shows that the annotations in
   src/base/thread_annotations.hpp are live, not empty macros.
2. Every source file under src/ that sees src/base/mutex.hpp, directly or
   through other headers, is checked with -fsyntax-only and the given flags
   (which should hold -Wthread-safety -Werror), all of them in one batch (a
   file that includes each, as the library's unity build compiles them):
   the standard headers are then parsed once, not once per file.

Usage: check_thread_safety.py <repository root> <clang++> [flag...]
Exit status 0 when everything passes, 1 otherwise.
"""
import os
import re
import subprocess
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
MUTEX_HEADER = "base/mutex.hpp"

PROBE = """
#include "base/mutex.hpp"
struct Counter {
    zevatest::Mutex mu;
    int n ZEVA_GUARDED_BY(mu) = 0;
};
int read(Counter& c) {
#ifdef LOCKED
    zevatest::LockGuard g(c.mu);
#endif
    return c.n;
}
"""


def sees_mutex(src, rel, memo):
    """Whether the file src/<rel> includes the mutex header, transitively."""
    if rel == MUTEX_HEADER:
        return True
    if rel in memo:
        return memo[rel]
    memo[rel] = False  # cycles (there should be none) count as "no"
    path = os.path.join(src, rel)
    if not os.path.isfile(path):
        return False
    with open(path, encoding="utf-8") as f:
        text = f.read()
    memo[rel] = any(sees_mutex(src, inc, memo) for inc in INCLUDE.findall(text))
    return memo[rel]


def compile_cmd(root, clang, flags, path):
    return [clang, "-std=c++20", "-fsyntax-only", "-I", os.path.join(root, "src"),
            "-I", os.path.join(root, "include")] + flags + [path]


def main():
    root, clang, flags = sys.argv[1], sys.argv[2], sys.argv[3:]
    failed = False

    with tempfile.TemporaryDirectory() as tmp:
        probe = os.path.join(tmp, "probe.cpp")
        with open(probe, "w", encoding="utf-8") as f:
            f.write(PROBE)
        base = compile_cmd(root, clang, ["-Wthread-safety", "-Werror"], probe)
        locked = subprocess.run(base + ["-DLOCKED"], capture_output=True, text=True)
        if locked.returncode != 0:
            print("probe: reading the guarded field under the lock was refused:\n" + locked.stderr)
            failed = True
        unlocked = subprocess.run(base, capture_output=True, text=True)
        if unlocked.returncode == 0 or "-Wthread-safety" not in unlocked.stderr:
            print("probe: reading the guarded field without the lock was not reported:\n" + unlocked.stderr)
            failed = True

    src = os.path.join(root, "src")
    memo = {}
    selected = []
    for dirpath, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith(".cpp"):
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), src)
            if sees_mutex(src, rel, memo):
                selected.append(rel)
    checked = len(selected)
    if selected:
        with tempfile.TemporaryDirectory() as tmp:
            batch = os.path.join(tmp, "batch.cpp")
            with open(batch, "w", encoding="utf-8") as f:
                f.writelines('#include "%s"\n' % os.path.join(src, rel) for rel in sorted(selected))
            r = subprocess.run(compile_cmd(root, clang, flags, batch), capture_output=True, text=True)
            if r.returncode != 0:
                print(r.stderr)
                failed = True
    if checked == 0:
        print("no source file includes %s" % MUTEX_HEADER)
        failed = True
    print("%d source files checked" % checked)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
