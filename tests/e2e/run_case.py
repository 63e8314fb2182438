#!/usr/bin/env python3
"""Runs one end-to-end case and compares what the program did with what
the case file expects.

A case is a file cases/<name>.case: settings, one "key: value" a line
(blank lines and lines starting with "#" are ignored), then the expected
exit status, standard output, standard error and log file in sections
(the format is described in transcript.py). The settings:

  program: basic                 fixture executable, or "zevatest" for the
                                 harness executable (required)
  args: --test-threads 1 'a b'   arguments, split like a POSIX shell; may be
                                 repeated (appended). "{tmp}" is the case's
                                 scratch directory (also the working
                                 directory); "{x:ff}" is the raw byte 0xff
  env: NAME=VALUE                one variable, quoted like an argument; may
                                 be repeated. The program starts from an
                                 empty environment plus PATH plus only these
                                 (and the sanitizer option variables, if the
                                 caller has them)
  stdin: null | closed           descriptor 0: /dev/null (default) or closed
  stdout-to: file | pipe | closed | full
                                 descriptor 1: a regular file (default), a
                                 pipe, a pipe whose reader is already gone,
                                 or /dev/full
  mask: NAME                     a named mask (see MASKS below); repeatable
  replace: REGEX => TEXT         a masking regular expression of the case's
                                 own; repeatable
  sort: stdout                   compare the lines of standard output as a
                                 sorted list (runs whose order varies)
  logfile: FILE                  also compare {tmp}/FILE with the logfile
                                 section
  check: jq | junit              extra validation of standard output, run as
                                 tests of their own (see --check)
  timeout: SECONDS               default 120

Masks are applied to the program's output before the comparison and before
--bless writes it into the case file.

  run_case.py [--bless] --bin-dir DIR --zevatest PATH CASE...
  run_case.py --check jq|xml|xsd [--schema XSD] --bin-dir DIR --zevatest PATH CASE

--bless rewrites the sections of each case whose run differs from them
(the settings stay as they are) and prints the change as a unified diff.

Exit status: 0 when everything matched (or was blessed), 1 on a mismatch,
2 on a broken case, 77 when a check cannot run here (tool absent; 1 under
CI=true).
"""

import argparse
import difflib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

import transcript
from cannot_run import cannot_run


# Named masks: (regex, replacement) pairs over bytes, applied in order.
MASKS = {
    # Durations: run totals, per-test times, JSON and JUnit times.
    "time": [
        (rb"finished in \d+\.\d{2}s", b"finished in X.XXs"),
        (rb"<\d+\.\d{3}s>", b"<X.XXXs>"),
        (rb'"exec_time": [0-9.eE+-]+', b'"exec_time": N'),
        (rb' time="[0-9.eE+-]+"', b' time="T"'),
    ],
    # Benchmark figures in every format and in log lines.
    "bench": [
        (rb" *[0-9,]+\.\d{2} ns/iter \(\+/- [0-9,]+\.\d{2}\)", b" N ns/iter (+/- D)"),
        (rb"= \d+ MB/s", b"= M MB/s"),
        (rb'"median": [0-9.eE+-]+', b'"median": N'),
        (rb'"deviation": [0-9.eE+-]+', b'"deviation": D'),
        (rb'"mib_per_second": \d+', b'"mib_per_second": M'),
    ],
    # The position in a panic report, for panics raised by the harness's
    # own sources (their paths depend on the checkout).
    "panic-location": [
        (rb"(panicked at )[^\n]*?:\d+:\d+:\n", rb"\1FILE:LINE:COL:\n"),
    ],
    # Columns of source positions in the fixtures: compilers disagree on
    # the column of a position taken inside a macro expansion.
    "column": [
        (rb"(\.cpp:\d+):\d+", rb"\1:COL"),
        (rb'"(start|end)_col": \d+', rb'"\1_col": COL'),
    ],
    # The identity of a non-text panic payload's type.
    "typeid": [
        (rb"TypeId\(0x[0-9a-f]{32}\)", b"TypeId(0x...)"),
    ],
}

KEYS = {"program", "args", "env", "stdin", "stdout-to", "mask", "replace", "sort",
        "logfile", "check", "timeout"}


class CaseError(Exception):
    pass


class Case:
    def __init__(self, path):
        self.path = path
        self.name = os.path.splitext(os.path.basename(path))[0]
        self.program = None
        self.args = []
        self.env = []
        self.stdin = "null"
        self.stdout_to = "file"
        self.masks = []
        self.sort_stdout = False
        self.logfile = None
        self.checks = []
        self.timeout = 120.0
        try:
            with open(self.path, "rb") as f:
                self.text = f.read()
        except OSError as e:
            raise CaseError(f"cannot read {self.path}: {e.strerror}")
        try:
            self.head, self.expected = transcript.parse(self.text, self.path)
        except transcript.FormatError as e:
            raise CaseError(str(e))
        self._parse_settings()
        if not self.logfile and self.expected["logfile"]:
            raise CaseError(f"{self.path}: a logfile section but no 'logfile:' setting")

    def _parse_settings(self):
        for number, line in enumerate(self.head.split("\n"), 1):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            key, sep, value = line.partition(":")
            key = key.strip()
            value = value.strip()
            where = f"{self.path}:{number}"
            if not sep or key not in KEYS:
                raise CaseError(f"{where}: expected 'key: value' with a known key, got {line!r}")
            if key == "program":
                self.program = value
            elif key == "args":
                self.args += shlex.split(value)
            elif key == "env":
                words = shlex.split(value)
                if len(words) != 1 or "=" not in words[0]:
                    raise CaseError(f"{where}: env takes one NAME=VALUE")
                name, _, val = words[0].partition("=")
                self.env.append((name, val))
            elif key == "stdin":
                if value not in ("null", "closed"):
                    raise CaseError(f"{where}: stdin is null or closed")
                self.stdin = value
            elif key == "stdout-to":
                if value not in ("file", "pipe", "closed", "full"):
                    raise CaseError(f"{where}: stdout-to is file, pipe, closed or full")
                self.stdout_to = value
            elif key == "mask":
                if value not in MASKS:
                    raise CaseError(f"{where}: unknown mask {value!r} (known: {', '.join(MASKS)})")
                self.masks += MASKS[value]
            elif key == "replace":
                pattern, arrow, text = value.partition(" => ")
                if not arrow:
                    raise CaseError(f"{where}: replace takes 'REGEX => TEXT'")
                try:
                    compiled = re.compile(pattern.encode())
                except re.error as e:
                    raise CaseError(f"{where}: bad regex: {e}")
                self.masks.append((compiled.pattern, text.encode()))
            elif key == "sort":
                if value != "stdout":
                    raise CaseError(f"{where}: only 'sort: stdout' is supported")
                self.sort_stdout = True
            elif key == "logfile":
                if not value or "/" in value:
                    raise CaseError(f"{where}: logfile is a plain file name")
                self.logfile = value
            elif key == "check":
                if value not in ("jq", "junit"):
                    raise CaseError(f"{where}: check is jq or junit")
                self.checks.append(value)
            elif key == "timeout":
                self.timeout = float(value)
        if not self.program:
            raise CaseError(f"{self.path}: no 'program:'")

    def mask(self, data):
        for pattern, replacement in self.masks:
            data = re.sub(pattern, replacement, data)
        return data


def expand_arg(arg, tmp):
    """Returns the argument as bytes with {tmp} and {x:NN} expanded."""
    out = arg.replace("{tmp}", tmp).encode()
    return re.sub(rb"\{x:([0-9a-fA-F]{2})\}", lambda m: bytes([int(m.group(1), 16)]), out)


class Result:
    def __init__(self, stdout, stderr, status, logfile):
        self.stdout = stdout
        self.stderr = stderr
        self.status = status
        self.logfile = logfile


def run(case, opts):
    if case.program == "zevatest":
        exe = opts.zevatest
    else:
        exe = os.path.join(opts.bin_dir, case.program)
    exe = os.path.abspath(exe)
    if not os.path.isfile(exe):
        raise CaseError(f"{case.path}: program not found: {exe}")

    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    # Sanitizer builds are configured through these; they do not change the
    # program's own output.
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    for name, value in case.env:
        env[name] = value

    tmp = tempfile.mkdtemp(prefix=f"zevatest-e2e-{case.name}-")
    try:
        argv = [case.program.encode()] + [expand_arg(a, tmp) for a in case.args]
        env_b = {k.encode(): expand_arg(v, tmp) for k, v in env.items()}

        preexec = None
        if case.stdin == "closed":
            preexec = lambda: os.close(0)  # noqa: E731
            stdin = None
        else:
            stdin = subprocess.DEVNULL

        stdout_file = None
        to_close = []
        if case.stdout_to == "file":
            stdout_file = tempfile.TemporaryFile(dir=tmp)
            stdout = stdout_file
        elif case.stdout_to == "pipe":
            stdout = subprocess.PIPE
        elif case.stdout_to == "closed":
            r, w = os.pipe()
            os.close(r)  # no reader: the first write fails with EPIPE
            stdout = w
            to_close.append(w)
        else:
            stdout = open("/dev/full", "wb")
            to_close.append(stdout)

        try:
            proc = subprocess.Popen(argv, executable=exe, env=env_b, cwd=tmp, stdin=stdin,
                                    stdout=stdout, stderr=subprocess.PIPE, preexec_fn=preexec)
        finally:
            for c in to_close:
                if isinstance(c, int):
                    os.close(c)
                else:
                    c.close()
        try:
            out, err = proc.communicate(timeout=case.timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            raise CaseError(f"{case.path}: timed out after {case.timeout:g}s")
        if stdout_file is not None:
            stdout_file.seek(0)
            out = stdout_file.read()
            stdout_file.close()
        if out is None:
            out = b""

        logfile = None
        if case.logfile:
            path = os.path.join(tmp, case.logfile)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    logfile = f.read()
        return Result(out, err, proc.returncode, logfile)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def sorted_lines(data):
    return b"\n".join(sorted(data.split(b"\n")))


def same(case, name, expected, actual):
    if name == "stdout" and case.sort_stdout:
        return sorted_lines(expected) == sorted_lines(actual)
    return expected == actual


def diff(label, expected, actual):
    """A unified diff of two sections, in the lines of the case file."""
    lines = difflib.unified_diff(transcript.encode(expected), transcript.encode(actual),
                                 f"{label} (expected)", f"{label} (actual)", lineterm="")
    text = "".join(l + "\n" for l in lines)
    return text or f"{label}: the bytes differ ({len(expected)} expected, {len(actual)} actual)\n"


def compare(case, opts):
    res = run(case, opts)
    actual = {
        "status": f"{res.status}\n".encode(),
        "stdout": case.mask(res.stdout),
        "stderr": case.mask(res.stderr),
        "logfile": b"",
    }
    if case.logfile:
        if res.logfile is None:
            actual["logfile"] = b"(no log file was written)\n"
        else:
            actual["logfile"] = case.mask(res.logfile)
    differs = [name for name in transcript.SECTIONS
               if not same(case, name, case.expected[name], actual[name])]

    if opts.bless:
        # Sections that match (sorted output in any order) keep their text.
        parts = {name: actual[name] if name in differs else case.expected[name]
                 for name in transcript.SECTIONS}
        text = transcript.render(case.head, parts)
        if text == case.text:
            print(f"{case.name}: unchanged")
            return True
        with open(case.path, "wb") as f:
            f.write(text)
        old = case.text.decode("utf-8").split("\n")[:-1]  # both end with a line feed
        new = text.decode("utf-8").split("\n")[:-1]
        sys.stdout.writelines(l + "\n" for l in difflib.unified_diff(old, new, case.path, case.path, lineterm=""))
        print(f"{case.name}: blessed")
        return True

    for name in differs:
        expected, data = case.expected[name], actual[name]
        if name == "stdout" and case.sort_stdout:
            print(f"{case.name}: {name} differs (compared as sorted lines)")
            expected, data = sorted_lines(expected), sorted_lines(data)
        else:
            print(f"{case.name}: {name} differs")
        sys.stdout.write(diff(name, expected, data))
    print(f"{case.name}: {'MISMATCH' if differs else 'ok'}")
    return not differs


def check(case, opts):
    """Validates the case's standard output with an external tool."""
    kind = opts.check
    tool = "jq" if kind == "jq" else "xmllint"
    if shutil.which(tool) is None:
        return cannot_run(f"{case.name} ({kind} check)", f"'{tool}' is not installed")
    if kind == "xsd" and not (opts.schema and os.path.isfile(opts.schema)):
        raise CaseError(f"{case.path}: JUnit schema not found: {opts.schema}")
    res = run(case, opts)
    out = res.stdout
    if not out:
        print(f"{case.name}: no standard output to check")
        return 1
    if kind == "jq":
        if not out.endswith(b"\n"):
            print(f"{case.name}: the last JSON line has no line break")
            return 1
        lines = out[:-1].split(b"\n")
        # Each line on its own must parse as one JSON object.
        p = subprocess.run(["jq", "-R", "-c", 'fromjson | if type == "object" then 1 else error("not an object") end'],
                           input=out, capture_output=True)
        if p.returncode != 0 or p.stdout.count(b"\n") != len(lines):
            print(f"{case.name}: not one JSON object per line")
            sys.stdout.write(p.stderr.decode(errors="replace"))
            return 1
        print(f"{case.name}: {len(lines)} lines, each one JSON object")
        return 0
    with tempfile.NamedTemporaryFile(suffix=".xml") as f:
        f.write(out)
        f.flush()
        cmd = ["xmllint", "--noout"]
        if kind == "xsd":
            cmd += ["--schema", opts.schema]
        p = subprocess.run(cmd + [f.name], capture_output=True)
    sys.stdout.write(p.stderr.decode(errors="replace"))
    if p.returncode != 0:
        print(f"{case.name}: xmllint {'schema validation' if kind == 'xsd' else 'well-formedness check'} failed")
        return 1
    if out.count(b"\n") != 1 or not out.endswith(b"\n"):
        print(f"{case.name}: the report is not one line ended by a line feed")
        return 1
    print(f"{case.name}: {'valid against ' + os.path.basename(opts.schema) if kind == 'xsd' else 'well-formed'}")
    return 0


def main():
    ap = argparse.ArgumentParser(description="Run end-to-end approval cases.")
    ap.add_argument("--bin-dir", required=True, help="directory of the fixture executables")
    ap.add_argument("--zevatest", required=True, help="path of the zevatest executable")
    ap.add_argument("--bless", action="store_true",
                    help="rewrite the expected sections from this run and show the diff")
    ap.add_argument("--check", choices=("jq", "xml", "xsd"), help="validate standard output instead of comparing")
    ap.add_argument("--schema", help="XSD for --check xsd")
    ap.add_argument("cases", nargs="+")
    opts = ap.parse_args()
    if opts.check and (opts.bless or len(opts.cases) != 1):
        ap.error("--check takes exactly one case and no --bless")
    try:
        if opts.check:
            return check(Case(opts.cases[0]), opts)
        ok = True
        for path in opts.cases:
            ok = compare(Case(path), opts) and ok
        return 0 if ok else 1
    except CaseError as e:
        print(f"error: {e}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
