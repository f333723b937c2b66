"""The command line: help, version, argument errors and the manual page."""

import os
import shutil

import pytest

from plot_support import PLOT, plot, run

USAGE = (b"usage: zorbinel-plot [-h] -o OUTPUT [--title TEXT] [--size WIDTHxHEIGHT]\n"
         b"                     [--skip-bad-lines] [--timeline] [--all-runs] [--tag TAG]\n"
         b"                     [--hlog-unit {ns,us,ms,s}] [--version]\n"
         b"                     INPUT [INPUT ...]\n")


def test_help_explains_the_inputs_and_exit_status():
    result = plot("--help")
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout.startswith(USAGE)
    for text in [b"zorbinel standard output with /H", b"results log (zorbinel /L",
                 b"zorbinel-swarm JSON", b"--skip-bad-lines", b"WIDTHxHEIGHT",
                 b"HdrHistogram interval log (.hlog", b"--timeline", b"--hlog-unit",
                 b"exit status: 0 when the chart is written"]:
        assert text in result.stdout


def test_version():
    result = plot("--version")
    assert (result.returncode, result.stdout, result.stderr) == (0, b"zorbinel-plot 3.21\n", b"")


@pytest.mark.parametrize("arguments, error", [
    ([], "the following arguments are required: INPUT, -o/--output"),
    (["a.log"], "the following arguments are required: -o/--output"),
    (["a.log", "-o", "chart.jpg"],
     "argument -o/--output: 'chart.jpg': the name must end in .png or .svg"),
    (["a.log", "-o", "c.png", "--size", "800"],
     "argument --size: '800' is not WIDTHxHEIGHT in pixels, for example 1200x700"),
    (["a.log", "-o", "c.png", "--size", "100x100"],
     "argument --size: 100x100: width 200 to 10000, height 150 to 10000"),
], ids=["nothing", "no-output", "jpeg", "size-without-height", "size-too-small"])
def test_argument_errors_show_the_usage_with_status_2(tmp_path, arguments, error):
    result = plot(*arguments, cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (
        2, b"", USAGE + f"zorbinel-plot: error: {error}\n".encode())
    assert os.listdir(tmp_path) == []


def test_manual_page_renders_without_warnings():
    page = os.environ.get("ZORBINEL_PLOT_MAN_PAGE")
    if not page or not shutil.which("man"):
        pytest.skip("no manual page path (CTest sets it) or no man program")
    result = run(["man", "--warnings", "-l", page],
                 env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
    assert (result.returncode, result.stderr) == (0, b"")
    assert b"zorbinel-plot" in result.stdout


def test_installed_command_finds_its_package_in_share(tmp_path):
    # The layout that the install step makes: bin/zorbinel-plot, share/zorbinel/zorbinel_plot.
    source = os.path.dirname(os.path.realpath(PLOT))
    (tmp_path / "bin").mkdir()
    shutil.copy(PLOT, tmp_path / "bin" / "zorbinel-plot")
    shutil.copytree(os.path.join(source, "zorbinel_plot"),
                    tmp_path / "share" / "zorbinel" / "zorbinel_plot")
    # The install step writes the version into the package's __init__.py, as the build made it.
    built_init = os.environ.get("ZORBINEL_PLOT_BUILT_INIT")
    if not built_init:
        pytest.skip("no built __init__.py (CTest names it)")
    shutil.copy(built_init, tmp_path / "share" / "zorbinel" / "zorbinel_plot" / "__init__.py")
    result = run([tmp_path / "bin" / "zorbinel-plot", "--version"])
    assert (result.returncode, result.stdout, result.stderr) == (0, b"zorbinel-plot 3.21\n", b"")


def test_without_matplotlib_inputs_are_still_checked_and_nothing_is_drawn(tmp_path):
    # A matplotlib that fails to load, found before the real one.
    (tmp_path / "hidden" / "matplotlib").mkdir(parents=True)
    (tmp_path / "hidden" / "matplotlib" / "__init__.py").write_text(
        'raise ImportError("not here")\n')
    (tmp_path / "a.log").write_text("2026/12/11 13:05:46, 46186600.000\n")
    (tmp_path / "b.txt").write_text("nonsense\n")
    hidden = dict(os.environ, PYTHONPATH=str(tmp_path / "hidden"), COLUMNS="80")
    bad = run([PLOT, "b.txt", "-o", "chart.png"], cwd=tmp_path, env=hidden)
    assert (bad.returncode, bad.stderr) == (
        2, b"zorbinel-plot: b.txt: not a zorbinel /H output, a results log, a zorbinel-swarm "
           b"JSON document or an HdrHistogram interval log\n")
    good = run([PLOT, "a.log", "-o", "chart.png"], cwd=tmp_path, env=hidden)
    assert (good.returncode, good.stdout, good.stderr) == (
        1, b"", b"zorbinel-plot: cannot draw without matplotlib (not here); on Debian install "
                b"the package python3-matplotlib\n")
    assert sorted(os.listdir(tmp_path)) == ["a.log", "b.txt", "hidden"]
