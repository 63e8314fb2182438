#!/usr/bin/env python3
"""Keeps the README's tested code blocks equal to the files the tests use.

A fenced block right after `<!-- file: PATH -->` must equal PATH's text; one
after `<!-- excerpt: PATH -->` must occur in PATH line for line. PATH is
relative to the repository. Usage: check_readme.py README.md REPO_ROOT"""
import pathlib
import re
import sys

MARKED = re.compile(r"<!-- (file|excerpt): (\S+) -->\n```[a-z]*\n(.*?)```\n", re.S)


def main():
    readme = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8")
    root = pathlib.Path(sys.argv[2])
    problems = 0
    blocks = MARKED.findall(readme)
    for kind, path, block in blocks:
        text = (root / path).read_text(encoding="utf-8")
        ok = block == text if kind == "file" else ("\n" + block) in ("\n" + text)
        if not ok:
            problems += 1
            print(f"check_readme: the README's block marked '{kind}: {path}' differs from that file", file=sys.stderr)
    if readme.count("<!-- file: ") + readme.count("<!-- excerpt: ") != len(blocks):
        problems += 1
        print("check_readme: a marker is not followed directly by a fenced block", file=sys.stderr)
    print(f"check_readme: {len(blocks)} blocks checked, {problems} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
