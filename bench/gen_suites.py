#!/usr/bin/env python3
"""Writes the benchmark suites, once for zevatest and once for GoogleTest.

    gen_suites.py OUTDIR

Suites (the same bodies for both frameworks):
  trivial  10,000 passing tests with an empty body       (10 files of 1,000)
  print    10,000 passing tests printing one line to std::cout (10 files)
  spin     200 tests that each busy-wait 5 ms on steady_clock   (2 files)
  crash    the trivial suite with one test, c::test_05000, raising SIGSEGV;
           zevatest only (a crash ends a GoogleTest run)        (10 files)

A file is rewritten only when its content changes, so the build reuses the
objects and binaries of an earlier run.
"""
import os
import sys

CRASH_AT = 5000

SUITES = {
    # name: (test count, files, gtest suite / zevatest prefix, body, frameworks)
    "trivial": (10000, 10, "t", "", ("zeva", "gtest")),
    "print": (10000, 10, "p", 'std::cout << "line from test {i:05d}" << \'\\n\';', ("zeva", "gtest")),
    "spin": (200, 2, "s",
             "const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5); "
             "while (std::chrono::steady_clock::now() < until) {{ }}", ("zeva", "gtest")),
    "crash": (10000, 10, "c", lambda i: "std::raise(SIGSEGV);" if i == CRASH_AT else "", ("zeva",)),
    # Crashes in bulk: 100 of 1,000 tests raise SIGSEGV, in pairs that run
    # side by side on two threads.
    "crashes": (1000, 1, "k", lambda i: "std::raise(SIGSEGV);" if i % 20 in (9, 10) else "", ("zeva",)),
}

HEADERS = "#include <chrono>\n#include <iostream>\n"
# Extra includes of one suite.
SUITE_HEADERS = {"crash": "#include <csignal>\n", "crashes": "#include <csignal>\n"}


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def source(framework, name, count, files, prefix, body, part):
    per_file = count // files
    lines = []
    if framework == "zeva":
        lines.append("#include <zevatest/zevatest.hpp>\n")
    else:
        lines.append("#include <gtest/gtest.h>\n")
    lines.append(HEADERS + SUITE_HEADERS.get(name, ""))
    for i in range(part * per_file, (part + 1) * per_file):
        b = body(i) if callable(body) else body.format(i=i)
        if framework == "zeva":
            lines.append(f'ZEVA_TEST("{prefix}::test_{i:05d}") {{ {b} }}\n')
        else:
            lines.append(f"TEST({prefix}, test_{i:05d}) {{ {b} }}\n")
    return "".join(lines)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (count, files, prefix, body, frameworks) in SUITES.items():
        assert count % files == 0
        for framework in frameworks:
            for part in range(files):
                path = os.path.join(out, f"{framework}_{name}_{part}.cpp")
                write_if_changed(path, source(framework, name, count, files, prefix, body, part))


if __name__ == "__main__":
    main()
