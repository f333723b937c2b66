"""The inputs of a chart: what each holds, read and checked before anything is drawn."""

import dataclasses
import datetime
import json
import math
import os
import re
import sys
from typing import List, Optional, Tuple

from . import PROGRAM
from .hlog import HlogError, HlogLog, is_hlog, read_hlog

SWARM_FORMAT = "zorbinel-swarm"
SWARM_FORMAT_VERSIONS = (1, 2)  # 2 says how latency was timed, and adds the fixed rate


class InputError(Exception):
    """A bad input: the message names the file, and the line when there is one."""

    def __init__(self, name, message, line=None):
        super().__init__(message)
        self.name = name
        self.message = message
        self.line = line

    def __str__(self):
        where = self.name if self.line is None else f"{self.name}:{self.line}"
        return f"{where}: {self.message}"


@dataclasses.dataclass
class HistogramRun:
    """A saved `zorbinel` run with /H: batches per whole-millisecond duration."""

    name: str
    test_type: Optional[int]
    test_name: Optional[str]
    data_file: Optional[str]
    rate: Optional[float]
    batch_size: int
    buckets: List[Tuple[int, int]]  # (duration in ms, batches), ascending


@dataclasses.dataclass
class ResultsLog:
    name: str
    runs: List[Tuple[datetime.datetime, float]]  # (when the line was written, iterations/s)


@dataclasses.dataclass
class SwarmInterval:
    """One interval of a run's timeline (runs[].intervals)."""

    start: float  # seconds from the run's start
    end: float
    partial: bool
    iterations: int
    rate: float
    lowest_rate: float  # of one client
    highest_rate: float
    latency: dict  # p50, p90, p99, p99_9, max in ns
    late: Optional[int]  # with a fixed rate only
    skipped: Optional[int]


@dataclasses.dataclass
class SwarmRun:
    clients: int
    iterations: int
    rate: float
    latency: dict  # p50, p90, p99, p99_9, max in ns
    histogram: List[Tuple[int, int, int]]  # (lower ns, upper ns, count)
    client_rates: List[Tuple[int, float]]  # (rank, iterations/s)
    intervals: List[SwarmInterval]  # empty when the run kept no timeline


@dataclasses.dataclass
class SwarmResult:
    name: str
    test_type: int
    test_name: str
    data_file: str
    seconds: float
    batch_size: int
    clients: int
    sweep: bool
    runs: List[SwarmRun]
    latency_basis: str = "batch"  # batch, op or scheduled
    basis_reason: str = ""  # why, in a few words


def basis_of(check, document, version):
    """(basis, reason) of a document: version 1 always timed batches."""
    if version == 1:
        return "batch", "version 1"
    basis = check.get(document, "latency_basis", str, "")
    if basis not in ("batch", "op", "scheduled"):
        raise InputError(check.name, f"latency_basis: {basis!r} is not batch, op or scheduled")
    if basis == "scheduled":
        rate = check.get(document, "rate", dict, "")
        target = check.get(rate, "target", float, "rate.")
        arrivals = check.get(rate, "arrivals", str, "rate.")
        return basis, f"{target:g}/s in total, {arrivals} arrivals"
    choice = check.get(document, "latency_choice", dict, "")
    requested = check.get(choice, "requested", str, "latency_choice.")
    if requested != "auto":
        return basis, f"--latency {requested}"
    trial = choice.get("trial_iteration_ns")
    clock = check.get(choice, "clock_cost_ns", float, "latency_choice.")
    if not isinstance(trial, (int, float)) or isinstance(trial, bool) or trial <= 0:
        return basis, "auto: no trial"
    return basis, f"auto: a clock reading is {clock / trial * 100:.1f} % of an iteration"


HISTOGRAM_LINE = re.compile(r"Histogram Size (-?\d+), Time (-?\d+)\.(\d{3})s, Count = (-?\d+)")
RUN_LINE = re.compile(r"Running Test Type (-?\d+) \((.*)\)\.\.\.")
ACCESS_LINE = re.compile(r"Accessing Data File (.*)\.\.\.")
RATE_LINE = re.compile(r"Iterations/s: (-?\d+\.\d{3}) *")
# zorbinel's date and rate; zorbinel-swarm adds fields of a fixed rate after them.
LOG_LINE = re.compile(
    r"(\d{4})/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d), (-?\d+\.\d{3}) *(?:, [\w.]+ [\w.]+)*")
ZORBINEL_OUTPUT_START = ("Histogram Size ", "Running Test Type ", "Accessing Data File ")


def read_input(path, skip_bad_lines, warn):
    """Reads one input and returns a HistogramRun, ResultsLog, SwarmResult or HlogLog."""
    name = "standard input" if path == "-" else path
    try:
        if path == "-":
            data = sys.stdin.buffer.read()
        else:
            with open(path, "rb") as stream:
                data = stream.read()
    except OSError as error:
        raise InputError(name, error.strerror or str(error)) from None
    text = data.decode("utf-8", errors="replace")
    if not text.strip():
        raise InputError(name, "empty file")
    if text.lstrip().startswith(("{", "[")):
        return read_swarm(name, text)
    lines = text.split("\n")
    if lines[-1] == "":
        lines.pop()
    lines = [line[:-1] if line.endswith("\r") else line for line in lines]
    if any(line.startswith(ZORBINEL_OUTPUT_START) for line in lines):
        return read_zorbinel_output(name, lines, skip_bad_lines, warn)
    if is_hlog(lines):
        try:
            return read_hlog(name, lines)
        except HlogError as error:
            raise InputError(name, error.message, error.line) from None
    if any(LOG_LINE.fullmatch(line) for line in lines):
        return read_log(name, lines, skip_bad_lines, warn)
    raise InputError(name, "not a zorbinel /H output, a results log, a zorbinel-swarm JSON "
                           "document or an HdrHistogram interval log")


def bad_line(name, number, line, what, skip_bad_lines, warn):
    """Reports a damaged line: fatal, or a warning with --skip-bad-lines."""
    message = f"damaged {what} line: {line!r}"
    if not skip_bad_lines:
        raise InputError(name, message + " (--skip-bad-lines passes over such lines)", number)
    warn(f"{name}:{number}: skipped a {message}")


def read_zorbinel_output(name, lines, skip_bad_lines, warn):
    run = HistogramRun(name, None, None, None, None, 0, [])
    for number, line in enumerate(lines, start=1):
        if match := RUN_LINE.fullmatch(line):
            if run.test_type is not None:
                raise InputError(name, "a second run starts here: give each run its own file",
                                 number)
            run.test_type, run.test_name = int(match[1]), match[2]
        elif match := ACCESS_LINE.fullmatch(line):
            run.data_file = match[1]
        elif match := RATE_LINE.fullmatch(line):
            run.rate = float(match[1])
        elif line.startswith("Histogram"):
            bucket = histogram_bucket(line, run)
            if bucket is None:
                bad_line(name, number, line, "histogram", skip_bad_lines, warn)
            else:
                run.batch_size = run.batch_size or bucket[0]
                run.buckets.append(bucket[1:])
        # Anything else (time stamps, the engine trace, messages) says nothing about the chart.
    if not run.buckets:
        if run.test_type is not None and run.rate is None:
            raise InputError(name, "the run stopped before it completed, so it has no histogram")
        raise InputError(name, "no histogram lines: make the run with /H")
    return run


def histogram_bucket(line, run):
    """(batch size, duration ms, batches) of a histogram line, or None when it is damaged."""
    match = HISTOGRAM_LINE.fullmatch(line)
    if not match:
        return None
    size, count = int(match[1]), int(match[4])
    seconds = int(match[2])
    millis = seconds * 1000 + (-1 if match[2].startswith("-") else 1) * int(match[3])
    if size <= 0 or count <= 0 or (run.batch_size and size != run.batch_size):
        return None
    if run.buckets and millis <= run.buckets[-1][0]:
        return None  # the program prints each duration once, shortest first
    return size, millis, count


def read_log(name, lines, skip_bad_lines, warn):
    log = ResultsLog(name, [])
    for number, line in enumerate(lines, start=1):
        if not line.strip():
            continue
        entry = log_entry(line)
        if entry is None:
            bad_line(name, number, line, "results-log", skip_bad_lines, warn)
        else:
            log.runs.append(entry)
    if not log.runs:
        raise InputError(name, "no runs left once the damaged lines are passed over")
    log.runs.sort(key=lambda run: run[0])
    return log


def log_entry(line):
    match = LOG_LINE.fullmatch(line)
    if not match:
        return None
    try:
        when = datetime.datetime(*(int(part) for part in match.groups()[:6]))
    except ValueError:
        return None
    return when, float(match[7])


def read_swarm(name, text):
    try:
        document = json.loads(text)
    except RecursionError:
        raise InputError(name, "not valid JSON: nested too deeply") from None
    except json.JSONDecodeError as error:
        if error.pos >= len(text.rstrip()):
            raise InputError(name, "truncated JSON: the document ends before it is complete",
                             error.lineno) from None
        raise InputError(name, f"not valid JSON: {error.msg} (column {error.colno})",
                         error.lineno) from None
    except ValueError:  # a number of more digits than Python converts
        raise InputError(name, "not valid JSON: a number too long to read") from None
    if not isinstance(document, dict) or document.get("format") != SWARM_FORMAT:
        raise InputError(name, f'a JSON document without "format": "{SWARM_FORMAT}"')
    check = Checker(name)
    version = check.get(document, "format_version", int, "")
    if version not in SWARM_FORMAT_VERSIONS:
        raise InputError(name, f"format_version {version} is not one this {PROGRAM} reads "
                               f"({' and '.join(str(v) for v in SWARM_FORMAT_VERSIONS)})")
    result = SwarmResult(
        name=name,
        test_type=check.get(document, "test_type", int, ""),
        test_name=check.get(document, "test_name", str, ""),
        data_file=check.get(document, "data_file", str, ""),
        seconds=check.get(document, "seconds", float, ""),
        batch_size=check.get(document, "batch_size", int, ""),
        clients=check.get(document, "clients", int, ""),
        sweep=check.get(document, "sweep", bool, ""),
        runs=[])
    result.latency_basis, result.basis_reason = basis_of(check, document, version)
    check.at_least_one(result.batch_size, "batch_size")
    runs = check.get(document, "runs", list, "")
    if not runs:
        raise InputError(name, "runs: no runs")
    for index, run in enumerate(runs):
        result.runs.append(swarm_run(check, run, f"runs[{index}]."))
    return result


def swarm_run(check, run, where):
    if not isinstance(run, dict):
        raise InputError(check.name, f"{where[:-1]}: expected an object")
    latency = check.get(run, "latency", dict, where)
    clients = check.get(run, "per_client", list, where)
    buckets = check.get(run, "histogram", list, where)
    result = SwarmRun(
        clients=check.get(run, "clients", int, where),
        iterations=check.get(run, "iterations", int, where),
        rate=check.get(run, "rate", float, where),
        latency={key: check.get(latency, key, float, where + "latency.")
                 for key in ("p50", "p90", "p99", "p99_9", "max")},
        histogram=[],
        client_rates=[],
        intervals=[])
    check.at_least_one(result.clients, where + "clients")
    intervals = check.get(run, "intervals", list, where) if "intervals" in run else []
    for index, interval in enumerate(intervals):
        result.intervals.append(swarm_interval(check, interval, f"{where}intervals[{index}]."))
    for index, bucket in enumerate(buckets):
        at = f"{where}histogram[{index}]."
        result.histogram.append(tuple(check.get(bucket, key, int, at)
                                      for key in ("lower", "upper", "count")))
    for index, client in enumerate(clients):
        at = f"{where}per_client[{index}]."
        result.client_rates.append((check.get(client, "rank", int, at),
                                    check.get(client, "rate", float, at)))
    return result


def swarm_interval(check, interval, where):
    latency = check.get(interval, "latency", dict, where)
    rates = check.get(interval, "client_rate", dict, where)
    # Absent as fast as it goes, null at a fixed rate without a latency limit.
    optional = {key: check.get(interval, key, int, where) if interval.get(key) is not None
                else None for key in ("late", "skipped")}
    return SwarmInterval(
        start=check.get(interval, "start", float, where),
        end=check.get(interval, "end", float, where),
        partial=check.get(interval, "partial", bool, where),
        iterations=check.get(interval, "iterations", int, where),
        rate=check.get(interval, "rate", float, where),
        lowest_rate=check.get(rates, "min", float, where + "client_rate."),
        highest_rate=check.get(rates, "max", float, where + "client_rate."),
        latency={key: check.get(latency, key, float, where + "latency.")
                 for key in ("p50", "p90", "p99", "p99_9", "max")},
        **optional)


class Checker:
    """Takes fields out of a JSON document, naming the field that is missing or of a wrong
    kind."""

    KINDS = {int: "an integer", float: "a number", str: "a text", bool: "true or false",
             list: "an array", dict: "an object"}
    LARGEST = 2**63  # counts and rates are 64-bit at most; beyond, no chart can draw them

    def __init__(self, name):
        self.name = name

    def get(self, container, key, kind, where):
        if not isinstance(container, dict):
            raise InputError(self.name, f"{where[:-1]}: expected an object")
        if key not in container:
            raise InputError(self.name, f"{where}{key}: missing")
        value = container[key]
        number = isinstance(value, (int, float)) and not isinstance(value, bool)
        if kind is float:
            fits = number and not (isinstance(value, float) and not math.isfinite(value))
        elif kind is int:
            fits = number and isinstance(value, int)
        else:
            fits = isinstance(value, kind)
        if not fits:
            raise InputError(self.name, f"{where}{key}: expected {self.KINDS[kind]}")
        if number and abs(value) > self.LARGEST:
            raise InputError(self.name, f"{where}{key}: out of range")
        return value

    def at_least_one(self, value, field):
        if value < 1:
            raise InputError(self.name, f"{field}: {value}, expected at least 1")


def display_names(inputs):
    """Each input's name on a chart: the file's base name, or its path when two share one."""
    bases = [os.path.basename(item.name) or item.name for item in inputs]
    return [base if bases.count(base) == 1 else item.name for base, item in zip(bases, inputs)]
