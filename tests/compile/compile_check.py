#!/usr/bin/env python3
"""Compiles one source against the public headers and checks the outcome.

usage: compile_check.py COMPILER INCLUDE_DIR SOURCE (--ok | --fails-with TEXT) [-DNAME ...]
--ok: the source must compile; --fails-with: it must not, and the compiler's
diagnostics must contain TEXT."""
import subprocess
import sys


def main():
    compiler, include, source, mode, *rest = sys.argv[1:]
    expected = None
    if mode == "--fails-with":
        expected, *rest = rest
    elif mode != "--ok":
        print(f"compile_check: unknown mode {mode}", file=sys.stderr)
        return 2
    cmd = [compiler, "-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-Werror", "-I", include, *rest, source]
    r = subprocess.run(cmd, capture_output=True, text=True)
    if expected is None:
        if r.returncode != 0:
            print(f"compile_check: {' '.join(cmd)} failed:\n{r.stderr}", file=sys.stderr)
            return 1
        return 0
    if r.returncode == 0:
        print(f"compile_check: {' '.join(cmd)} compiled, but must not", file=sys.stderr)
        return 1
    if expected not in r.stderr:
        print(f"compile_check: the diagnostic does not name {expected!r}:\n{r.stderr}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
