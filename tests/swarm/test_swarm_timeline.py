"""zorbinel-swarm's timelines end to end: --interval's bad values, and one launch of 2 clients
whose rank 1 is stopped for a second mid-run. Its merged timeline must show the stall in the
intervals that the stall covered on the clock the interval log's BaseTime is read on (so the
intervals are counted from the common start on every rank), its last interval must be partial
and marked, and HdrHistogram's own HistogramLogProcessor must read its interval log and print
the same counts and percentiles as the JSON document, to the bucket.

The programs come from the environment: ZORBINEL_SWARM_BIN, ZORBINEL_MKFILE_BIN, MPIRUN_BIN,
and JAVA_BIN and HDRHISTOGRAM_JAR (left empty by CMake when missing: the Java test then skips,
saying which).
"""

import json
import os
import re
import signal
import subprocess
import sys
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import hdrhistogram_reader  # noqa: E402  (found through the line above)

from test_swarm_e2e import MKFILE, SWARM, TIMEOUT, finish, ranks_of, read_until, run, start_swarm

SECONDS = 3
INTERVAL = 0.4  # 7.5 intervals: the last, from 2.8 s, is partial
STALL = 1.0  # seconds rank 1 is stopped; at least one whole interval lies inside
MARGIN = 0.05  # how far the stall's start and end may lie from the moments the signals were sent


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    folder = tmp_path_factory.mktemp("timeline")
    subprocess.run([MKFILE, str(folder / "sample.dat"), "--records", "100"], check=True,
                   capture_output=True, timeout=TIMEOUT)
    return folder


@pytest.mark.parametrize("value,fault", [
    ("0", "the interval must be longer than 0 seconds"),
    ("-0.5", "the interval must be longer than 0 seconds"),
    ("3", "the interval must not be longer than a run (--seconds 2)"),
    ("fast", "the interval must be a number of seconds, such as 1 or 0.5"),
    ("1s", "the interval must be a number of seconds, such as 1 or 0.5"),
    ("nan", "the interval must be a number of seconds, such as 1 or 0.5"),
    ("0.00001", "a run of 2 seconds would have more than 100000 intervals"),
])
def test_bad_intervals_are_refused_with_the_usage(folder, value, fault):
    # Read before MPI starts, so without mpirun; with it, rank 0 says the same once.
    _, help_text, _ = run([SWARM, "--help"], folder)
    status, out, err = run([SWARM, "sample.dat", "--seconds", "2", f"--interval={value}"],
                           folder)
    assert (status, out, err) == (2, "", f"zorbinel-swarm: --interval {value}: {fault}.\n\n"
                                         + help_text)


@pytest.fixture(scope="module")
def stalled(folder):
    """The launch, the moments rank 1 was stopped and let go (seconds since the epoch), its
    JSON document and the interval log's path."""
    process = start_swarm(2, ["sample.dat", "--type", "11", "--seconds", str(SECONDS),
                              "--interval", str(INTERVAL), "--per-client", "--progress",
                              "--json", "stall.json", "--hlog", "stall.hlog"], folder)
    try:
        read_until(process.stderr, r"progress: 2 clients, second 1:", [])
        rank1 = ranks_of(process.pid)[1]
        stopped = time.time()
        os.kill(rank1, signal.SIGSTOP)
        time.sleep(STALL)
        resumed = time.time()
        os.kill(rank1, signal.SIGCONT)
        status, _, err = finish(process)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
    assert status == 0, err
    assert not [name for name in os.listdir(folder) if ".tmp." in name]
    document = json.loads((folder / "stall.json").read_text())
    return stopped, resumed, document, folder / "stall.hlog"


def base_time(hlog):
    text = hlog.read_text()
    start = re.search(r"^#\[StartTime: ([\d.]+) \(seconds since epoch\), ", text, re.M)
    base = re.search(r"^#\[BaseTime: ([\d.]+) \(seconds since epoch\)\]$", text, re.M)
    assert start and base and start.group(1) == base.group(1)
    return float(base.group(1))


def test_the_intervals_tile_the_run_and_the_last_is_partial(stalled):
    _, _, document, _ = stalled
    assert document["interval"] == INTERVAL
    (entry,) = document["runs"]
    intervals = entry["intervals"]
    starts = [round(k * INTERVAL, 9) for k in range(8)]
    assert [i["start"] for i in intervals] == pytest.approx(starts)
    assert [i["end"] for i in intervals] == pytest.approx(starts[1:] + [SECONDS])
    assert [i["partial"] for i in intervals] == [False] * 7 + [True]
    assert all(i["clients"] == 2 for i in intervals)
    assert sum(i["iterations"] for i in intervals) == entry["iterations"]
    for i in intervals:
        assert i["rate"] == pytest.approx(i["iterations"] / (i["end"] - i["start"]))
        assert i["client_rate"]["min"] + i["client_rate"]["max"] == pytest.approx(i["rate"])
        latency = list(i["latency"].values())
        assert latency == sorted(latency)
    assert max(i["latency"]["max"] for i in intervals) == entry["latency"]["max"]


def test_the_stall_shows_in_the_intervals_it_covered(stalled):
    stopped, resumed, document, hlog = stalled
    base = base_time(hlog)
    stall = (stopped - base + MARGIN, resumed - base - MARGIN)
    (entry,) = document["runs"]
    idle = [(i["start"], i["end"]) for i in entry["intervals"] if i["client_rate"]["min"] == 0]
    inside = [(i["start"], i["end"]) for i in entry["intervals"]
              if stall[0] <= i["start"] and i["end"] <= stall[1]]
    assert inside, f"no whole interval in the stall {stall}"
    assert set(inside) <= set(idle)
    # Rank 0 ran on; rank 1 was idle only next to the stall (on a busy machine a client may be
    # kept off the processor for a while, but not for a whole further interval).
    assert all(i["iterations"] > 0 for i in entry["intervals"])
    assert all(start < stall[1] + INTERVAL and end > stall[0] - INTERVAL
               for start, end in idle), (idle, stall)


def processed(hlog, tag):
    """HdrHistogram's CSV of one series (tag "" for the merged one), as numbers."""
    return hdrhistogram_reader.processed(hlog, hlog.parent / f"processed-{tag or 'merged'}", tag)


def bucket(value):
    """The lower bound of the bucket that holds value: two significant digits, HdrHistogram's
    layout (one by one below 256, then 128 buckets per power of two)."""
    value = int(value)
    shift = max(value.bit_length() - 8, 0)
    return value >> shift << shift


def test_hdrhistogram_reads_the_interval_log_as_the_document_says(stalled):
    _, _, document, hlog = stalled
    (entry,) = document["runs"]
    rows = processed(hlog, "")
    assert len(rows) == len(entry["intervals"])
    for row, interval in zip(rows, entry["intervals"]):
        where = f"interval from {interval['start']} s"
        assert row["Timestamp"] == pytest.approx(interval["end"], abs=0.002), where
        assert row["Int_Count"] == interval["iterations"], where
        for column, key in (("Int_50%", "p50"), ("Int_90%", "p90"), ("Int_Max", "max")):
            assert bucket(row[column]) == bucket(interval["latency"][key]), (where, column)
    # Added up, the intervals are the run.
    assert rows[-1]["Total_Count"] == entry["iterations"]
    for column, key in (("Total_50%", "p50"), ("Total_90%", "p90"), ("Total_99%", "p99"),
                        ("Total_99.9%", "p99_9"), ("Total_Max", "max")):
        assert bucket(rows[-1][column]) == bucket(entry["latency"][key]), column
    # Each client's own series, tagged.
    for client in entry["per_client"]:
        rows = processed(hlog, f"rank-{client['rank']}")
        assert len(rows) == len(entry["intervals"])
        assert rows[-1]["Total_Count"] == client["iterations"]
