"""Charts of results logs: the rate of each run over time, one line per log."""

import subprocess

import pytest

from plot_support import (TIMEOUT, assert_mode_of_a_new_file, assert_plotted, assert_png, plot,
                          program, run, svg_texts)


@pytest.fixture(scope="module")
def real_log(tmp_path_factory):
    """runs.log: three one-second runs, started together, each appending its line."""
    folder = tmp_path_factory.mktemp("log")
    made = run([program("ZORBINEL_MKFILE_BIN"), "sample.dat", "--records", "100"], cwd=folder)
    assert made.returncode == 0, made.stderr
    runs = [subprocess.Popen([program("ZORBINEL_BIN"), "sample.dat", "/T2", "/R1", "/Lruns.log"],
                             cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(3)]
    try:
        assert [process.wait(timeout=TIMEOUT) for process in runs] == [0, 0, 0]
    finally:
        for process in runs:
            process.kill()
    assert len((folder / "runs.log").read_text().splitlines()) == 3
    return folder / "runs.log"


def test_png_of_a_real_log_has_the_requested_size(real_log, tmp_path):
    assert_plotted(plot(real_log, "-o", tmp_path / "log.png", "--size", "900x450"))
    assert_png(tmp_path / "log.png", 900, 450)
    assert_mode_of_a_new_file(tmp_path / "log.png")


def test_svg_of_two_logs_has_one_legend_entry_per_file(real_log, tmp_path):
    (tmp_path / "other.log").write_text("2026/12/11 13:05:46, 46186600.000\n"
                                        "2026/12/11 13:07:02, 45012000.000\n")
    assert_plotted(plot(real_log, tmp_path / "other.log", "-o", tmp_path / "logs.svg"))
    texts = svg_texts(tmp_path / "logs.svg")
    for expected in ["Rate per run", "Iterations/s", "When the run ended (local time)",
                     "runs.log (3 runs)", "other.log (2 runs)"]:
        assert expected in texts


@pytest.mark.parametrize("text, legend", [
    ("2026/12/11 13:05:46, 46186600.000\n", ["one.log (1 run)"]),
    # A stopped run's rate, padded to twelve characters, and Windows line ends.
    ("2026/12/11 13:05:46, 46186600.000\r\n2026/12/11 13:06:01, 0.000       \r\n",
     ["one.log (2 runs)", "stopped run (rate 0)"]),
    # Runs a year apart, out of order, blank lines between them.
    ("2027/01/02 08:00:00, 51000000.000\n\n2026/01/02 08:00:00, 50000000.000\n",
     ["one.log (2 runs)"]),
    # zorbinel-swarm's lines of a fixed rate, with and without a latency limit.
    ("2026/12/11 13:05:46, 1999.500    , target 2000.000, p99_ns 270335, lag_p99_ns 5119\n"
     "2026/12/11 13:05:49, 1998.000    , target 2000.000, p99_ns 638975, lag_p99_ns 9215, "
     "late 2, skipped 0\n", ["one.log (2 runs)"]),
], ids=["one-run", "stopped-run-crlf", "year-apart", "swarm-fixed-rate"])
def test_edges_of_a_log(tmp_path, text, legend):
    (tmp_path / "one.log").write_bytes(text.encode())
    assert_plotted(plot("one.log", "-o", "one.svg", "--title", "Nightly", cwd=tmp_path))
    texts = svg_texts(tmp_path / "one.svg")
    assert "Nightly" in texts
    for entry in legend:
        assert entry in texts
