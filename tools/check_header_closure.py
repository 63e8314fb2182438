#!/usr/bin/env python3
"""Checks which standard headers a public header opens: a file that includes
<zevatest/zevatest.hpp> must not pay for <string>, <vector>, <memory> and
the other heavy headers ARCHITECTURE.md lists as avoided.

Usage: check_header_closure.py [--include DIR] [--header NAME] [CXX ...]

The header (default zevatest/zevatest.hpp, found under DIR, default the
repository's include/) is compiled alone with -fsyntax-only -H by each
compiler given (default: g++ and clang++ from PATH; one that is missing is
passed over, except under CI=true, where it fails the check), and every
file the compiler opened is matched against FORBIDDEN. Exit status 0 when
none was opened, 1 with each one listed with the chain that included it.
"""
import argparse
import os
import shutil
import subprocess
import sys

# Paths as they end under a standard library's include folder.
# bits/basic_string.h is std::string's definition, which <string> and
# <stdexcept> bring.
FORBIDDEN = [
    "string", "bits/basic_string.h", "string_view", "vector", "memory", "functional", "sstream", "ostream",
    "istream", "iostream", "optional", "variant", "tuple", "map", "algorithm", "type_traits", "utility", "iosfwd",
    "new", "csignal", "signal.h",
]
# zevatest/traits.hpp declares what these would give only on libstdc++, the
# library both compilers use here; elsewhere it includes <iosfwd> and
# <utility>, which bring the others.
LIBSTDCXX_ONLY = {"type_traits", "utility", "iosfwd", "new"}


def opened_files(cxx, include, header):
    """The (depth, path) of every file `cxx` opened for `#include <header>`;
    exits when the compile fails."""
    proc = subprocess.run([cxx, "-std=c++20", "-fsyntax-only", "-H", "-I", include, "-x", "c++", "-"],
                          input=f"#include <{header}>\n", capture_output=True, text=True)
    if proc.returncode != 0:
        sys.exit(f"{cxx}: <{header}> does not compile alone:\n{proc.stderr}")
    files = []
    for line in proc.stderr.splitlines():
        dots = len(line) - len(line.lstrip("."))
        if dots > 0 and line[dots:dots + 1] == " ":
            files.append((dots, os.path.normpath(line[dots + 1:].strip())))
    return files


def forbidden_name(path, libstdcxx):
    for name in FORBIDDEN:
        if name in LIBSTDCXX_ONLY and not libstdcxx:
            continue
        if path.endswith("/" + name):
            return name
    return None


def check(cxx, include, header):
    """The problems found with `cxx`: each forbidden file and how it came in."""
    files = opened_files(cxx, include, header)
    if not any(path.endswith(os.path.normpath("/" + header)) for _, path in files):
        return [f"{cxx}: -H never listed {header}: the compiler's output was not understood"]
    libstdcxx = any("/c++/" in path and "/v1/" not in path for _, path in files)
    problems = []
    chain = []
    for depth, path in files:
        del chain[depth - 1:]
        chain.append(path)
        name = forbidden_name(path, libstdcxx)
        if name is not None:
            problems.append(f"{cxx}: <{header}> opens <{name}> ({path}) through " + " -> ".join(chain[:-1]))
    return problems


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--include", default=os.path.join(root, "include"))
    parser.add_argument("--header", default="zevatest/zevatest.hpp")
    parser.add_argument("compilers", nargs="*", default=["g++", "clang++"])
    args = parser.parse_args()
    ci = os.environ.get("CI") == "true"
    problems = []
    checked = 0
    for cxx in args.compilers:
        if shutil.which(cxx) is None:
            if ci:
                problems.append(f"{cxx} not found (CI=true: every compiler is required)")
            else:
                print(f"{cxx} not found: not checked", file=sys.stderr)
            continue
        problems += check(cxx, args.include, args.header)
        checked += 1
    if checked == 0 and not problems:
        problems.append("no compiler found to check with")
    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"<{args.header}> opens none of the avoided standard headers ({checked} compiler(s))")
    return 0


if __name__ == "__main__":
    sys.exit(main())
