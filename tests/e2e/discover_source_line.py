#!/usr/bin/env python3
"""zevatest_discover_tests' listing step gives each CTest test the property
DEF_SOURCE_LINE, "<file>:<line>" of the test's definition.

Runs cmake/ZevatestAddTests.cmake on a fixture (as the POST_BUILD step does),
then reads the CTest script it wrote through CMake itself, with add_test and
set_tests_properties standing in for CTest's, and checks that each test's
line in the fixture's source holds the test's name. A ZEVA_TEST_LIST_FORMAT
of the caller's own does not change what is discovered.

usage: discover_source_line.py CMAKE ADD_TESTS_SCRIPT PROGRAM SOURCE_ROOT
       discover_source_line.py --tests-file FILE CMAKE - PROGRAM SOURCE_ROOT
(the second form checks the CTest script a consumer's build wrote)"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

# Records each test and its properties as JSON lines in READER_OUT; the
# arguments arrive as CTest would see them (bracket arguments and all).
READER = r"""
function(add_test name)
endfunction()
function(set_tests_properties name)
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 2 ${last} 2)
    math(EXPR j "${i} + 1")
    set(line "{}")
    _reader_string(line test "${name}")
    _reader_string(line property "${ARGV${i}}")
    _reader_string(line value "${ARGV${j}}")
    file(APPEND "${READER_OUT}" "${line}\n")
  endforeach()
endfunction()
# Sets member <key> of the JSON object in <var> to the string <text>.
function(_reader_string var key text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(JSON out SET "${${var}}" "${key}" "\"${text}\"")
  string(REPLACE "\n" "" out "${out}")  # one line: string(JSON) indents
  set(${var} "${out}" PARENT_SCOPE)
endfunction()
file(WRITE "${READER_OUT}" "")
include("${TESTS_FILE}")
"""


def bracket(text):
    eq = "="
    while f"]{eq}]" in text + "]":
        eq += "="
    return f"[{eq}[{text}]{eq}]"


def read_tests_file(cmake, tests_file, work):
    """{test: {property: [value, ...]}} of a CTest script, read by CMake."""
    reader = os.path.join(work, "reader.cmake")
    with open(reader, "w", encoding="utf-8") as f:
        f.write(READER)
    out = os.path.join(work, "properties.jsonl")
    subprocess.run([cmake, f"-DTESTS_FILE={tests_file}", f"-DREADER_OUT={out}", "-P", reader], check=True,
                   timeout=120)
    properties = {}
    with open(out, encoding="utf-8") as f:
        for line in f:
            record = json.loads(line)
            properties.setdefault(record["test"], {}).setdefault(record["property"], []).append(record["value"])
    return properties


def discover(cmake, script, program, work, env):
    tests_file = os.path.join(work, "tests.cmake")
    params = {"program": program, "emulator": "", "working_dir": work, "extra_args": "", "properties": "",
              "prefix": "", "suffix": "", "test_list": "listed", "timeout": "60", "ctest_file": tests_file,
              "xml_output_dir": ""}
    params_file = os.path.join(work, "params.cmake")
    with open(params_file, "w", encoding="utf-8") as f:
        for key, value in params.items():
            f.write(f"set(_zt_{key} {bracket(value)})\n")
    subprocess.run([cmake, f"-DZEVATEST_PARAMS_FILE={params_file}", "-P", script], check=True, env=env,
                   timeout=120)
    return read_tests_file(cmake, tests_file, work)


def listing(program):
    env = {"PATH": os.environ.get("PATH", ""), "ZEVAC_BOOTSTRAP": "1"}
    out = subprocess.run([program, "--list", "-Z", "unstable-options", "--format", "json"], env=env,
                         capture_output=True, text=True, check=True, timeout=60).stdout
    events = [json.loads(l) for l in out.splitlines()]
    return [e["name"] for e in events if e.get("event") == "discovered"]


def spellings(name):
    """The ways the fixture spells a name as a C++ string literal: escaped,
    raw, or with its non-ASCII bytes as \\x escapes."""
    escaped = json.dumps(name, ensure_ascii=False)
    hex_escaped = '"' + "".join(c if c.isascii() else "".join(f"\\x{b:02x}" for b in c.encode())
                                for c in name) + '"'
    return [escaped, f'R"({name})"', hex_escaped]


def check(properties, names, root):
    problems = []
    if sorted(properties) != sorted(names):
        problems.append(f"CTest tests {sorted(properties)} are not the listed entries {sorted(names)}")
    for name in names:
        values = properties.get(name, {}).get("DEF_SOURCE_LINE", [])
        if len(values) != 1:
            problems.append(f"{name!r}: DEF_SOURCE_LINE set {len(values)} times")
            continue
        file, _, line = values[0].rpartition(":")
        if not line.isdigit() or not file:
            problems.append(f"{name!r}: DEF_SOURCE_LINE {values[0]!r} is not <file>:<line>")
            continue
        path = file if os.path.isabs(file) else os.path.join(root, file)
        try:
            with open(path, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError as e:
            problems.append(f"{name!r}: DEF_SOURCE_LINE {values[0]!r}: {e}")
            continue
        at = int(line)
        if not 1 <= at <= len(lines) or not any(s in lines[at - 1] for s in spellings(name)):
            problems.append(f"{name!r}: line {at} of {file} does not define it: "
                            f"{lines[at - 1] if 1 <= at <= len(lines) else '(past the end)'!r}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tests-file", help="check this CTest script, written by a build, instead of "
                        "running ADD_TESTS_SCRIPT (which may then be '-')")
    parser.add_argument("cmake")
    parser.add_argument("add_tests_script")
    parser.add_argument("program")
    parser.add_argument("source_root", help="relative source paths are relative to this folder")
    args = parser.parse_args()
    names = listing(args.program)
    if len(names) < 2:
        print(f"discover_source_line: the program lists {names}", file=sys.stderr)
        return 1
    problems = []
    if args.tests_file:
        with tempfile.TemporaryDirectory() as work:
            problems += check(read_tests_file(args.cmake, args.tests_file, work), names, args.source_root)
    else:
        base_env = {k: v for k, v in os.environ.items() if not k.startswith("ZEVA")}
        for label, extra in [("", {}), (" with ZEVA_TEST_LIST_FORMAT=terse", {"ZEVA_TEST_LIST_FORMAT": "terse"})]:
            with tempfile.TemporaryDirectory() as work:
                try:
                    properties = discover(args.cmake, args.add_tests_script, args.program, work,
                                          {**base_env, **extra})
                except subprocess.CalledProcessError as e:
                    problems.append(f"discovery{label} failed: {e}")
                    continue
                problems += [p + label for p in check(properties, names, args.source_root)]
    for p in problems:
        print(f"discover_source_line: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
