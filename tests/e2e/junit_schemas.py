"""Validates a JUnit report file against the two schemas in
tests/data/schemas/: the Jenkins xunit one as it is, and the Ant-style one
once the test cases' own <system-out>/<system-err> are removed (that schema
has no place for them). Needs xmllint."""
import os
import pathlib
import subprocess
import tempfile
import xml.etree.ElementTree as ET

SCHEMAS = pathlib.Path(__file__).resolve().parents[1] / "data" / "schemas"
JENKINS = SCHEMAS / "jenkins-xunit-junit-10.xsd"
ANT = SCHEMAS / "windyroad-JUnit.xsd"


def _xmllint(path, schema):
    r = subprocess.run(["xmllint", "--noout", "--schema", str(schema), str(path)], capture_output=True, text=True)
    return None if r.returncode == 0 else r.stderr.strip()


def problems(path):
    """The list of validation problems of the report at `path`."""
    found = []
    err = _xmllint(path, JENKINS)
    if err:
        found.append(f"not valid against the Jenkins schema: {err}")
    tree = ET.parse(path)
    for case in tree.getroot().iter("testcase"):
        for child in list(case):
            if child.tag in ("system-out", "system-err"):
                case.remove(child)
    fd, stripped = tempfile.mkstemp(suffix=".xml")
    os.close(fd)
    try:
        tree.write(stripped, encoding="UTF-8", xml_declaration=True)
        err = _xmllint(stripped, ANT)
    finally:
        os.remove(stripped)
    if err:
        found.append(f"not valid against the Ant schema once test output is removed: {err}")
    return found
