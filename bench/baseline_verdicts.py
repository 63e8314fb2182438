#!/usr/bin/env python3
"""How often a baseline comparison calls an unchanged build changed, and
how often it catches a planted 2x slowdown.

  baseline_verdicts.py <bench_zeva_verdicts> [reruns] [VAR=value ...]

Saves one baseline of the suite (kernels/zeva_verdicts.cpp: seven
benchmarks), then runs it `reruns` times (default 10) against that baseline
unchanged and `reruns` times with `planted` doing twice the work
(BASELINE_VERDICTS_SLOW=planted), alternately, so both see the same
machine. Every run has ZEVA_BENCH_FAIL_ON_REGRESSION=10, so its exit
status says whether a CI gate would have failed it. VAR=value settings
(ZEVA_BENCH_CLOCK=wall, ZEVA_BENCH_NOISE=2, ...) apply to every run, the
save included; without any the harness's defaults are measured.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

# A comparison: under its result line, or as the failure note of a
# benchmark that failed on it (under "---- <name> stdout ----").
LINE = re.compile(r"^(?:    |note: )baseline base \((?:cpu|wall) time\): ([+-][\d.]+) % \(95 % CI ([+-][\d.]+) % to "
                  r"([+-][\d.]+) %\), p = ([\d.e+-]+), .*: (no change|regressed|improved) \(.*?([\d.]+) %\)")
OWNER = re.compile(r"^(?:test (\S+) +\.\.\. |---- (\S+) stdout ----$)")
PLANTED = "planted"


def run(prog, cwd, env):
    full = dict(os.environ, **env)
    p = subprocess.run([prog, "--bench"], cwd=cwd, env=full, capture_output=True, text=True, timeout=600)
    return p.returncode, p.stdout + p.stderr


def verdicts(out):
    """{benchmark: (verdict, change %, low %, high %, p, threshold %)}"""
    found, current = {}, None
    for line in out.splitlines():
        m = OWNER.match(line)
        if m:
            current = m.group(1) or m.group(2)
            continue
        m = LINE.match(line)
        if m and current:
            found[current] = (m.group(5), float(m.group(1)), float(m.group(2)), float(m.group(3)),
                              float(m.group(4)), float(m.group(6)))
    return found


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    prog = os.path.abspath(sys.argv[1])
    reruns = int(sys.argv[2]) if len(sys.argv) > 2 and "=" not in sys.argv[2] else 10
    settings = dict(a.split("=", 1) for a in sys.argv[2:] if "=" in a)
    with tempfile.TemporaryDirectory() as tmp:
        base = dict(settings, ZEVA_BENCH_DIR=os.path.join(tmp, "store"))
        rc, out = run(prog, tmp, dict(base, ZEVA_BENCH_SAVE="base"))
        if rc != 0:
            sys.exit(f"saving the baseline failed with status {rc}:\n{out}")
        compare = dict(base, ZEVA_BENCH_BASELINE="base", ZEVA_BENCH_FAIL_ON_REGRESSION="10")
        unchanged = collections.defaultdict(collections.Counter)
        slowed = collections.defaultdict(collections.Counter)
        statuses = {"unchanged": collections.Counter(), "slowed": collections.Counter()}
        planted = []
        worst = collections.defaultdict(float)
        for i in range(reruns):
            for kind, extra in (("unchanged", {}), ("slowed", {"BASELINE_VERDICTS_SLOW": PLANTED})):
                rc, out = run(prog, tmp, dict(compare, **extra))
                statuses[kind][rc] += 1
                found = verdicts(out)
                if len(found) != 7:
                    sys.exit(f"run {i + 1} ({kind}): {len(found)} comparisons, not 7:\n{out}")
                for name, (verdict, change, low, high, p, threshold) in found.items():
                    if kind == "unchanged":
                        unchanged[name][verdict] += 1
                        worst[name] = max(worst[name], abs(change))
                    elif name == PLANTED:
                        planted.append((verdict, change, low, p, threshold))
                    else:
                        slowed[name][verdict] += 1
    settings_text = " ".join(f"{k}={v}" for k, v in settings.items()) or "the defaults"
    print(f"{reruns} reruns against a saved baseline, {settings_text}, ZEVA_BENCH_FAIL_ON_REGRESSION=10\n")
    print("| benchmark | unchanged: no change | largest unchanged move (%) | beside the planted slowdown: no change |")
    print("|---|---:|---:|---:|")
    for name in sorted(unchanged):
        other = f"{slowed[name]['no change']}/{reruns}" if name != PLANTED else "–"
        c = unchanged[name]
        moved = f" ({c['regressed']} regressed, {c['improved']} improved)" if c["no change"] != reruns else ""
        print(f"| {name} | {c['no change']}/{reruns}{moved} | {worst[name]:.2f} | {other} |")
    total = sum(sum(c.values()) for c in unchanged.values())
    calm = sum(c["no change"] for c in unchanged.values())
    print(f"\nUnchanged: {calm}/{total} comparisons no change ({100 * calm / total:.1f} %); runs exiting 101: "
          f"{statuses['unchanged'][101]}/{reruns}.")
    caught = sum(1 for v, _, _, p, _ in planted if v == "regressed" and p < 0.01)
    print(f"Planted 2x slowdown: regressed with p < 0.01 in {caught}/{reruns} runs (change "
          f"{min(c for _, c, _, _, _ in planted):+.1f} to {max(c for _, c, _, _, _ in planted):+.1f} %, interval "
          f"low end at least {min(lo for _, _, lo, _, _ in planted):+.1f} %, threshold at most "
          f"{max(t for *_, t in planted):.1f} %, p at most {max(p for _, _, _, p, _ in planted):.1e}); runs exiting "
          f"101: {statuses['slowed'][101]}/{reruns}.")


if __name__ == "__main__":
    main()
