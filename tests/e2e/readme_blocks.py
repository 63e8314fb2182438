"""Checks that every C++ block of the README's sections on assertions and
table tests appears verbatim in fixtures/readme.cpp, which the build compiles.

usage: readme_blocks.py README FIXTURE [HEADING FILE]...
Each further pair: the C++ blocks of the section under HEADING (up to the
next heading of any level) appear verbatim in FILE."""
import pathlib
import re
import sys

readme = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8")
fixture = pathlib.Path(sys.argv[2]).read_text(encoding="utf-8")
start = readme.index("### Assertions and checks")
end = readme.index("### Output capture", start)
blocks = re.findall(r"```cpp\n(.*?)```", readme[start:end], re.S)
if not blocks:
    sys.exit("no C++ blocks found in the README's assertion sections")
missing = [("fixtures/readme.cpp", b) for b in blocks if b not in fixture]
pairs = sys.argv[3:]
for heading, path in zip(pairs[::2], pairs[1::2]):
    at = readme.index(heading + "\n")
    following = re.search(r"\n#+ ", readme[at + len(heading):])
    section = readme[at:at + len(heading) + following.start()] if following else readme[at:]
    found = re.findall(r"```cpp\n(.*?)```", section, re.S)
    if not found:
        sys.exit(f"no C++ blocks found under {heading!r}")
    text = pathlib.Path(path).read_text(encoding="utf-8")
    missing += [(path, b) for b in found if b not in text]
for where, b in missing:
    print(f"not in {where}:\n" + b, file=sys.stderr)
sys.exit(1 if missing else 0)
