"""The interval log that the swarm's code writes, read by a reader no one here wrote:
HdrHistogram's own HistogramLogProcessor (Debian's libhdrhistogram-java on
default-jre-headless). It must read every series of a known timeline and print the same counts
and percentiles as this code computes for the same data, to the bucket: HdrHistogram prints the
highest value of the bucket that holds a percentile, where this code stops at the exact maximum,
so the two agree on the bucket, not always on the value. HdrHistogram 2.1.11 picks a
percentile's rank as this code does (the ceiling of the wanted count, 99.9 % of 1,000 being the
999th), which the sample's edge cases hold it to.

The programs come from the environment: HLOG_SAMPLE_BIN (the sample's writer), JAVA_BIN and
HDRHISTOGRAM_JAR (left empty by CMake when missing: the test then skips, saying which).
"""

import json
import os
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import hdrhistogram_reader  # noqa: E402  (found through the line above)

TIMEOUT = 60
SERIES = ["", "rank-0", "rank-1", "rank-2", "rank-3"]  # "" is the merged, untagged series
INTERVAL = [("Int_Count", "count"), ("Int_50%", "p50"), ("Int_90%", "p90"),
            ("Int_Max", "max")]
TOTAL = [("Total_Count", "count"), ("Total_50%", "p50"), ("Total_90%", "p90"),
         ("Total_99%", "p99"), ("Total_99.9%", "p99_9"), ("Total_99.99%", "p99_99"),
         ("Total_Max", "max")]


@pytest.fixture(scope="module")
def sample(tmp_path_factory):
    folder = tmp_path_factory.mktemp("hlog")
    written = subprocess.run([os.environ["HLOG_SAMPLE_BIN"], str(folder / "sample.hlog")],
                             capture_output=True, timeout=TIMEOUT, check=True)
    return folder, json.loads(written.stdout)


def test_every_tag_is_found(sample):
    folder, _ = sample
    listed = subprocess.run(hdrhistogram_reader.command() + ["-i", str(folder / "sample.hlog"),
                                                             "-listtags"],
                            capture_output=True, timeout=TIMEOUT)
    assert listed.returncode == 0, listed.stderr.decode()
    assert listed.stdout.decode().splitlines() == [
        "Tags found in input file:", "[NO TAG (default)]", "rank-0", "rank-1", "rank-2",
        "rank-3"]


@pytest.mark.parametrize("tag", SERIES, ids=["merged"] + SERIES[1:])
def test_same_counts_and_percentiles_to_the_bucket(sample, tag):
    folder, ours = sample
    rows = hdrhistogram_reader.processed(folder / "sample.hlog",
                                         folder / f"processed-{tag or 'untagged'}", tag)
    expected = ours[tag]
    assert len(rows) == len(expected)
    for row, interval in zip(rows, expected):
        # The processor stamps each interval with its end, in seconds from StartTime.
        assert row["Timestamp"] == interval["end"]
        for columns, ours_of in ((INTERVAL, interval["interval"]), (TOTAL, interval["total"])):
            for column, key in columns:
                where = f"{tag or 'merged'} at {interval['start']} s, {column}"
                if key == "count":
                    assert row[column] == ours_of["count"], where
                    continue
                value, lower, upper = ours_of[key]
                assert lower <= row[column] < upper, f"{where}: {row[column]} not in the " \
                                                     f"bucket [{lower}, {upper}) of our {value}"
