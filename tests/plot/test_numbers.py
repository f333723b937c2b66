"""The numbers on the charts: SI prefixes, the percentile axis and the percentile curve."""

import math
import os
import sys

import pytest

from plot_support import PLOT

sys.path.insert(0, os.path.dirname(os.path.realpath(PLOT)))
from zorbinel_plot import charts, inputs  # noqa: E402


@pytest.mark.parametrize("value, unit, text", [
    (0, "", "0"), (999, "", "999"), (1000, "", "1 k"), (1500, "", "1.5 k"),
    (9996, "", "10 k"), (99960, "", "100 k"), (999999, "", "1 M"),
    (46186600, "", "46.2 M"), (812e-9, "s", "812 ns"), (1.5e-6, "s", "1.5 µs"),
    (0.025, "s", "25 ms"),
])
def test_si_prefixes(value, unit, text):
    assert charts.si(value, unit) == text


@pytest.mark.parametrize("step, text", [(0, "0"), (1, "90"), (2, "99"), (3, "99.9"),
                                        (5, "99.999")])
def test_percentile_axis(step, text):
    assert charts.percentile_text(step) == text


def test_percentile_curve_is_level_within_a_bucket_and_ends_at_the_last_batch():
    # Four batches of 1000: three took 10 ns an iteration, the last 20 ns.
    curve = charts.percentile_curve([(10, 11, 3000), (20, 21, 1000)], 1000)
    end = -math.log10(1 - 0.75)
    assert curve == [(0.0, 10), (pytest.approx(end), 11), (pytest.approx(end), 20),
                     (pytest.approx(end), 21)]


@pytest.mark.parametrize("paths, names", [
    (["a/run.txt", "b/other.txt"], ["run.txt", "other.txt"]),
    # The same file name in two folders (one per server): the paths tell them apart.
    (["server-a/swarm.json", "server-b/swarm.json", "c.json"],
     ["server-a/swarm.json", "server-b/swarm.json", "c.json"]),
])
def test_inputs_are_named_by_file(paths, names):
    logs = [inputs.ResultsLog(path, []) for path in paths]
    assert inputs.display_names(logs) == names
