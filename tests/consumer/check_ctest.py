#!/usr/bin/env python3
"""Checks the CTest tests that zevatest_discover_tests made of my_tests.cpp.

Reads `ctest --show-only=json-v1` (names, commands, properties) and, when
given, the JUnit file of `ctest --output-junit` (what each test did) and
the folder of XML_OUTPUT_DIR after the run (one report per test run)."""
import argparse
import json
import os
import sys
import xml.etree.ElementTree as ET

# Every entry of my_tests.cpp: name -> (kind, expected CTest status).
ENTRIES = {
    "ok::adds": ("test", "run"),
    "ok::prints": ("test", "run"),
    "bad::fails_on_purpose": ("test", "fail"),
    "skip::ignored": ("test", "disabled"),
    "perf::sum": ("benchmark", "run"),
    "awkward::with space": ("test", "run"),
    "awkward::\"double\" and 'single' quotes": ("test", "run"),
    "awkward::semi;colon;;": ("test", "run"),
    "awkward::[brackets] and ]==] and [=[": ("test", "run"),
    "awkward::unbalanced ]": ("test", "run"),
    "awkward::dollar $HOME ${HOME} $<CONFIG>": ("test", "run"),
    "awkward::hash # not a comment": ("test", "run"),
    "awkward::back\\slash\\": ("test", "run"),
    "-awkward::leading dash": ("test", "run"),
}


def props(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def report_files(tests, expected, folder):
    """Each test that ran has its own report file in `folder`, named in its
    environment, holding that test alone; nothing else is left there."""
    errors = []
    wanted = {}
    for ctest_name, name in expected.items():
        env = [e for e in props(tests.get(ctest_name, {})).get("ENVIRONMENT_MODIFICATION", [])
               if e.startswith("ZEVA_TEST_JUNIT_FILE=set:")]
        if len(env) != 1:
            errors.append(f"{ctest_name!r}: ZEVA_TEST_JUNIT_FILE in its environment {len(env)} times")
            continue
        path = env[0].split(":", 1)[1]
        if os.path.dirname(path) != folder:
            errors.append(f"{ctest_name!r}: report file {path!r} is not in {folder!r}")
        if ENTRIES[name][1] != "disabled":
            wanted[os.path.basename(path)] = name
    if len(wanted) != len([n for n in expected.values() if ENTRIES[n][1] != "disabled"]):
        errors.append("two tests share a report file")
    present = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    if present != sorted(wanted):
        errors.append(f"report files: missing {sorted(set(wanted) - set(present))}, "
                      f"unexpected {sorted(set(present) - set(wanted))}")
    for file, name in wanted.items():
        if file not in present:
            continue
        cases = list(ET.parse(os.path.join(folder, file)).getroot().iter("testcase"))
        module, _, short = name.rpartition("::")
        got = [(c.get("classname"), c.get("name")) for c in cases]
        if got != [(module.replace("::", ".") or "main", short)]:
            errors.append(f"{file}: test cases {got}, expected {name!r} alone")
        elif (cases[0].find("failure") is not None) != (ENTRIES[name][1] == "fail"):
            errors.append(f"{file}: the failure of {name!r} is misreported")
    return errors


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("show_only")
    ap.add_argument("--junit")
    ap.add_argument("--prefix", default="")
    ap.add_argument("--suffix", default="")
    ap.add_argument("--extra", action="append", default=[], help="one EXTRA_ARGS element")
    ap.add_argument("--label", action="append", default=[])
    ap.add_argument("--timeout", type=float)
    ap.add_argument("--workdir")
    ap.add_argument("--also", action="append", default=[], help="a further test, not discovered")
    ap.add_argument("--xml-dir", help="XML_OUTPUT_DIR, after a run of every test")
    args = ap.parse_args()

    errors = []
    with open(args.show_only, encoding="utf-8") as f:
        tests = {t["name"]: t for t in json.load(f)["tests"]}
    expected = {args.prefix + n + args.suffix: n for n in ENTRIES}
    got = set(tests) - set(args.also)
    if got != set(expected):
        errors.append(f"CTest names differ: missing {sorted(set(expected) - got)}, unexpected {sorted(got - set(expected))}")

    for ctest_name, name in expected.items():
        t = tests.get(ctest_name)
        if t is None:
            continue
        kind, _ = ENTRIES[name]
        if t["command"][1:] != ["--exact", *args.extra, "--", name]:
            errors.append(f"{ctest_name!r}: command {t['command']!r}")
        p = props(t)
        labels = set(p.get("LABELS", []))
        want_labels = set(args.label) | ({"benchmark"} if kind == "benchmark" else set())
        if labels != want_labels:
            errors.append(f"{ctest_name!r}: labels {sorted(labels)}, expected {sorted(want_labels)}")
        if p.get("DISABLED", False) != (ENTRIES[name][1] == "disabled"):
            errors.append(f"{ctest_name!r}: DISABLED is {p.get('DISABLED')}")
        if args.workdir and p.get("WORKING_DIRECTORY") != args.workdir:
            errors.append(f"{ctest_name!r}: working directory {p.get('WORKING_DIRECTORY')!r}")
        if args.timeout is not None and p.get("TIMEOUT") != args.timeout:
            errors.append(f"{ctest_name!r}: TIMEOUT {p.get('TIMEOUT')!r}")
        # CTest's TIMEOUT passed on: the harness stops a hung test a tenth
        # (one to five seconds) earlier.
        want_env = []
        if args.timeout is not None and args.timeout >= 2:
            margin = min(max(int(args.timeout) // 10, 1), 5)
            want_env = [f"ZEVA_TEST_TIMEOUT=set:{int(args.timeout) - margin}"]
        limit_env = [e for e in p.get("ENVIRONMENT_MODIFICATION", []) if e.startswith("ZEVA_TEST_TIMEOUT=")]
        if limit_env != want_env:
            errors.append(f"{ctest_name!r}: ENVIRONMENT_MODIFICATION {p.get('ENVIRONMENT_MODIFICATION')!r}, "
                          f"expected {want_env!r}")

    if args.junit:
        cases = {c.get("name"): c for c in ET.parse(args.junit).getroot().iter("testcase")}
        for ctest_name, name in expected.items():
            case = cases.get(ctest_name)
            if case is None:
                errors.append(f"{ctest_name!r}: not in CTest's JUnit file")
                continue
            want = ENTRIES[name][1]
            if case.get("status") != want:
                errors.append(f"{ctest_name!r}: status {case.get('status')!r}, expected {want!r}")
            out = case.findtext("system-out") or ""
            # --exact must have selected this one entry and nothing else.
            if want == "run" and "test result: ok. 1 passed;" not in out:
                errors.append(f"{ctest_name!r}: did not run exactly one passing test:\n{out}")
            if want == "fail" and "1 failed;" not in out:
                errors.append(f"{ctest_name!r}: did not fail in the harness:\n{out}")

    if args.xml_dir:
        errors += report_files(tests, expected, args.xml_dir)

    for e in errors:
        print("check_ctest:", e, file=sys.stderr)
    print(f"check_ctest: {len(expected)} discovered tests checked, {len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
