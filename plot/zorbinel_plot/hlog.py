"""HdrHistogram interval logs (.hlog), as zorbinel-swarm and many other tools write them: each
interval's histogram decoded from its base64, zlib-compressed V2 encoding, and the figures of
the latency-over-time chart taken from it as HdrHistogram's own tools take them."""

import base64
import binascii
import dataclasses
import math
import re
import struct
import zlib
from typing import Dict, List, Optional

# The V2 encodings' cookies, less their low byte's flag bits (HdrHistogram sets 0x10 there).
V2_ENCODING = 0x1c849303
V2_COMPRESSED = 0x1c849304
HEADER = struct.Struct(">iiiiqqd")  # cookie, payload length, offset, digits, lowest, highest,
                                    # integer-to-double ratio
TIME_LINE = re.compile(r"#\[(StartTime|BaseTime): *([0-9.eE+-]+)")
# Seconds since the epoch from which a timestamp is taken for absolute (a year), as
# HdrHistogram's reader takes it when a log has no BaseTime.
ABSOLUTE_AFTER = 365 * 24 * 3600.0
PERCENTILES = (("p50", 50.0), ("p90", 90.0), ("p99", 99.0), ("p99_9", 99.9))


class HlogError(Exception):
    """What does not read in an HdrHistogram log, and on which line when it is one line's."""

    def __init__(self, message, line=None):
        super().__init__(message)
        self.message = message
        self.line = line


@dataclasses.dataclass
class HlogInterval:
    start: float  # seconds from the log's start
    end: float
    count: int
    latency: Dict[str, float]  # p50, p90, p99, p99_9, max in the log's own unit


@dataclasses.dataclass
class HlogLog:
    name: str
    series: Dict[str, List[HlogInterval]]  # by tag; "" for the untagged lines


def is_hlog(lines):
    """Whether text lines look like an interval log: its comments, legend or interval lines."""
    for line in lines[:20]:
        if line.startswith(("#[StartTime:", "#[BaseTime:", "#[Histogram log format",
                            '"StartTimestamp"', "Tag=")):
            return True
        fields = line.split(",")
        if len(fields) == 4 and fields[3].startswith("HIST"):
            return True
    return False


def read_hlog(name, lines):
    """An HlogLog of the lines; HlogError names the first line that does not read."""
    start_time = base_time = None
    raw = []  # (tag, timestamp, length, histogram)
    for number, line in enumerate(lines, start=1):
        line = line.strip()
        if not line or line.startswith('"StartTimestamp"') or line.startswith("StartTimestamp"):
            continue
        if line.startswith("#"):
            match = TIME_LINE.match(line)
            if match and match[1] == "StartTime":
                start_time = float(match[2])
            elif match:
                base_time = float(match[2])
            continue
        tag, fields = "", line.split(",")
        if fields[0].startswith("Tag="):
            tag, fields = fields[0][4:], fields[1:]
        if len(fields) != 4:
            raise HlogError("not an interval line (start,length,max,histogram)", number)
        try:
            stamp, length = float(fields[0]), float(fields[1])
        except ValueError:
            raise HlogError("its start or length is not a number", number) from None
        try:
            histogram = decode(fields[3])
        except HlogError as error:
            raise HlogError(error.message, number) from None
        raw.append((tag, stamp, length, histogram))
    if not raw:
        raise HlogError("no interval lines")
    return HlogLog(name, series_of(raw, start_time, base_time))


def series_of(raw, start_time, base_time):
    """The intervals by tag, their times in seconds from the log's start."""
    def absolute(stamp):
        if base_time is not None:
            return base_time + stamp
        if start_time is not None and stamp < ABSOLUTE_AFTER:
            return start_time + stamp
        return stamp

    origin = start_time if start_time is not None else min(absolute(s) for _, s, _, _ in raw)
    series = {}
    for tag, stamp, length, histogram in raw:
        start = absolute(stamp) - origin
        series.setdefault(tag, []).append(
            HlogInterval(start, start + length, histogram.total, histogram.figures()))
    return series


class Histogram:
    """A decoded histogram: its layout and its counts (index -> count, the non-empty ones)."""

    def __init__(self, digits, lowest, counts):
        largest_single = 2 * 10 ** digits
        self.half_magnitude = max(math.ceil(math.log2(largest_single)), 1) - 1
        self.unit_magnitude = int(math.floor(math.log2(lowest))) if lowest > 0 else 0
        self.counts = counts
        self.total = sum(counts.values())

    def highest_of(self, index):
        """The highest value of the bucket at index, as HdrHistogram numbers its buckets."""
        half = 1 << self.half_magnitude
        bucket = (index >> self.half_magnitude) - 1
        sub = (index & (half - 1)) + half
        if bucket < 0:
            sub -= half
            bucket = 0
        shift = bucket + self.unit_magnitude
        return (sub << shift) + (1 << shift) - 1

    def figures(self):
        """p50 to p99.9 at their nearest rank, and the maximum, each as the highest value of its
        bucket (as HdrHistogram's tools print them); 0 for an empty interval."""
        if self.total == 0:
            return {key: 0 for key in ("p50", "p90", "p99", "p99_9", "max")}
        indexes = sorted(self.counts)
        figures = {"max": self.highest_of(indexes[-1])}
        for key, percent in PERCENTILES:
            exact = percent * self.total / 100.0
            rank = max(1, min(self.total, math.ceil(exact - exact * 1e-12)))
            seen = 0
            for index in indexes:
                seen += self.counts[index]
                if seen >= rank:
                    figures[key] = self.highest_of(index)
                    break
        return figures


def decode(text):
    """The Histogram of a base64 V2 compressed (or plain V2) encoding."""
    try:
        data = base64.b64decode(text, validate=True)
    except (binascii.Error, ValueError):
        raise HlogError("its histogram is not base64") from None
    if len(data) < 8:
        raise HlogError("its histogram is too short")
    cookie, length = struct.unpack(">ii", data[:8])
    if cookie & ~0xf0 == V2_COMPRESSED:
        try:
            data = zlib.decompress(data[8:8 + length])
        except zlib.error:
            raise HlogError("its histogram does not decompress") from None
        cookie = struct.unpack(">i", data[:4])[0] if len(data) >= 4 else 0
    if cookie & ~0xf0 != V2_ENCODING:
        raise HlogError(f"its histogram has the cookie 0x{cookie & 0xffffffff:08x}, not one of "
                        "HdrHistogram's V2 encodings of integer histograms")
    if len(data) < HEADER.size:
        raise HlogError("its histogram's header is cut short")
    _, payload, offset, digits, lowest, _highest, _ratio = HEADER.unpack(data[:HEADER.size])
    if offset != 0:
        raise HlogError("its histogram is shifted (a normalizing index offset), which is not read")
    if not 0 <= digits <= 5 or lowest < 1 or payload > len(data) - HEADER.size:
        raise HlogError("its histogram's header does not read")
    return Histogram(digits, lowest, counts_of(data[HEADER.size:HEADER.size + payload]))


def counts_of(payload):
    """Index -> count of the non-empty buckets of ZigZag LEB128 counts (runs of empty buckets
    as negative numbers)."""
    counts, index, at = {}, 0, 0
    while at < len(payload):
        value, at = zigzag(payload, at)
        if value < 0:
            index += -value
        else:
            if value > 0:
                counts[index] = value
            index += 1
    return counts


def zigzag(payload, at):
    """(number, next position): up to 8 bytes of 7 bits, then a 9th of 8."""
    bits = 0
    for i in range(9):
        if at >= len(payload):
            raise HlogError("its histogram's counts are cut short")
        byte = payload[at]
        at += 1
        if i == 8:
            bits |= byte << 56
            break
        bits |= (byte & 0x7f) << (7 * i)
        if not byte & 0x80:
            break
    return (bits >> 1) ^ -(bits & 1), at


def chosen_series(log, tag: Optional[str]):
    """The series to draw: the tag asked for; else the untagged lines, or every tag when there
    are none. A list of (label, intervals); HlogError when the tag is not there."""
    if tag is not None:
        if tag not in log.series:
            found = ", ".join(sorted(t for t in log.series if t)) or "none"
            raise HlogError(f"no lines tagged {tag} (tags: {found})")
        return [(tag, log.series[tag])]
    if "" in log.series:
        return [("", log.series[""])]
    return [(tag, log.series[tag]) for tag in sorted(log.series)]
