"""The command line: arguments, inputs, the chart, and the picture written whole or not at all."""

import argparse
import os
import re
import signal
import sys
import tempfile

from . import PROGRAM, VERSION
from .hlog import HlogError, HlogLog, chosen_series
from .inputs import HistogramRun, InputError, ResultsLog, SwarmResult, read_input

EXIT_WRITE_FAILED = 1
EXIT_BAD_INPUT = 2

FORMATS = {".png": "png", ".svg": "svg"}
UNITS_OF_LOGS = ("ns", "us", "ms", "s")


def reserve_output(output):
    """Opens a temporary file beside OUTPUT: (stream, its name)."""
    folder = os.path.dirname(os.path.abspath(output))
    handle, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(output)}.", suffix=".tmp",
                                         dir=folder)
    return os.fdopen(handle, "wb"), temporary


def write_picture(fig, stream, temporary, output, file_format):
    """Writes the picture into the temporary file, then gives it OUTPUT's name."""
    metadata = {"Date": None} if file_format == "svg" else {}
    fig.savefig(stream, format=file_format, metadata=metadata)
    stream.flush()
    os.fsync(stream.fileno())
    stream.close()
    umask = os.umask(0)
    os.umask(umask)
    os.chmod(temporary, 0o666 & ~umask)
    os.replace(temporary, output)


DESCRIPTION = """\
Draws a chart of Zorbinel's results, as PNG or SVG (from OUTPUT's extension).
Each INPUT is recognised by what it holds:

  zorbinel standard output with /H (a saved run)
      a bar chart of batch duration (ms) against batches; title: the test,
      its rate and batch size. Several runs share the axes, bars side by side.
  results log (zorbinel /L, zorbinel-swarm --log)
      the rate over time, one point per run; several logs, one line each.
  zorbinel-swarm JSON (--json)
      side by side: the scaling curve of a sweep with its ideal line (the
      one-client rate times the clients), each client's rate in the largest
      run, and that run's latency percentiles (p50, p90, p99, p99.9 marked).
      Several documents overlay on the same axes. With --timeline: the largest
      run's rate per interval (all clients, and the lowest to highest client)
      above its p50, p99 and maximum latency per interval; --all-runs gives
      each run of a sweep a column of its own.
  HdrHistogram interval log (.hlog: zorbinel-swarm's, or another tool's)
      p50, p99 and maximum latency per interval over time: the untagged lines,
      or each tag when there are none, or the one --tag names.

All inputs of one chart must be of one kind; '-' reads standard input."""

EPILOG = """\
examples:
  zorbinel sample.dat /T2 /R5 /H > run.txt && zorbinel-plot run.txt -o run.png
  zorbinel-plot server-a.log server-b.log -o rates.svg --title "Step First"
  zorbinel-plot swarm.json -o swarm.png --size 1800x600
  zorbinel-plot swarm.json --timeline -o timeline.png
  zorbinel-plot run.hlog -o latency.svg

exit status: 0 when the chart is written, 1 when it could not be drawn or
written (a folder not writable, no matplotlib), 2 for a bad input or bad
arguments (no output file is then left behind)."""

KIND_NAMES = {HistogramRun: "a zorbinel /H output", ResultsLog: "a results log",
              SwarmResult: "a zorbinel-swarm JSON document",
              HlogLog: "an HdrHistogram interval log"}


def picture_size(text):
    match = re.fullmatch(r"(\d{1,5})x(\d{1,5})", text)
    if not match:
        raise argparse.ArgumentTypeError(f"{text!r} is not WIDTHxHEIGHT in pixels, "
                                         "for example 1200x700")
    width, height = int(match[1]), int(match[2])
    if not (200 <= width <= 10000 and 150 <= height <= 10000):
        raise argparse.ArgumentTypeError(f"{text}: width 200 to 10000, height 150 to 10000")
    return width, height


def output_format(path):
    extension = os.path.splitext(path)[1].lower()
    if extension not in FORMATS:
        raise argparse.ArgumentTypeError(f"{path!r}: the name must end in .png or .svg")
    return path


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM, description=DESCRIPTION, epilog=EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("inputs", nargs="+", metavar="INPUT",
                        help="a saved zorbinel /H run, a results log, or a zorbinel-swarm JSON")
    parser.add_argument("-o", "--output", required=True, type=output_format, metavar="OUTPUT",
                        help="the picture to write: NAME.png or NAME.svg (replaced if it exists)")
    parser.add_argument("--title", metavar="TEXT", help="the chart's title in place of its own")
    parser.add_argument("--size", type=picture_size, metavar="WIDTHxHEIGHT",
                        help="picture size in pixels (SVG at 100 pixels to the inch); default "
                             "1000x600, 1500x540 for zorbinel-swarm")
    parser.add_argument("--skip-bad-lines", action="store_true",
                        help="pass over a damaged line of a log or run with a warning, "
                             "instead of stopping")
    parser.add_argument("--timeline", action="store_true",
                        help="zorbinel-swarm JSON: rate and latency per interval over time")
    parser.add_argument("--all-runs", action="store_true",
                        help="with --timeline, a column for each run of a sweep (default: the "
                             "largest run)")
    parser.add_argument("--tag", metavar="TAG",
                        help="interval log: the lines tagged TAG (such as rank-3)")
    parser.add_argument("--hlog-unit", choices=UNITS_OF_LOGS, default="ns",
                        help="interval log: the unit of its values (default ns, as "
                             "zorbinel-swarm writes them)")
    parser.add_argument("--version", action="version", version=f"{PROGRAM} {VERSION}")
    return parser.parse_args(argv)


class View:
    """What the command line chose of the chart, beside its inputs."""

    def __init__(self, arguments):
        self.timeline = arguments.timeline
        self.all_runs = arguments.all_runs
        self.unit = arguments.hlog_unit
        self.series = {}  # id of each HlogLog -> [(tag, intervals)]


def chart_view(arguments, inputs):
    """The View, or the message of an option that does not fit the inputs."""
    view = View(arguments)
    kind = type(inputs[0])
    if arguments.all_runs and not arguments.timeline:
        return None, "--all-runs goes with --timeline"
    if arguments.timeline and kind is not SwarmResult:
        return None, f"--timeline draws zorbinel-swarm JSON documents, not {KIND_NAMES[kind]}"
    if arguments.timeline:
        for item in inputs:
            if not any(run.intervals for run in item.runs):
                return None, (f"{item.name}: no run has intervals (zorbinel-swarm writes them "
                              "with --interval)")
    if (arguments.tag is not None or arguments.hlog_unit != "ns") and kind is not HlogLog:
        return None, "--tag and --hlog-unit go with HdrHistogram interval logs"
    for item in inputs if kind is HlogLog else []:
        try:
            view.series[id(item)] = chosen_series(item, arguments.tag)
        except HlogError as error:
            return None, f"{item.name}: {error.message}"
    return view, None


def fail(message, status):
    print(f"{PROGRAM}: {message}", file=sys.stderr)
    return status


def warn(message):
    print(f"{PROGRAM}: {message}", file=sys.stderr)


def main(argv):
    arguments = parse_arguments(argv)
    try:
        inputs = [read_input(path, arguments.skip_bad_lines, warn) for path in arguments.inputs]
    except InputError as error:
        return fail(str(error), EXIT_BAD_INPUT)
    kind = type(inputs[0])
    for item in inputs[1:]:
        if type(item) is not kind:
            return fail(f"{item.name} is {KIND_NAMES[type(item)]} and {inputs[0].name} is "
                        f"{KIND_NAMES[kind]}: one chart takes inputs of one kind",
                        EXIT_BAD_INPUT)
    view, problem = chart_view(arguments, inputs)
    if problem:
        return fail(problem, EXIT_BAD_INPUT)
    file_format = FORMATS[os.path.splitext(arguments.output)[1].lower()]
    try:
        stream, temporary = reserve_output(arguments.output)
    except OSError as error:
        return cannot_write(arguments.output, error)
    try:
        # matplotlib is loaded only once the inputs are known to be good.
        try:
            from . import charts
        except ImportError as error:
            return fail(f"cannot draw without matplotlib ({error}); on Debian install the "
                        "package python3-matplotlib", EXIT_WRITE_FAILED)
        fig = charts.draw_chart(inputs, arguments.size, arguments.title, view)
        write_picture(fig, stream, temporary, arguments.output, file_format)
    except OSError as error:
        return cannot_write(arguments.output, error)
    finally:
        # Whatever stopped the picture (an error, an interrupt), no part of it stays behind.
        stream.close()
        if os.path.exists(temporary):
            os.unlink(temporary)
    return 0


def cannot_write(output, error):
    return fail(f"cannot write {output}: {error.strerror or error}", EXIT_WRITE_FAILED)


def stop_on_terminate(signal_number, _frame):
    # Unwinds through main, which removes the picture's temporary file.
    sys.exit(128 + signal_number)


def run():
    signal.signal(signal.SIGTERM, stop_on_terminate)
    sys.exit(main(sys.argv[1:]))
