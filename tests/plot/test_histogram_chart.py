"""Charts of a saved zorbinel run with /H: batches per batch duration."""

import re

import pytest

from plot_support import (assert_plotted, assert_png, colour_pixels, plot, png_pixels, program,
                          run, svg_texts)

BLUE = (0x00, 0x72, 0xB2)  # the first series' colour


@pytest.fixture(scope="module")
def saved_run(tmp_path_factory):
    """A one-second Step First run with /H, its standard output saved as run.txt."""
    folder = tmp_path_factory.mktemp("run")
    made = run([program("ZORBINEL_MKFILE_BIN"), "sample.dat", "--records", "100"], cwd=folder)
    assert made.returncode == 0, made.stderr
    result = run([program("ZORBINEL_BIN"), "sample.dat", "/T2", "/R1", "/H"], cwd=folder)
    assert result.returncode == 0, result.stderr
    (folder / "run.txt").write_bytes(result.stdout)
    return folder / "run.txt", result.stdout.decode()


def batches_and_rate(output):
    batches = sum(int(count) for count in re.findall(r"Count = (\d+)", output))
    rate = float(re.search(r"Iterations/s: (\S+)", output)[1])
    return batches, rate


@pytest.mark.parametrize("size, width, height", [("640x400", 640, 400), (None, 1000, 600)])
def test_png_of_a_real_run_has_the_requested_size(saved_run, tmp_path, size, width, height):
    options = ["--size", size] if size else []
    assert_plotted(plot(saved_run[0], "-o", tmp_path / "run.png", *options))
    assert_png(tmp_path / "run.png", width, height)


def test_svg_of_a_real_run_names_the_test_rate_and_batch_size(saved_run, tmp_path):
    assert_plotted(plot(saved_run[0], "-o", tmp_path / "run.svg"))
    batches, rate = batches_and_rate(saved_run[1])
    texts = svg_texts(tmp_path / "run.svg")
    assert "MKDE File StepFirst on sample.dat: batch times" in texts
    assert (f"{rate:,.0f} iterations/s, batches of 1,000 iterations, {batches:,} batches"
            in texts)
    assert "Batch duration (ms)" in texts
    assert "Batches (log scale)" in texts


def test_title_replaces_the_heading_and_keeps_the_figures(tmp_path):
    (tmp_path / "run.txt").write_text("Histogram Size 50, Time 0.003s, Count = 7\n")
    assert_plotted(plot("run.txt", "-o", "run.svg", "--title", "Server $A$", cwd=tmp_path))
    texts = svg_texts(tmp_path / "run.svg")
    assert "Server $A$" in texts
    assert "batches of 50 iterations, 7 batches" in texts


@pytest.mark.parametrize("text", [
    # A single histogram line and nothing else.
    "Histogram Size 1000, Time 0.013s, Count = 1\n",
    # Windows line ends, the engine trace and the banner (saved with 2>&1) among the lines.
    "Zorbinel Version 3.21: 05/17\r\nAccessing Data File s.dat...\r\n"
    "Running Test Type 2 (MKDE File StepFirst)...\r\nOp: 0, Buflen: 0, KeyNum: 0 Status: 0\r\n"
    "Histogram Size 1000, Time 0.013s, Count = 1\r\nIterations/s: 76923.000   \r\n",
], ids=["single-line", "crlf-trace-banner"])
def test_edges_of_a_saved_run(tmp_path, text):
    (tmp_path / "run.txt").write_bytes(text.encode())
    assert_plotted(plot("run.txt", "-o", "run.svg", cwd=tmp_path))
    assert any(line.endswith("batches of 1,000 iterations, 1 batch")
               for line in svg_texts(tmp_path / "run.svg"))


def test_a_duration_that_one_batch_took_stays_visible(tmp_path):
    (tmp_path / "run.txt").write_text("Histogram Size 1000, Time 0.000s, Count = 250000\n"
                                      "Histogram Size 1000, Time 0.040s, Count = 1\n")
    assert_plotted(plot("run.txt", "-o", "run.png", "--size", "800x500", cwd=tmp_path))
    pixels = png_pixels(tmp_path / "run.png")
    # The 40 ms bar is the only coloured ink in the right half of the picture.
    assert colour_pixels(pixels[:, 400:], BLUE).sum() > 100


def test_several_runs_share_the_axes_one_legend_entry_each(saved_run, tmp_path):
    (tmp_path / "other.txt").write_text("Histogram Size 1000, Time 0.001s, Count = 12\n")
    assert_plotted(plot(saved_run[0], tmp_path / "other.txt", "-o", tmp_path / "both.svg"))
    texts = svg_texts(tmp_path / "both.svg")
    batches, _ = batches_and_rate(saved_run[1])
    assert "Batch times" in texts
    assert any(text.startswith("run.txt: ") and text.endswith(f"{batches:,} batches")
               for text in texts)
    assert "other.txt: 12 batches" in texts
