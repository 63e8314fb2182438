#!/usr/bin/env python3
"""Refuses GoogleTest's GTEST_SKIP outside the one helper that wraps it.

A unit test that cannot run on a machine says so with CANNOT_RUN_HERE
(tests/unit/cannot_run.hpp): a skip on a developer's machine, a failure under
CI=true. A bare GTEST_SKIP would pass as skipped in CI, so every C and C++
source under the given paths (folders are searched recursively) must do
without it.

Usage: check_no_bare_skip.py [PATH...]   (default: tests/, bench/ and
examples/ of the repository holding this script)
Exit status 0 when there is none, 1 with each place listed."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
HELPER = ROOT / "tests" / "unit" / "cannot_run.hpp"
SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inc"}
BARE_SKIP = re.compile(r"\bGTEST_SKIP\b")


def sources(paths):
    for path in paths:
        if path.is_dir():
            yield from sorted(p for p in path.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file())
        else:
            yield path


def main(argv):
    paths = [pathlib.Path(a) for a in argv] or [ROOT / d for d in ("tests", "bench", "examples")]
    found = 0
    for source in sources(paths):
        if source.resolve() == HELPER:
            continue
        for number, line in enumerate(source.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            if BARE_SKIP.search(line):
                found += 1
                print(f"{source}:{number}: GTEST_SKIP passes as skipped under CI=true; use CANNOT_RUN_HERE "
                      f"(tests/unit/cannot_run.hpp)", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
