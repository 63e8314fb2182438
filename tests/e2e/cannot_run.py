"""What a check does when it cannot run on this machine (a tool or a
privilege is missing): skipped, status 77, on a developer's machine; failed,
status 1, under CI=true, where every check must run."""
import os
import sys

SKIP = 77


def in_ci():
    return os.environ.get("CI") == "true"


def cannot_run(label, why):
    """Says why `label` cannot run and returns the exit status to end with."""
    if in_ci():
        print(f"{label}: FAILED: cannot run under CI=true: {why}", file=sys.stderr)
        return 1
    print(f"{label}: skipped, {why}")
    return SKIP
