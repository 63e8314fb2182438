#!/usr/bin/env python3
"""Every public header, compiled below C++20, stops with the harness's own
error first; under C++20 each compiles on its own.

usage: cxx20_required.py COMPILER INCLUDE_DIR"""
import os
import subprocess
import sys

MESSAGE = "zevatest needs C++20 or later"


def compile_header(compiler, include, header, std):
    return subprocess.run([compiler, f"-std={std}", "-fsyntax-only", "-I", include, "-include", header,
                           "-x", "c++", os.devnull], capture_output=True, text=True, timeout=300)


def main():
    compiler, include = sys.argv[1], sys.argv[2]
    problems = 0
    headers = sorted(f for f in os.listdir(os.path.join(include, "zevatest")) if f.endswith(".hpp"))
    for name in headers:
        header = f"zevatest/{name}"
        old = compile_header(compiler, include, header, "c++17")
        errors = [l for l in old.stderr.splitlines() if "error" in l]
        if old.returncode == 0 or not errors or MESSAGE not in errors[0]:
            problems += 1
            print(f"cxx20_required: {header} under C++17: first error {errors[:1]}", file=sys.stderr)
        new = compile_header(compiler, include, header, "c++20")
        if new.returncode != 0:
            problems += 1
            print(f"cxx20_required: {header} does not compile alone under C++20:\n{new.stderr}", file=sys.stderr)
    print(f"cxx20_required: {len(headers)} headers, {problems} problems")
    return 1 if problems or not headers else 0


if __name__ == "__main__":
    sys.exit(main())
