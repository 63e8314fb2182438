#!/usr/bin/env python3
"""Checks the include graph of the harness: every `#include "..."` in src/
is written from src/ (no "../", no same-folder short form), and together
with the public headers' `#include <zevatest/...>` lines it has no edge from
a lower room to a higher one and no cycle between files.

Usage: check_includes.py [repository root]   (default: the parent of tools/)
Exit status 0 when the graph is clean, 1 with the offending edges listed.
"""
import os
import re
import sys

# The rooms from lowest to highest. A file belongs to the room of the
# longest prefix that matches its path; a file may include files of its own
# room and of any lower room. Under src/ a room is a whole folder (its
# prefix ends in "/"); ARCHITECTURE.md's room table lists these rows in this
# order (tools/check_room_table.py, CTest tools.room_table).
ROOMS = [
    ("api", ["include/zevatest/traits.hpp", "include/zevatest/body.hpp", "include/zevatest/types.hpp",
             "include/zevatest/panic.hpp"]),
    ("base", ["src/base/"]),
    ("machine", ["src/machine/"]),
    ("model", ["src/model/"]),
    ("rt", ["src/rt/"]),
    ("options", ["src/options/"]),
    ("term", ["src/term/"]),
    ("authoring", ["include/zevatest/zevatest.hpp", "include/zevatest/assert.hpp", "include/zevatest/show.hpp",
                   "include/zevatest/capture.hpp", "include/zevatest/death.hpp", "include/zevatest/gmock.hpp",
                   "include/zevatest/section.hpp", "include/zevatest/args.hpp", "src/authoring/"]),
    ("body", ["src/body/"]),
    ("benchmark", ["src/benchmark/"]),
    ("run", ["src/run/"]),
    ("monitor", ["src/monitor/"]),
    ("state", ["src/state/"]),
    ("formatters", ["src/formatters/"]),
    ("console", ["src/console/"]),
    ("entry", ["src/entry/"]),
    ("main", ["src/main.cpp"]),
]

SOURCE_EXTS = (".cpp", ".hpp", ".h", ".cc", ".ipp")
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
PUBLIC = re.compile(r'^\s*#\s*include\s+<(zevatest/[^>]+)>', re.M)


def room_of(path):
    best = None
    for rank, (name, prefixes) in enumerate(ROOMS):
        for prefix in prefixes:
            if path.startswith(prefix) and (best is None or len(prefix) > best[2]):
                best = (rank, name, len(prefix))
    return (best[0], best[1]) if best else None


def collect(root):
    files = []
    for top in ("src", "include"):
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for n in names:
                if n.endswith(SOURCE_EXTS):
                    files.append(os.path.relpath(os.path.join(dirpath, n), root).replace(os.sep, "/"))
    return sorted(files)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    files = collect(root)
    known = set(files)
    problems = []
    graph = {f: [] for f in files}

    for f in files:
        with open(os.path.join(root, f), encoding="utf-8") as fh:
            text = fh.read()
        targets = []
        for inc in QUOTED.findall(text):
            target = "src/" + inc
            if f.startswith("include/"):
                problems.append(f'{f}: public header includes a harness file "{inc}"')
            elif ".." in inc.split("/") or target not in known:
                problems.append(f'{f}: "{inc}" is not a path from src/')
            else:
                targets.append(target)
        for inc in PUBLIC.findall(text):
            target = "include/" + inc
            if target not in known:
                problems.append(f"{f}: <{inc}> is not a public header")
            else:
                targets.append(target)
        for t in targets:
            graph[f].append(t)
            a, b = room_of(f), room_of(t)
            if a is None or b is None:
                problems.append(f"{f} -> {t}: file outside every room (add it to ROOMS)")
            elif b[0] > a[0]:
                problems.append(f"upward edge: {f} ({a[1]}) -> {t} ({b[1]})")

    for f in files:
        if room_of(f) is None:
            problems.append(f"{f}: file outside every room (add it to ROOMS)")

    # Cycles between files: depth-first search, reporting each back edge's
    # cycle once.
    state = {}
    stack = []
    cycles = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in graph[node]:
            if state.get(nxt) == 1:
                cycles.append(stack[stack.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 2

    sys.setrecursionlimit(10000)
    for f in files:
        if f not in state:
            visit(f)
    for c in cycles:
        problems.append("include cycle: " + " -> ".join(c))

    if problems:
        for p in problems:
            print(p)
        print(f"check_includes: {len(problems)} problem(s) in the include graph")
        return 1
    print(f"check_includes: {len(files)} files, no upward edge, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
