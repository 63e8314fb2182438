"""Checks that the README's C++ examples are built: every C++ block of its
sections from "Assertions and checks" up to "Output capture" appears
verbatim in fixtures/readme.cpp, and every block of "Your own main()" in
own_main/own_main.cpp (both compiled by the build and run by their cases)."""
import pathlib
import re
import sys

readme = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8")
CHECKED = [
    ("### Assertions and checks", "### Output capture", sys.argv[2]),
    ("### Your own main()", "## CTest discovery", sys.argv[3]),
]
failed = False
for first, last, source in CHECKED:
    start = readme.index(first)
    end = readme.index(last, start)
    blocks = re.findall(r"```cpp\n(.*?)```", readme[start:end], re.S)
    if not blocks:
        print(f"no C++ blocks found in the README between {first!r} and {last!r}", file=sys.stderr)
        failed = True
    text = pathlib.Path(source).read_text(encoding="utf-8")
    for b in blocks:
        if b not in text:
            print(f"not in {pathlib.Path(source).name}:\n" + b, file=sys.stderr)
            failed = True
sys.exit(1 if failed else 0)
