"""Checks that every C++ block of the README's sections on assertions and
table tests appears verbatim in fixtures/readme.cpp, which the build compiles."""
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
missing = [b for b in blocks if b not in fixture]
for b in missing:
    print("not in fixtures/readme.cpp:\n" + b, file=sys.stderr)
sys.exit(1 if missing else 0)
