#!/usr/bin/python3
"""Checks that the second pass of the engine tests really goes through the shared library.

    loaded_twins.py CTEST BUILD_DIR LIBRARY

Every test labelled loaded_engine must set ZORBINEL_ENGINE to LIBRARY and be the twin of a
test of the first pass (its name without "loaded."), and each suite that has engine tests
(e2e, reliability, swarm where it is built) must have some in the second pass.
"""

import json
import subprocess
import sys

SUITES = ("e2e", "reliability", "swarm")


def tests_of(ctest, build, *options):
    listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1", *options],
                             check=True, capture_output=True, timeout=60).stdout
    return json.loads(listing)["tests"]


def environment_of(test):
    for item in test.get("properties", []):
        if item["name"] == "ENVIRONMENT":
            return item["value"]
    return []


def main(ctest, build, library):
    names = {test["name"] for test in tests_of(ctest, build)}
    loaded = tests_of(ctest, build, "-L", "loaded_engine")
    faults = []
    for test in loaded:
        name = test["name"]
        if not name.startswith("loaded."):
            faults.append(f"{name}: labelled loaded_engine without the name loaded.*")
        elif name[len("loaded."):] not in names:
            faults.append(f"{name}: no test {name[len('loaded.'):]} in the first pass")
        if f"ZORBINEL_ENGINE={library}" not in environment_of(test):
            faults.append(f"{name}: ZORBINEL_ENGINE is not {library}")
    for suite in SUITES:
        built = any(name.startswith(f"{suite}.") for name in names)
        if built and not any(test["name"].startswith(f"loaded.{suite}.") for test in loaded):
            faults.append(f"no engine test of {suite} in the second pass")
    for fault in faults:
        print(fault)
    print(f"{len(loaded)} tests in the second pass, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
