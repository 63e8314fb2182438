#!/usr/bin/env python3
"""Benchmark exports and baselines, run end to end on the benchkit fixture.

  bench_check.py <benchkit> setup       set-up is left out of the time; counters line
  bench_check.py <benchkit> baseline    save, compare unchanged, a planted 2x slowdown,
                                        a corrupt and a version-mismatched file
  bench_check.py <benchkit> compare_py  the export's rows and types; Google Benchmark's compare.py
                                        reads two runs
  bench_check.py <bench_args> gbench_names <gbench.json>
                                        table rows are named as Google Benchmark names argument
                                        sets: the export pairs by name with its JSON

Each check runs the program in a scratch directory and fails with a message.
compare_py exits 77 (skipped) when compare.py is not installed, unless CI=true.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

COMPARE_PY = os.environ.get("ZEVATEST_COMPARE_PY", "/usr/share/benchmark/compare.py")
RESULT = re.compile(r"^test (\S+) +\.\.\. bench: +([\d,]+\.\d\d) ns/iter \(\+/- [\d,.]+\)( = \d+ MB/s)?$")
BASELINE = re.compile(r"^    baseline (\S+) \(cpu time\): ([+-][\d.]+) % \(95 % CI ([+-][\d.]+) % to ([+-][\d.]+) %\), "
                      r"p = ([\d.e+-]+), median [\d,.]+ vs [\d,.]+ ns/iter, MAD [\d.]+ % vs [\d.]+ %, \d+ outliers "
                      r"in \d+ samples: (no change \(95 % CI not wholly beyond \+/-|regressed \(95 % CI wholly above \+|"
                      r"improved \(95 % CI wholly below -)([\d.]+) %\)$")


class Failure(Exception):
    pass


def fail(msg, out=""):
    raise Failure(f"FAIL: {msg}\n--- output ---\n{out}")


def run(prog, cwd, args, **env):
    full = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    for k, v in os.environ.items():
        if k.endswith("SAN_OPTIONS"):
            full[k] = v
    full.update(env)
    p = subprocess.run([prog, "--bench", "--test-threads", "1", *args], cwd=cwd, env=full,
                       capture_output=True, text=True, timeout=300)
    return p.returncode, p.stdout, p.stderr


def results(out):
    """{name: median ns} and {name: [lines after its result line]}."""
    medians, after, current = {}, {}, None
    for line in out.splitlines():
        m = RESULT.match(line)
        if m:
            current = m.group(1)
            medians[current] = float(m.group(2).replace(",", ""))
            after[current] = []
        elif current is not None and line.startswith("    "):
            after[current].append(line)
        else:
            current = None
    return medians, after


def check_setup(prog, tmp):
    rc, out, err = run(prog, tmp, ["setup::", "kit::counters", "--show-output"])
    if rc != 0:
        fail(f"status {rc}", out + err)
    medians, after = results(out)
    # The body spins for 20 us; the set-up sleeps 1 ms or copies 1 MB. The
    # median must be the body's time: at least 20 us, and within 25 % above
    # it (a preempted spin lasts longer; the set-up would add 50 % to 5000 %).
    for name in ("setup::sleep", "setup::copy_1mb"):
        if name not in medians:
            fail(f"no result line for {name}", out)
        if not 20_000 <= medians[name] <= 25_000:
            fail(f"{name}: median {medians[name]} ns/iter is not the body's 20 us (+25 %)", out)
    lines = after.get("kit::counters", [])
    if len(lines) != 1:
        fail("kit::counters: expected one counters line under --show-output", out)
    m = re.fullmatch(r"    items/s: ([\d.e+]+), hits: 3, calls_per_iter: 1, rounds: ([\d.e+]+), label: xorshift",
                     lines[0])
    if not m:
        fail(f"kit::counters: unexpected counters line {lines[0]!r}", out)
    # 64 items and 64 rounds per iteration: the same rate.
    if float(m.group(1)) <= 0 or float(m.group(1)) != float(m.group(2)):
        fail("kit::counters: items/s and the per-second counter differ", out)
    # Without --show-output the line is not shown.
    rc, out, err = run(prog, tmp, ["kit::counters"])
    if rc != 0 or "items/s" in out:
        fail("counters line shown without --show-output", out + err)


def baselines(out):
    _, after = results(out)
    found = {}
    for name, lines in after.items():
        for line in lines:
            m = BASELINE.match(line)
            if m:
                found[name] = (float(m.group(2)), float(m.group(3)), float(m.group(4)), float(m.group(5)),
                               m.group(6).split(" (")[0], float(m.group(7)))
    return found


def check_verdict(name, found, out):
    """The verdict follows from the interval and the threshold the line states."""
    change, low, high, p, verdict, threshold = found[name]
    expected = "regressed" if low > threshold else "improved" if high < -threshold else "no change"
    if verdict != expected or not low <= change <= high:
        fail(f"{name}: {verdict} with change {change} CI {low}..{high} and threshold {threshold}", out)


def check_baseline(prog, tmp):
    store = os.path.join(tmp, "store")
    # Longer batches and more of them than by default: other processes on a
    # loaded machine preempt short batches often.
    # Compared in CPU time, the default: on a machine other processes load,
    # wall time varies with the load between runs, the thread's CPU time
    # far less.
    common = {"ZEVA_BENCH_DIR": store, "ZEVA_BENCH_MIN_TIME": "0.3"}
    rc, out, err = run(prog, tmp, ["kit::"], ZEVA_BENCH_SAVE="main", **common)
    if rc != 0:
        fail(f"save: status {rc}", out + err)
    if "baseline" in out:
        fail("save alone printed a comparison", out)
    files = sorted(os.listdir(os.path.join(store, "main")))
    if files != ["kit%3A%3Acounters.samples", "kit%3A%3Amix.samples", "kit%3A%3Asteady.samples"]:
        fail(f"save: files {files}")
    with open(os.path.join(store, "main", "kit%3A%3Amix.samples")) as f:
        head = f.read().splitlines()
    if head[0] != "zevatest-bench-baseline 1" or head[1] != "benchmark kit::mix" or \
            int(head[2].split()[1]) != len(head) - 3 or len(head) < 4:
        fail(f"save: unexpected file head {head[:3]}")

    # Unchanged: no change for each. The noise threshold is 25 %: on a machine
    # loaded several times over even CPU time per iteration moved by 10 %
    # between two runs of unchanged code; the planted change is +100 %.
    rc, out, err = run(prog, tmp, ["kit::"], ZEVA_BENCH_BASELINE="main", ZEVA_BENCH_NOISE="25", **common)
    found = baselines(out)
    if rc != 0 or sorted(found) != ["kit::counters", "kit::mix", "kit::steady"]:
        fail(f"unchanged: status {rc}, comparisons for {sorted(found)}", out + err)
    for name, (change, low, high, p, verdict, threshold) in found.items():
        check_verdict(name, found, out)
        if verdict != "no change" or threshold < 25:
            fail(f"unchanged: {name}: {verdict}, change {change} CI {low}..{high}, threshold {threshold}", out)

    # A planted 2x slowdown in kit::mix: regressed, p < 0.01; without the
    # threshold the run still passes.
    rc, out, err = run(prog, tmp, ["kit::"], ZEVA_BENCH_BASELINE="main", ZEVA_BENCH_NOISE="25",
                       BENCHKIT_SLOWDOWN="kit::mix", **common)
    found = baselines(out)
    if rc != 0 or "kit::mix" not in found:
        fail(f"slowdown: status {rc}", out + err)
    for name in found:
        check_verdict(name, found, out)
    change, low, high, p, verdict, threshold = found["kit::mix"]
    if verdict != "regressed" or p >= 0.01 or not 60 <= change <= 140:
        fail(f"slowdown: kit::mix {verdict} {change} % p={p}", out)
    if found["kit::steady"][4] != "no change":
        fail("slowdown: kit::steady changed too", out)

    # With the fail threshold: kit::mix fails (status 101), the others pass;
    # the export keeps the failed benchmark's figures.
    export = os.path.join(tmp, "regressed.json")
    rc, out, err = run(prog, tmp, ["kit::"], ZEVA_BENCH_BASELINE="main", ZEVA_BENCH_NOISE="25",
                       ZEVA_BENCH_FAIL_ON_REGRESSION="50", BENCHKIT_SLOWDOWN="kit::mix",
                       ZEVA_BENCH_JSON_FILE=export, **common)
    if rc != 101 or "test kit::mix ... FAILED" not in out.replace("kit::mix      ", "kit::mix") and \
            not re.search(r"^test kit::mix +\.\.\. FAILED$", out, re.M):
        fail(f"fail threshold: status {rc}", out + err)
    if not re.search(r"^note: baseline main \(cpu time\): \+[\d.]+ % .*: regressed .*; fails: its 95 % CI lies "
                     r"above ZEVA_BENCH_FAIL_ON_REGRESSION=50 %$", out, re.M):
        fail("fail threshold: no failure note", out)
    if "1 failed; 0 ignored; 2 measured" not in out:
        fail("fail threshold: other benchmarks not measured", out)
    with open(export) as f:
        rows = {b["name"]: b for b in json.load(f)["benchmarks"]}
    if sorted(rows) != ["kit::counters", "kit::mix", "kit::steady"] or not rows["kit::mix"]["cpu_time"] > 0 or \
            rows["kit::mix"]["baseline"]["verdict"] != "regressed" or \
            not rows["kit::mix"]["baseline"]["change_ci_low"] > 0.5:
        fail(f"fail threshold: export entries {rows}")

    # A corrupt file and one of another format version: one clear error each.
    path = os.path.join(store, "main", "kit%3A%3Amix.samples")
    for text, expect in [
        ("zevatest-bench-baseline 1\nbenchmark kit::mix\nsamples 2\n1.5 1.5\nbanana\n",
         "is corrupt (line 5 is not a sample)"),
        ("zevatest-bench-baseline 1\nbenchmark kit::mix\nsamples 3\n1.5 1.5\n", "is corrupt (its sample count"),
        ("garbage", "is corrupt (its last line is cut off)"),
        ("zevatest-bench-baseline 99\nbenchmark kit::mix\nsamples 1\n1.5 1.5\n",
         "has format version 99; this build reads version 1 only"),
    ]:
        with open(path, "w") as f:
            f.write(text)
        rc, out, err = run(prog, tmp, ["kit::mix"], ZEVA_BENCH_BASELINE="main", **common)
        if rc != 101 or out.count(expect) != 1 or (out + err).count("baseline file") != 1:
            fail(f"bad file {text[:30]!r}: status {rc}, expected one {expect!r}", out + err)


def scipy_python():
    """An interpreter that imports scipy (compare.py needs it), or None."""
    for exe in (sys.executable, "python3", "/usr/bin/python3"):
        try:
            if subprocess.run([exe, "-c", "import scipy.stats"], capture_output=True).returncode == 0:
                return exe
        except OSError:
            pass
    return None


# The members of Google Benchmark's JSON rows, with their types: every row,
# then the repetition rows' and the aggregates' own.
ROW_MEMBERS = {"name": str, "family_index": int, "per_family_instance_index": int, "run_name": str,
               "run_type": str, "repetitions": int, "threads": int, "iterations": int, "real_time": (int, float),
               "cpu_time": (int, float), "time_unit": str}
ITERATION_MEMBERS = {"repetition_index": int}
AGGREGATE_MEMBERS = {"aggregate_name": str, "aggregate_unit": str}
AGGREGATES = ["mean", "median", "stddev", "cv"]


def check_rows(doc, families, repetitions, what):
    """The export's rows: per benchmark `repetitions` iteration rows, then
    the four aggregates when repeated, each with Google Benchmark's members
    and types (an int is not a bool; iterations are whole numbers)."""
    rows = doc["benchmarks"]
    for b in rows:
        members = dict(ROW_MEMBERS, **(ITERATION_MEMBERS if b.get("run_type") == "iteration" else AGGREGATE_MEMBERS))
        for key, kind in members.items():
            if key not in b or not isinstance(b[key], kind) or isinstance(b[key], bool):
                fail(f"{what}: member {key} of {b}")
        if b["time_unit"] != "ns" or b["threads"] != 1 or b["repetitions"] != repetitions:
            fail(f"{what}: row {b}")
    expected = []
    for family_index, (family, names) in enumerate(families):
        for instance, name in enumerate(names):
            expected += [(name, "iteration", family_index, instance, i) for i in range(repetitions)]
            if repetitions > 1:
                expected += [(f"{name}_{a}", "aggregate", family_index, instance, a) for a in AGGREGATES]
    got = [(b["name"], b["run_type"], b["family_index"], b["per_family_instance_index"],
            b.get("repetition_index", b.get("aggregate_name"))) for b in rows]
    if got != expected:
        fail(f"{what}: rows\n{got}\nexpected\n{expected}")
    for b in rows:
        if b["run_name"] != b["name"].rsplit("_", 1)[0] if b["run_type"] == "aggregate" else b["run_name"] != b["name"]:
            fail(f"{what}: run_name of {b}")
        if b["run_type"] == "iteration" and not (b["real_time"] > 0 and b["cpu_time"] > 0 and b["iterations"] > 0):
            fail(f"{what}: times of {b}")
        if b["run_type"] == "aggregate" and (b["iterations"] != repetitions or
                                             b["aggregate_unit"] != ("percentage" if b["aggregate_name"] == "cv"
                                                                     else "time")):
            fail(f"{what}: aggregate {b}")
    return rows


def compare_py_python():
    """(compare.py, an interpreter that imports scipy), or a skip."""
    python = scipy_python()
    if os.path.exists(COMPARE_PY) and python is not None:
        return COMPARE_PY, python
    if os.environ.get("CI") == "true":
        fail(f"{COMPARE_PY} or scipy is missing (apt-get install libbenchmark-tools python3-scipy)")
    print(f"skipped: {COMPARE_PY} or scipy is missing")
    sys.exit(77)


KIT = [("kit::counters", ["kit::counters"]), ("kit::mix", ["kit::mix"]), ("kit::steady", ["kit::steady"])]


def check_compare_py(prog, tmp):
    compare_py, python = compare_py_python()
    # One repetition, the default: one row per benchmark holding the run's
    # median, the console line's figure.
    path = os.path.join(tmp, "one.json")
    rc, out, err = run(prog, tmp, ["kit::"], ZEVA_BENCH_JSON_FILE=path, ZEVA_BENCH_MIN_TIME="0.1")
    if rc != 0:
        fail(f"json run: status {rc}", out + err)
    with open(path) as f:
        rows = {b["name"]: b for b in check_rows(json.load(f), KIT, 1, "one repetition")}
    medians, _ = results(out)
    for name, median in medians.items():
        if abs(rows[name]["real_time"] - median) > 0.01:
            fail(f"one repetition: {name} real_time {rows[name]['real_time']} is not the median {median}", out)
    counters = rows["kit::counters"]
    if counters["hits"] != 3 or counters["label"] != "xorshift" or counters["items_per_second"] <= 0 or \
            counters["bytes_per_second"] != counters["items_per_second"] * 8:
        fail(f"one repetition: counters row {counters}")

    runs = []
    for i, extra in enumerate([{}, {"BENCHKIT_SLOWDOWN": "kit::mix"}]):
        path = os.path.join(tmp, f"run{i}.json")
        rc, out, err = run(prog, tmp, ["kit::"], ZEVA_BENCH_JSON_FILE=path, ZEVA_BENCH_MIN_TIME="0.1",
                           ZEVA_BENCH_REPETITIONS="3", **extra)
        if rc != 0:
            fail(f"json run {i}: status {rc}", out + err)
        with open(path) as f:
            check_rows(json.load(f), KIT, 3, f"json run {i}")
        runs.append(path)
    p = subprocess.run([python, compare_py, "--no-color", "benchmarks", *runs], capture_output=True,
                       text=True, timeout=300)
    if p.returncode != 0:
        fail(f"compare.py: status {p.returncode}", p.stdout + p.stderr)
    # compare.py prints the medians' relative change in wall time, then in
    # CPU time. The CPU column is checked: on a loaded machine other
    # processes stretch wall time at random, not the thread's CPU time.
    m = re.search(r"^kit::mix_median\s+([+-][\d.]+)\s+([+-][\d.]+)", p.stdout, re.M)
    s = re.search(r"^kit::steady_median\s+([+-][\d.]+)\s+([+-][\d.]+)", p.stdout, re.M)
    if not m or not s or not 0.6 <= float(m.group(2)) <= 1.4 or abs(float(s.group(2))) > 0.2:
        fail("compare.py: kit::mix_median's CPU time should read about +1.0 and kit::steady_median's about 0",
             p.stdout)
    # Its U test runs over the repetitions.
    if not re.search(r"^kit::mix_pvalue\s+0\.\d{4}\s+0\.\d{4}\s+U Test, Repetitions: 3 vs 3", p.stdout, re.M):
        fail("compare.py: no U-test p-value for kit::mix", p.stdout)


def check_gbench_names(prog, tmp, gbench_json):
    """A table's rows are exported as Google Benchmark names its argument
    sets, so that the export of a ported suite pairs, by name, with
    Google Benchmark's JSON of the same benchmarks (gbench_json, recorded
    from Google Benchmark)."""
    path = os.path.join(tmp, "zeva.json")
    rc, out, err = run(prog, tmp, ["fill::", "grid::", "steps::"], ZEVA_BENCH_JSON_FILE=path,
                       ZEVA_BENCH_MIN_TIME="0.01")
    if rc != 0:
        fail(f"status {rc}", out + err)
    with open(path) as f:
        zeva = json.load(f)
    # Families in the run's order (by name), their rows in that order too.
    check_rows(zeva, [("fill", ["fill/512", "fill/64", "fill/8"]),
                      ("grid", ["grid/512/0", "grid/512/1", "grid/64/0", "grid/64/1", "grid/8/0", "grid/8/1"]),
                      ("steps", ["steps/1", "steps/2", "steps/3"])], 1, "bench_args")
    with open(gbench_json) as f:
        gbench = json.load(f)
    # compare.py pairs the rows whose names are equal (its
    # partition_benchmarks): every one of Google Benchmark's must find one.
    gb_names = {b["name"] for b in gbench["benchmarks"]}
    zeva_names = {b["name"] for b in zeva["benchmarks"]}
    if gb_names != zeva_names:
        fail(f"names differ: only Google Benchmark {sorted(gb_names - zeva_names)}, "
             f"only zevatest {sorted(zeva_names - gb_names)}")
    compare_py, python = compare_py_python()
    p = subprocess.run([python, compare_py, "--no-color", "benchmarks", gbench_json, path], capture_output=True,
                       text=True, timeout=300)
    paired = set(re.findall(r"^(\S+)\s+[+-]\d", p.stdout, re.M)) - {"OVERALL_GEOMEAN"}
    if p.returncode != 0 or paired != gb_names:
        fail(f"compare.py paired {sorted(paired)}, not {sorted(gb_names)}", p.stdout + p.stderr)


# Each check compares timings (a body's time against a spin of known
# length, two runs against each other). On a virtual machine another guest
# can slow a CPU by half for seconds, between or within runs, and a
# comparison then sees a change that is not there: a check gets three
# attempts, each from scratch, and fails only when all three do (a verdict
# that is wrong every time still fails).
ATTEMPTS = 3


def main():
    prog, what, *extra = sys.argv[1:]
    checks = {"setup": check_setup, "baseline": check_baseline, "compare_py": check_compare_py,
              "gbench_names": check_gbench_names}
    check = lambda prog, tmp: checks[what](prog, tmp, *extra)
    failures = []
    for attempt in range(ATTEMPTS):
        try:
            with tempfile.TemporaryDirectory() as tmp:
                check(prog, tmp)
        except Failure as e:
            failures.append(f"attempt {attempt + 1}: {e}")
            continue
        for f in failures:
            print(f"(passed after a failed attempt)\n{f}")
        print(f"ok: {what}")
        return
    sys.exit("\n\n".join(failures))


if __name__ == "__main__":
    main()
