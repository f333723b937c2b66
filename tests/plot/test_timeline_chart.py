"""Timelines: a zorbinel-swarm run's rate and latency per interval (--timeline), and
HdrHistogram interval logs, zorbinel-swarm's and other tools', whose decoding is held to
HdrHistogram's own HistogramLogProcessor where Java is at hand."""

import json
import os
import sys

import pytest

from plot_support import (FIXTURES, PLOT, assert_plotted, assert_png, assert_svg_texts, plot, run,
                          svg_texts)

sys.path.insert(0, os.path.dirname(os.path.realpath(PLOT)))
from zorbinel_plot import hlog  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import hdrhistogram_reader  # noqa: E402  (found through the line above)

SWEEP = FIXTURES / "swarm-timeline.json"  # 1 and 2 clients, 1.5 s intervals of an 8 s run
FIXED_RATE = FIXTURES / "swarm-timeline-rate.json"  # 2 clients at a fixed rate: late, skipped
UNTAGGED = FIXTURES / "foreign-untagged.hlog"  # HdrHistogram's writer: us, 3 digits
TAGGED = FIXTURES / "foreign-tagged.hlog"  # client-a and client-b only, absolute timestamps

RUN_PANELS = ["Latency per interval (log scale)", "Seconds from the run's start",
              "Iterations/s", "Latency per iteration (log scale)", "all clients",
              "one client, lowest to highest", "p50", "p99", "max",
              "partial interval (500 ms)"]


def test_png_of_a_timeline(tmp_path):
    assert_plotted(plot(SWEEP, "--timeline", "-o", tmp_path / "timeline.png"))
    assert_png(tmp_path / "timeline.png", 1000, 720)


@pytest.mark.parametrize("fixture, options, expected, absent", [
    (SWEEP, [], RUN_PANELS + ["2 clients: rate per interval",
                              "OS File Open/Close on sample.dat: 2 clients, 8 s runs, batches "
                              "of 50: timeline"],
     ["1 client: rate per interval", "Late and skipped per interval"]),
    (SWEEP, ["--all-runs"], RUN_PANELS + ["1 client: rate per interval",
                                          "2 clients: rate per interval"], []),
    (FIXED_RATE, [], RUN_PANELS + ["Late and skipped per interval", "late", "skipped",
                                   "Iterations"], []),
], ids=["largest-run", "all-runs", "fixed-rate"])
def test_timeline_panels(tmp_path, fixture, options, expected, absent):
    assert_plotted(plot(fixture, "--timeline", *options, "-o", tmp_path / "timeline.svg"))
    assert_svg_texts(tmp_path / "timeline.svg", expected, absent)


def test_a_fixed_rate_without_a_limit_draws_no_late_panel(tmp_path):
    # zorbinel-swarm writes each interval's late and skipped as null without --latency-limit.
    document = json.loads(FIXED_RATE.read_text())
    document["latency_limit_ms"] = None
    for run_entry in document["runs"]:
        for interval in run_entry["intervals"]:
            interval["late"] = interval["skipped"] = None
    unlimited = tmp_path / "unlimited.json"
    unlimited.write_text(json.dumps(document))
    assert_plotted(plot(unlimited, "--timeline", "-o", tmp_path / "timeline.svg"))
    texts = svg_texts(tmp_path / "timeline.svg")
    assert "Latency per interval (log scale)" in texts
    assert "Late and skipped per interval" not in texts


@pytest.mark.parametrize("log, options, expected, absent", [
    (UNTAGGED, ["--hlog-unit", "us"], ["Latency over time: foreign-untagged.hlog", "p50", "p99",
                                       "max", "Seconds from the log's start",
                                       "Latency (log scale)", "100 ms"], ["client-a: p50"]),
    (TAGGED, [], ["client-a: p50", "client-a: max", "client-b: p99", "client-b: max"], ["p50"]),
    (TAGGED, ["--tag", "client-b"], ["client-b: p50", "client-b: max"], ["client-a: p50"]),
], ids=["untagged", "every-tag", "one-tag"])
def test_a_foreign_log_gives_latency_over_time(tmp_path, log, options, expected, absent):
    assert_plotted(plot(log, *options, "-o", tmp_path / "log.svg"))
    assert_svg_texts(tmp_path / "log.svg", expected, absent)


def test_our_own_log_draws_its_merged_series(tmp_path):
    sample = os.environ.get("HLOG_SAMPLE_BIN")
    if not sample:
        pytest.skip("HLOG_SAMPLE_BIN is not set (CTest sets it when zorbinel-swarm is built)")
    assert run([sample, tmp_path / "run.hlog"]).returncode == 0
    assert_plotted(plot("run.hlog", "-o", "run.svg", cwd=tmp_path))
    texts = svg_texts(tmp_path / "run.svg")
    assert {"p50", "p99", "max"} <= set(texts)
    assert "rank-0: p50" not in texts
    assert_plotted(plot("run.hlog", "--tag", "rank-3", "-o", "rank.svg", cwd=tmp_path))
    assert "rank-3: p50" in svg_texts(tmp_path / "rank.svg")


def test_option_errors_and_bad_logs_say_what_is_wrong(tmp_path):
    good = (FIXTURES / "foreign-untagged.hlog").read_text().splitlines()
    (tmp_path / "damaged.hlog").write_text("\n".join(good[:5] + ["1.000,1.000,0.9,HIST@@@"]))
    cases = [
        ([FIXTURES / "swarm-sweep.json", "--timeline"],
         "swarm-sweep.json: no run has intervals (zorbinel-swarm writes them with --interval)"),
        ([SWEEP, "--all-runs"], "--all-runs goes with --timeline"),
        ([UNTAGGED, "--timeline"],
         "--timeline draws zorbinel-swarm JSON documents, not an HdrHistogram interval log"),
        ([SWEEP, "--tag", "rank-1"], "--tag and --hlog-unit go with HdrHistogram interval logs"),
        ([TAGGED, "--tag", "rank-9"],
         "foreign-tagged.hlog: no lines tagged rank-9 (tags: client-a, client-b)"),
        (["damaged.hlog"], "damaged.hlog:6: its histogram is not base64"),
    ]
    for arguments, message in cases:
        result = plot(*arguments, "-o", "chart.png", cwd=tmp_path)
        assert (result.returncode, result.stdout) == (2, b""), arguments
        assert result.stderr.decode().endswith(f"{message}\n"), result.stderr
        assert sorted(os.listdir(tmp_path)) == ["damaged.hlog"]


# --- Decoding checked against HdrHistogram's own reader.

@pytest.mark.parametrize("log, tags", [(UNTAGGED, [""]), (TAGGED, ["client-a", "client-b"])],
                         ids=["untagged", "tagged"])
def test_decoding_matches_hdrhistograms_reader(tmp_path, log, tags):
    ours = hlog.read_hlog(log.name, log.read_text().splitlines())
    for tag in tags:
        rows = hdrhistogram_reader.processed(log, tmp_path / f"out-{tag or 'untagged'}", tag)
        intervals = ours.series[tag]
        assert len(rows) == len(intervals)
        for row, interval in zip(rows, intervals):
            # The reader stamps an interval with its end, in seconds from StartTime.
            assert float(row["Timestamp"]) == pytest.approx(interval.end, abs=1e-3)
            assert int(float(row["Int_Count"])) == interval.count
            for column, key in (("Int_50%", "p50"), ("Int_90%", "p90"), ("Int_Max", "max")):
                assert float(row[column]) == interval.latency[key], (tag, column)
