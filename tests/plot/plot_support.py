"""Support of the zorbinel-plot tests: running the programs and reading the pictures."""

import os
import pathlib
import subprocess
import xml.etree.ElementTree as ElementTree

import matplotlib

matplotlib.use("Agg")
import matplotlib.font_manager  # noqa: E402  (builds the font cache before any run needs it)
import matplotlib.image  # noqa: E402
import pytest  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
FIXTURES = HERE / "fixtures"
PLOT = os.environ.get("ZORBINEL_PLOT") or str(HERE.parents[1] / "plot" / "zorbinel-plot")

# Every process a test starts is bounded: a hang fails the test instead of stalling CI.
TIMEOUT = 60


def program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set (CTest sets it)")
    return path


def run(command, timeout=TIMEOUT, **options):
    return subprocess.run([str(part) for part in command], capture_output=True,
                          timeout=timeout, **options)


def plot(*arguments, **options):
    # argparse fits its usage text to COLUMNS: a fixed width gives fixed bytes.
    environment = dict(os.environ, COLUMNS="80")
    return run([PLOT, *arguments], env=environment, **options)


def assert_plotted(result):
    assert (result.returncode, result.stdout, result.stderr) == (0, b"", b"")


def png_pixels(path):
    """The picture as rows of RGB(A) values between 0 and 1."""
    return matplotlib.image.imread(str(path))


def assert_png(path, width, height):
    pixels = png_pixels(path)
    assert pixels.shape[:2] == (height, width)
    ink = (pixels[:, :, :3].min(axis=2) < 0.9).mean()
    assert ink > 0.02, f"only {ink:.1%} of the picture is drawn on"


def svg_texts(path):
    """Every text of an SVG picture, one string each."""
    root = ElementTree.parse(str(path)).getroot()
    return ["".join(element.itertext()) for element in root.iter()
            if element.tag.endswith("}text")]


def assert_svg_texts(path, expected, absent):
    """The SVG picture holds each expected text and none of the absent ones."""
    texts = svg_texts(path)
    for text in expected:
        assert text in texts
    for text in absent:
        assert text not in texts


def colour_pixels(pixels, rgb, tolerance=0.03):
    """A mask of the pixels within tolerance of an RGB colour given as 0-255 values."""
    target = [value / 255 for value in rgb]
    close = abs(pixels[:, :, 0] - target[0]) < tolerance
    for channel in (1, 2):
        close &= abs(pixels[:, :, channel] - target[channel]) < tolerance
    return close


def assert_mode_of_a_new_file(path):
    """The picture has the permissions of any new file, not those of a private temporary."""
    umask = os.umask(0)
    os.umask(umask)
    assert os.stat(path).st_mode & 0o777 == 0o666 & ~umask


def leftovers(folder):
    """Files in a folder, hidden ones included."""
    return sorted(os.listdir(folder))
