"""Charts of zorbinel-swarm results: scaling, per-client rates and latency percentiles."""

import json
import os
import shutil

import pytest

from plot_support import (FIXTURES, assert_plotted, assert_png, assert_svg_texts, plot, program,
                          run, svg_texts)

SWEEP = FIXTURES / "swarm-sweep.json"  # 1, 2 and 4 clients
THREE = FIXTURES / "swarm-three-clients.json"  # one run of 3 clients, no sweep
ONE = FIXTURES / "swarm-sweep-one-client.json"  # a sweep launched with a single client
REPEAT = FIXTURES / "swarm-repeat.json"  # the sweep's counts run 3 times each, around its rates
RATE = FIXTURES / "swarm-rate.json"  # format 2: a sweep of 1 and 2 clients at 2000/s in total

PANELS = ["Per-client rate, largest run", "Client (rank)",
          "Iterations/s per client (dashed: median)",
          "Latency, largest run (markers: p50, p90, p99, p99.9)", "Percentile of iterations (%)",
          "Latency per iteration (log scale)"]
SCALING = ["Scaling", "Clients", "Aggregate iterations/s"]


def ideal_share(path):
    runs = json.loads(path.read_text())["runs"]
    one, last = runs[0], runs[-1]
    return f"{last['rate'] / (one['rate'] * last['clients']) * 100:.0f} %"


def test_png_of_a_sweep_has_the_requested_size(tmp_path):
    assert_plotted(plot(SWEEP, "-o", tmp_path / "small.png", "--size", "900x300"))
    assert_png(tmp_path / "small.png", 900, 300)


@pytest.mark.parametrize("fixture, expected, absent", [
    (SWEEP, SCALING + PANELS + [
        "MKDE File StepFirst on sample.dat: 4 clients, 2 s runs, batches of 1,000",
        f"swarm-sweep.json: {ideal_share(SWEEP)} of ideal at 4",
        "swarm-sweep.json: ideal (one client × clients)",
        "swarm-sweep.json: 4 clients, lowest 92 % of highest",
        "swarm-sweep.json, 4 clients, batch means (version 1):",
        "p50 30 ns, p90 32 ns, p99 96 ns, p99.9 2.08 µs, max 45.6 µs"], []),
    (THREE, PANELS + ["swarm-three-clients.json: 3 clients, lowest 97 % of highest"], SCALING),
    (ONE, SCALING + PANELS + ["swarm-sweep-one-client.json: 100 % of ideal at 1",
                              "p50 15 ns, p90 15 ns, p99 15 ns, p99.9 15 ns, max 15 ns"], []),
    # Each client count at the median of its runs: the sweep's own rates.
    (REPEAT, SCALING + [f"swarm-repeat.json: {ideal_share(SWEEP)} of ideal at 4"], []),
    # Version 2 says how latency was timed.
    (RATE, SCALING + PANELS + [
        "swarm-rate.json, 2 clients, from each scheduled start (2000/s in total, even arrivals):"],
     []),
], ids=["sweep", "no-sweep", "sweep-of-one-client", "repeated-sweep", "fixed-rate"])
def test_svg_panels(tmp_path, fixture, expected, absent):
    assert_plotted(plot(fixture, "-o", tmp_path / "swarm.svg"))
    assert_svg_texts(tmp_path / "swarm.svg", expected, absent)


def test_several_results_overlay_with_a_legend(tmp_path):
    shutil.copy(SWEEP, tmp_path / "server-a.json")
    shutil.copy(SWEEP, tmp_path / "server-b.json")
    assert_plotted(plot("server-a.json", "server-b.json", "-o", "both.svg", cwd=tmp_path))
    texts = svg_texts(tmp_path / "both.svg")
    assert "MKDE File StepFirst: server-a.json vs server-b.json" in texts
    for name in ["server-a.json", "server-b.json"]:
        assert f"{name}: {ideal_share(SWEEP)} of ideal at 4" in texts
        assert f"{name}: 4 clients, lowest 92 % of highest" in texts
        assert f"{name}, 4 clients, batch means (version 1):" in texts


def test_results_and_log_of_the_real_swarm(tmp_path):
    swarm = os.environ.get("ZORBINEL_SWARM_BIN")
    if not swarm:
        pytest.skip("ZORBINEL_SWARM_BIN is not set")
    made = run([program("ZORBINEL_MKFILE_BIN"), "sample.dat", "--records", "100"],
               cwd=tmp_path)
    assert made.returncode == 0, made.stderr
    command = [swarm, "sample.dat", "--type", "2", "--seconds", "1", "--sweep", "--repeat", "2",
               "--json", "swarm.json", "--log", "swarm.log"]
    mpirun = shutil.which("mpirun")
    if mpirun:
        command = [mpirun, "--oversubscribe", "-np", "2", *command]
        if os.geteuid() == 0:
            command.insert(1, "--allow-run-as-root")
    swept = run(command, cwd=tmp_path, timeout=120)
    assert swept.returncode == 0, swept.stderr
    assert_plotted(plot("swarm.json", "-o", "swarm.svg", cwd=tmp_path))
    texts = svg_texts(tmp_path / "swarm.svg")
    for text in PANELS:
        assert text in texts
    if mpirun:
        assert "Scaling" in texts
    # Its results log, one line per client count of the sweep (the median of its 2 runs), reads
    # as zorbinel's does.
    assert_plotted(plot("swarm.log", "-o", "log.svg", cwd=tmp_path))
    runs = "2 runs" if mpirun else "1 run"
    assert f"swarm.log ({runs})" in svg_texts(tmp_path / "log.svg")
