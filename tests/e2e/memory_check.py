#!/usr/bin/env python3
"""Peak memory of a JUnit run: a report that writes no passing test's output
must not keep it. Runs the big_output fixture (8 passing tests printing
MIB MiB each) once per format and reads the peak resident size of the
process tree (the monitor and its test process) from wait4(2).

usage: memory_check.py PROGRAM [MIB]

The JUnit run (which collects every result until the end) may use at most
2 * MIB MiB more than the JSON run (which keeps nothing); keeping the
output of all 8 tests would cost 8 * MIB. A run with a report file
(ZEVA_TEST_JUNIT_FILE), which writes every test's output, may hold it
once: 8 * MIB, plus 3 * MIB for the copies of one test's output.
"""
import os
import subprocess
import sys
import tempfile


def peak_mib(program, args, mib, **extra_env):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "BIG_OUTPUT_MIB": str(mib), "ZEVAC_BOOTSTRAP": "1",
           **extra_env}
    for k, v in os.environ.items():  # sanitizer settings
        if k.endswith("SAN_OPTIONS"):
            env[k] = v
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen([program, "--test-threads", "1", *args], stdout=out, stderr=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0, os.SEEK_END)
        size = out.tell()
    return usage.ru_maxrss / 1024, p.returncode, size


def main():
    program = sys.argv[1]
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    problems = []
    json_peak, code, _ = peak_mib(program, ["--format", "json", "-Z", "unstable-options"], mib)
    if code != 0:
        problems.append(f"JSON run: exit status {code}")
    junit_peak, code, _ = peak_mib(program, ["--format", "junit", "-Z", "unstable-options"], mib)
    if code != 0:
        problems.append(f"JUnit run: exit status {code}")
    with tempfile.TemporaryDirectory() as tmp:
        report = os.path.join(tmp, "report.xml")
        file_peak, code, _ = peak_mib(program, [], mib, ZEVA_TEST_JUNIT_FILE=report)
        file_size = os.path.getsize(report) if os.path.exists(report) else 0
    if code != 0:
        problems.append(f"run with a report file: exit status {code}")
    print(f"peak MiB: json {json_peak:.0f}, junit {junit_peak:.0f}, report file {file_peak:.0f} "
          f"(8 tests x {mib} MiB)")
    if junit_peak > json_peak + 2 * mib:
        problems.append(f"JUnit run peaked at {junit_peak:.0f} MiB against {json_peak:.0f} MiB for JSON: "
                        "it keeps output it does not write")
    # Under AddressSanitizer and ThreadSanitizer freed blocks are held back
    # or not reused for another size, so the peak there counts every
    # short-lived copy of a test's output: only the JUnit bound, about what
    # is kept, holds.
    sanitized = "ASAN_OPTIONS" in os.environ or "TSAN_OPTIONS" in os.environ
    if file_peak > json_peak + 8 * mib + 3 * mib and not sanitized:
        problems.append(f"the run with a report file peaked at {file_peak:.0f} MiB against {json_peak:.0f} MiB "
                        "for JSON: it holds the output more than once")
    if file_size < 8 * mib * 1024 * 1024:
        problems.append(f"the report file has {file_size} bytes, less than the tests printed")
    for p in problems:
        print("FAIL: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
