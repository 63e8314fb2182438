#!/usr/bin/env python3
"""Checks one sharded Bazel test run of a zevatest program.

Usage: check_logs.py TESTLOGS_DIR SHARDS NAME[=FAILURE]...
TESTLOGS_DIR is bazel-testlogs/<target>; NAME... are the entries that should
have run, together, exactly once across the shards; with =FAILURE, the entry
failed and its failure or error message in test.xml (after its file:line) starts with
FAILURE. Checks each shard's log,
its status file (test.shard) and that its test.xml is the harness's report
(test cases named after the entries, not Bazel's stand-in named after the
target) and validates against both JUnit schemas (needs xmllint)."""
import collections
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "e2e"))
import junit_schemas  # noqa: E402

# "test NAME ... RESULT" or "test NAME - should panic ... RESULT"; a name may
# itself hold " ... ", so the result is taken from the end of the line.
RESULT_LINE = re.compile(r"^test (.*?)(?: - should panic)? \.\.\. (ok|FAILED|ignored(?:, .*)?|bench:.*)$")


def main():
    logs = pathlib.Path(sys.argv[1])
    shards = int(sys.argv[2])
    expected = [a.split("=", 1)[0] for a in sys.argv[3:]]
    failures = dict(a.split("=", 1) for a in sys.argv[3:] if "=" in a)
    messages = {}
    problems = []
    ran = collections.Counter()
    reported = collections.Counter()
    for i in range(1, shards + 1):
        shard = logs / f"shard_{i}_of_{shards}"
        try:
            log = (shard / "test.log").read_text(errors="replace")
        except OSError as e:
            problems.append(f"shard {i}: no log: {e}")
            continue
        names = [m.group(1) for line in log.splitlines() if (m := RESULT_LINE.match(line))]
        ran.update(names)
        print(f"shard {i}: {len(names)} entries ran")
        if not (shard / "test.shard").exists():
            problems.append(f"shard {i}: no shard status file (test.shard)")
        try:
            cases = list(ET.parse(shard / "test.xml").getroot().iter("testcase"))
        except (OSError, ET.ParseError) as e:
            problems.append(f"shard {i}: test.xml unreadable: {e}")
            continue
        full = ["::".join(filter(None, [c.get("classname", "").replace(".", "::"), c.get("name", "")])) for c in cases]
        if any(c.get("name", "").startswith(logs.name) for c in cases):
            problems.append(f"shard {i}: test.xml is Bazel's stand-in report, not the harness's")
        reported.update(full)
        for name, c in zip(full, cases):
            # A failure, or an error (a crash, a timeout, an exception); the
            # message starts with the failure's "file:line: ".
            f = c.find("failure")
            if f is None:
                f = c.find("error")
            messages[name] = re.sub(r"^\S+:\d+: ", "", f.get("message", "")) if f is not None else None
        problems.extend(f"shard {i}: test.xml {p}" for p in junit_schemas.problems(shard / "test.xml"))
    for name in expected:
        if ran[name] != 1:
            problems.append(f"{name!r} ran {ran[name]} times across the shards")
        if reported[name] != 1:
            problems.append(f"{name!r} is reported {reported[name]} times in the shards' test.xml files")
    for name, failure in failures.items():
        if not (messages.get(name) or "").startswith(failure):
            problems.append(f"{name!r}: failure in test.xml {messages.get(name)!r}, expected {failure!r}")
    for name in sorted(set(ran) - set(expected)):
        problems.append(f"{name!r} ran but should not have")
    for p in problems:
        print("check_logs:", p, file=sys.stderr)
    print(f"check_logs: {len(expected)} entries, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
