"""HdrHistogram's own HistogramLogProcessor, from Debian's libhdrhistogram-java on
default-jre-headless: the reader no one here wrote, to which the interval logs written and read
here are held. JAVA_BIN and HDRHISTOGRAM_JAR come from the environment (left empty by CMake when
missing: the test then skips, saying which)."""

import csv
import os
import subprocess

import pytest

PROCESSOR = "org.HdrHistogram.HistogramLogProcessor"
TIMEOUT = 60


def command():
    """The processor's command line, or the calling test skipped."""
    binary, jar = os.environ.get("JAVA_BIN"), os.environ.get("HDRHISTOGRAM_JAR")
    if not binary:
        pytest.skip("no java (Debian package default-jre-headless)")
    if not jar:
        pytest.skip("no hdrhistogram.jar (Debian package libhdrhistogram-java)")
    return [binary, "-cp", jar, PROCESSOR]


def processed(log, out, tag=""):
    """The processor's CSV of one series of an interval log (tag "" for the untagged one),
    written to out, as rows of numbers."""
    arguments = ["-i", str(log), "-o", str(out), "-csv", "-outputValueUnitRatio", "1"]
    if tag:
        arguments += ["-tag", tag]
    done = subprocess.run(command() + arguments, capture_output=True, timeout=TIMEOUT)
    assert done.returncode == 0, done.stderr.decode()
    lines = [line for line in out.read_text().splitlines() if not line.startswith("#")]
    return [{key: float(value) for key, value in row.items()} for row in csv.DictReader(lines)]
