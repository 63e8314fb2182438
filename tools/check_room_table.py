#!/usr/bin/env python3
"""Checks that ARCHITECTURE.md's room table says what the include check
enforces: its rows name the rooms of tools/check_includes.py's ROOMS, in the
same order, each with the same paths, and every room under src/ is a whole
folder (or a file of src/ itself, as main.cpp).

The table is the first Markdown table after the "## Rooms" heading; its
first column is the room's name, its second the room's paths, each in
backquotes and separated by commas.

Usage: check_room_table.py [repository root]   (default: the parent of tools/)
Exit status 0 when they agree, 1 with the differences listed."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_includes import ROOMS  # noqa: E402

CODE = re.compile(r"`([^`]*)`")


def table_rows(text):
    """(name, [paths]) for each row of the room table."""
    start = text.find("\n## Rooms\n")
    if start < 0:
        return None
    rows = []
    in_table = False
    for line in text[start:].splitlines()[2:]:
        if line.startswith("## "):
            break
        if not line.startswith("|"):
            if in_table:
                break
            continue
        in_table = True
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or set(cells[0]) <= set("-: ") or cells[0] == "room":
            continue
        name = CODE.findall(cells[0])
        rows.append((name[0] if name else cells[0], CODE.findall(cells[1])))
    return rows


def problems(root):
    with open(os.path.join(root, "ARCHITECTURE.md"), encoding="utf-8") as f:
        rows = table_rows(f.read())
    if not rows:
        return ["ARCHITECTURE.md: no room table after a \"## Rooms\" heading"]
    found = []
    expected = [(name, list(paths)) for name, paths in ROOMS]
    names = [n for n, _ in rows]
    if names != [n for n, _ in expected]:
        found.append(f"rooms in the table {names}, in ROOMS {[n for n, _ in expected]}")
    table = dict(rows)
    for name, paths in expected:
        if name in table and table[name] != paths:
            found.append(f"room {name}: the table lists {table[name]}, ROOMS {paths}")
        for p in paths:
            if p.startswith("src/") and "/" in p[len("src/"):-1] and not p.endswith("/"):
                found.append(f"room {name}: {p} is not a whole folder under src/")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = problems(root)
    for p in found:
        print(p)
    if found:
        print(f"check_room_table: {len(found)} difference(s) between ARCHITECTURE.md and ROOMS")
        return 1
    print(f"check_room_table: {len(ROOMS)} rooms agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
