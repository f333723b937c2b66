"""The charts: one figure per call of draw_chart, from inputs of one kind."""

import datetime
import math
import statistics
import warnings

import matplotlib

matplotlib.use("Agg")
# Layout and font notes from matplotlib are of no use to the reader of a chart.
warnings.filterwarnings("ignore", category=UserWarning, module="matplotlib")

from matplotlib import dates, figure, ticker, transforms  # noqa: E402

from . import PROGRAM  # noqa: E402
from .hlog import HlogLog  # noqa: E402
from .inputs import HistogramRun, ResultsLog, SwarmResult, display_names  # noqa: E402

STYLE = {
    "svg.fonttype": "none",  # text stays text in SVG: searchable and editable in reports
    "svg.hashsalt": PROGRAM,  # the same input gives the same SVG
    "text.parse_math": False,  # a '$' in a file name is just a character
    "font.size": 10,
    "axes.titlesize": 11,
    "axes.grid": True,
    "grid.color": "#b0b0b0",
    "grid.linewidth": 0.5,
    "grid.alpha": 0.6,
    "axes.axisbelow": True,
    "axes.spines.top": False,
    "axes.spines.right": False,
    "legend.framealpha": 0.9,
    "lines.markersize": 6,
}
matplotlib.rcParams.update(STYLE)  # read when drawing and again when saving

# One look per series: colour from the Okabe-Ito colour-blind-safe set, and a marker, line style
# and hatch of its own so that series stay apart in grey print.
COLOURS = ["#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00", "#56B4E9", "#000000"]
MARKERS = ["o", "s", "^", "D", "v", "P", "X"]
LINES = ["-", "--", "-.", ":"]
HATCHES = ["", "//", "..", "xx", "\\\\", "++", "oo"]


def style(index):
    return {
        "color": COLOURS[index % len(COLOURS)],
        "marker": MARKERS[index % len(MARKERS)],
        "linestyle": LINES[index % len(LINES)],
        "hatch": HATCHES[index % len(HATCHES)],
    }


def grouped(value, decimals=0):
    """12,345,678 (or 12,345.5 with decimals)."""
    return f"{value:,.{decimals}f}"


def si(value, unit=""):
    """A short number with an SI prefix: 1.5 k, 46 M, 812 ns, 1.2 µs."""
    if value == 0:
        return f"0 {unit}".rstrip()
    prefixes = [(1e12, "T"), (1e9, "G"), (1e6, "M"), (1e3, "k"), (1, ""), (1e-3, "m"),
                (1e-6, "µ"), (1e-9, "n")]
    for scale, prefix in prefixes:
        if abs(value) >= scale * 0.9995:
            break
    scaled = value / scale
    digits = 0 if abs(scaled) >= 99.95 else 1 if abs(scaled) >= 9.995 else 2
    text = f"{scaled:.{digits}f}"
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return f"{text} {prefix}{unit}".rstrip()


def percent(fraction):
    return f"{fraction * 100:.0f} %"


def draw_chart(inputs, size, title, view=None):
    """The figure of inputs of one kind; size in pixels, or None for the kind's own. view holds
    what the command line chose: timeline, all_runs, series (per HlogLog), unit."""
    kind = type(inputs[0])
    if kind is SwarmResult and view is not None and view.timeline:
        runs = timeline_runs(inputs, view.all_runs)
        fig = new_figure(size or (max(1000, 560 * len(runs)), 720))
        draw_timelines(fig, inputs, display_names(inputs), title, runs)
        return fig
    if kind is HlogLog:
        fig = new_figure(size or DEFAULT_SIZES[kind])
        draw_hlogs(fig, inputs, display_names(inputs), title, view.series, view.unit)
        return fig
    draw = {HistogramRun: draw_histograms, ResultsLog: draw_logs, SwarmResult: draw_swarms}
    fig = new_figure(size or DEFAULT_SIZES[kind])
    draw[kind](fig, inputs, display_names(inputs), title)
    return fig


DEFAULT_SIZES = {HistogramRun: (1000, 600), ResultsLog: (1000, 600), SwarmResult: (1500, 540),
                 HlogLog: (1000, 600)}


def new_figure(size):
    width, height = size
    # A hair over the exact inches, so that rounding never loses the last pixel.
    return figure.Figure(figsize=((width + 0.25) / 100, (height + 0.25) / 100), dpi=100,
                         layout="constrained")


def si_formatter(unit="", scale=1.0):
    return ticker.FuncFormatter(lambda value, _: si(value * scale, unit))


def draw_histograms(fig, runs, names, title):
    ax = fig.add_subplot()
    width = 0.8 / len(runs)
    tallest = max(count for run in runs for _, count in run.buckets)
    label_counts = len(runs) == 1 and len(runs[0].buckets) <= 30
    for index, (run, name) in enumerate(zip(runs, names)):
        look = style(index)
        offset = (index - (len(runs) - 1) / 2) * width
        durations = [millis + offset for millis, _ in run.buckets]
        counts = [count for _, count in run.buckets]
        label = name if len(runs) == 1 else f"{name}: {histogram_summary(run, short=True)}"
        # The black edge keeps every bar, a single batch included, at least a line wide.
        bars = ax.bar(durations, counts, width=width, color=look["color"], hatch=look["hatch"],
                      edgecolor="black", linewidth=0.6, label=label)
        if label_counts:
            ax.bar_label(bars, labels=[grouped(count) for count in counts], padding=2,
                         fontsize=8)
    # Log counts, from half a batch: a duration that one batch took stands clear of the axis.
    ax.set_yscale("log")
    ax.set_ylim(0.5, max(10, tallest * (4 if label_counts else 2)))
    shortest = min(millis for run in runs for millis, _ in run.buckets)
    longest = max(millis for run in runs for millis, _ in run.buckets)
    ax.set_xlim(shortest - 1, longest + 1)
    ax.yaxis.set_major_formatter(ticker.FuncFormatter(lambda value, _: grouped(value)))
    ax.yaxis.set_minor_formatter(ticker.NullFormatter())
    ax.xaxis.set_major_locator(ticker.MaxNLocator(integer=True))
    ax.set_xlabel("Batch duration (ms)")
    ax.set_ylabel("Batches (log scale)")
    if len(runs) == 1:
        run = runs[0]
        heading = title or f"{run_heading(run)}: batch times"
        ax.set_title(f"{heading}\n{histogram_summary(run)}")
    else:
        ax.set_title(title or "Batch times")
        legend_below(ax, fontsize=9)


def run_heading(run):
    what = "zorbinel run" if run.test_name is None else run.test_name
    if run.data_file:
        what += f" on {run.data_file}"
    return what


def histogram_summary(run, short=False):
    batches = sum(count for _, count in run.buckets)
    parts = []
    if run.rate is not None:
        parts.append(f"{si(run.rate)} iterations/s" if short
                     else f"{grouped(run.rate)} iterations/s")
    if not short:
        parts.append(f"batches of {grouped(run.batch_size)} iterations")
    parts.append(f"{grouped(batches)} batch{'es' if batches != 1 else ''}")
    return ", ".join(parts)


def draw_logs(fig, logs, names, title):
    ax = fig.add_subplot()
    stopped = []
    for index, (log, name) in enumerate(zip(logs, names)):
        look = style(index)
        times = [when for when, _ in log.runs]
        rates = [rate for _, rate in log.runs]
        ax.plot(times, rates, color=look["color"], marker=look["marker"],
                linestyle=look["linestyle"], linewidth=1.5,
                label=f"{name} ({len(log.runs)} run{'s' if len(log.runs) != 1 else ''})")
        stopped += [when for when, rate in log.runs if rate == 0]
    if stopped:
        ax.plot(stopped, [0] * len(stopped), linestyle="none", marker="x", markersize=10,
                markeredgewidth=2, color="black", label="stopped run (rate 0)")
    first = min(when for log in logs for when, _ in log.runs)
    last = max(when for log in logs for when, _ in log.runs)
    if last - first < datetime.timedelta(minutes=1):
        # Log times are whole seconds: a short span gets room, never sub-second ticks.
        middle, room = first + (last - first) / 2, datetime.timedelta(seconds=40)
        ax.set_xlim(middle - room, middle + room)
    locator = dates.AutoDateLocator()
    ax.xaxis.set_major_locator(locator)
    ax.xaxis.set_major_formatter(dates.ConciseDateFormatter(locator))
    highest = max(rate for log in logs for _, rate in log.runs)
    ax.set_ylim(0, highest * 1.12 if highest > 0 else 1.0)
    ax.yaxis.set_major_formatter(si_formatter())
    ax.set_xlabel("When the run ended (local time)")
    ax.set_ylabel("Iterations/s")
    ax.set_title(title or "Rate per run")
    legend_below(ax, fontsize=9)


def draw_swarms(fig, results, names, title):
    scaling = [(result, name, index) for index, (result, name) in enumerate(zip(results, names))
               if scaling_runs(result)]
    panels = fig.subplots(1, 3 if scaling else 2, squeeze=True)
    if scaling:
        draw_scaling(panels[0], scaling)
    draw_fairness(panels[-2], results, names)
    draw_latency(panels[-1], results, names)
    fig.suptitle(title or swarm_heading(results), fontsize=12)


def scaling_runs(result):
    """A sweep's (clients, aggregate rate) in ascending client count, when one count is a single
    client. A client count run more than once (--repeat) stands at the median of its rates."""
    rates = {}
    for run in result.runs:
        rates.setdefault(run.clients, []).append(run.rate)
    if not result.sweep and len(rates) == 1:
        return []
    points = [(clients, statistics.median(rates[clients])) for clients in sorted(rates)]
    return points if points[0][0] == 1 else []


def swarm_heading(results):
    if len(results) > 1:
        tests = sorted({result.test_name for result in results})
        return f"{' / '.join(tests)}: {' vs '.join(display_names(results))}"
    result = results[0]
    return (f"{result.test_name} on {result.data_file}: {clients_text(result.clients)}, "
            f"{si(result.seconds)} s runs, batches of {grouped(result.batch_size)}")


def draw_scaling(ax, scaling):
    counts = set()
    for result, name, index in scaling:
        look = style(index)
        points = scaling_runs(result)
        clients = [count for count, _ in points]
        counts.update(clients)
        one = points[0][1]
        last_clients, last_rate = points[-1]
        share = last_rate / (one * last_clients) if one > 0 else 0
        ax.plot(clients, [rate for _, rate in points], color=look["color"],
                marker=look["marker"], linestyle="-", linewidth=1.8,
                label=f"{name}: {percent(share)} of ideal at {last_clients}")
        ax.plot(clients, [one * count for count in clients], color=look["color"],
                linestyle=":", linewidth=1.2, label=f"{name}: ideal (one client × clients)")
    ax.set_xscale("log", base=2)
    ticks = sorted(counts)
    ax.set_xticks(ticks, [grouped(count) for count in ticks])
    ax.xaxis.set_minor_locator(ticker.NullLocator())
    if len(ticks) == 1:
        ax.set_xlim(ticks[0] / 1.5, ticks[0] * 1.5)
    ax.set_ylim(bottom=0)
    ax.yaxis.set_major_formatter(si_formatter())
    ax.set_xlabel("Clients")
    ax.set_ylabel("Aggregate iterations/s")
    ax.set_title("Scaling")
    legend_below(ax)


def draw_fairness(ax, results, names):
    width = 0.8 / len(results)
    ranks = set()
    for index, (result, name) in enumerate(zip(results, names)):
        look = style(index)
        run = largest_run(result)
        offset = (index - (len(results) - 1) / 2) * width
        rates = [rate for _, rate in run.client_rates]
        ranks.update(rank for rank, _ in run.client_rates)
        spread = min(rates) / max(rates) if rates and max(rates) > 0 else 0
        ax.bar([rank + offset for rank, _ in run.client_rates], rates, width=width,
               color=look["color"], hatch=look["hatch"], edgecolor="black", linewidth=0.6,
               label=f"{name}: {clients_text(run.clients)}, lowest {percent(spread)} of highest")
        if rates:
            ax.axhline(statistics.median(rates), color=look["color"], linestyle="--",
                       linewidth=1.2)
    if len(ranks) <= 16:
        ax.set_xticks(sorted(ranks))
    else:
        ax.xaxis.set_major_locator(ticker.MaxNLocator(integer=True))
    if ranks:
        ax.set_xlim(min(ranks) - 0.6, max(ranks) + 0.6)
    ax.yaxis.set_major_formatter(si_formatter())
    ax.set_xlabel("Client (rank)")
    ax.set_ylabel("Iterations/s per client (dashed: median)")
    ax.set_title("Per-client rate, largest run")
    legend_below(ax)


def clients_text(count):
    return f"{grouped(count)} client{'s' if count != 1 else ''}"


def largest_run(result):
    return max(result.runs, key=lambda run: run.clients)


PERCENTILES = [("p50", 0.5), ("p90", 0.9), ("p99", 0.99), ("p99_9", 0.999)]


def nines(fraction):
    """Position on the percentile axis: 90 % at 1, 99 % at 2, 99.9 % at 3."""
    return -math.log10(1 - fraction)


def percentile_curve(histogram, batch_size):
    """(nines, latency ns): each bucket from its lowest to its highest rank, so the curve rises
    steeply between buckets and stays level within one."""
    total = sum(count for _, _, count in histogram)
    if total <= 0:
        return []
    # The last batch's rank ends the curve: beyond it there is nothing but that batch.
    end = max(0.0, 1 - max(batch_size, 1) / total)
    points = []
    seen = 0
    for lower, upper, count in histogram:
        points.append((nines(min(seen / total, end)), lower))
        seen += count
        points.append((nines(min(seen / total, end)), upper))
    return points


BASIS_TEXT = {"batch": "batch means", "op": "each iteration timed",
              "scheduled": "from each scheduled start"}


def draw_latency(ax, results, names):
    lowest, highest, widest = math.inf, 0, 3
    for index, (result, name) in enumerate(zip(results, names)):
        look = style(index)
        run = largest_run(result)
        resolution = result.batch_size if result.latency_basis == "batch" else 1
        curve = percentile_curve(run.histogram, resolution)
        marks = [(nines(fraction), run.latency[key] * 1e-9) for key, fraction in PERCENTILES]
        label = f"{name}, {clients_text(run.clients)}, {BASIS_TEXT[result.latency_basis]} " \
                f"({result.basis_reason}):\n" + ", ".join(
            f"{key.replace('_', '.')} {si(run.latency[key] * 1e-9, 's')}"
            for key in ("p50", "p90", "p99", "p99_9", "max"))
        ax.plot([x for x, _ in curve], [ns * 1e-9 for _, ns in curve], color=look["color"],
                linestyle=look["linestyle"], linewidth=1.8)
        ax.plot([x for x, _ in marks], [y for _, y in marks], linestyle="none",
                marker=look["marker"], markerfacecolor="white", markeredgecolor=look["color"],
                markeredgewidth=1.6, markersize=7)
        # One legend entry for the curve and its markers.
        ax.plot([], [], color=look["color"], linestyle=look["linestyle"], linewidth=1.8,
                marker=look["marker"], markerfacecolor="white", markeredgewidth=1.6,
                label=label)
        if curve:
            widest = max(widest, curve[-1][0])
            lowest = min(lowest, run.histogram[0][0])
            highest = max(highest, run.histogram[-1][1])
        lowest = min(lowest, run.latency["p50"])
        highest = max(highest, run.latency["max"])
    ax.set_yscale("log")
    if lowest < math.inf and highest > 0:
        lowest = max(lowest, 1)
        if highest < lowest * 10:  # at least a decade, so that 1-2-5 ticks fall inside
            lowest, highest = lowest / 2, highest * 2
        ax.set_ylim(lowest * 1e-9 / 1.5, highest * 1e-9 * 2)
        decades = math.log10(highest / lowest)
        subs = (1.0, 2.0, 5.0) if decades <= 3 else (1.0,)
        ax.yaxis.set_major_locator(ticker.LogLocator(base=10, subs=subs))
    ax.yaxis.set_major_formatter(si_formatter("s"))
    ax.yaxis.set_minor_formatter(ticker.NullFormatter())
    top = math.ceil(widest - 1e-9)
    ax.set_xlim(-0.1, top + 0.1)
    ax.set_xticks(range(top + 1), [percentile_text(step) for step in range(top + 1)])
    ax.set_xlabel("Percentile of iterations (%)")
    ax.set_ylabel("Latency per iteration (log scale)")
    ax.set_title("Latency, largest run (markers: p50, p90, p99, p99.9)")
    legend_below(ax)


def legend_below(ax, fontsize=8):
    """The legend under the axis label, clear of the data whatever the picture's height."""
    below = transforms.ScaledTranslation(0, -44 / 72, ax.figure.dpi_scale_trans)
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, 0), bbox_transform=ax.transAxes + below,
              fontsize=fontsize, frameon=False)


def percentile_text(step):
    """0, 90, 99, 99.9 ... (per cent) for the nines axis."""
    if step < 2:
        return ("0", "90")[step]
    return "99" + ("." + "9" * (step - 2) if step > 2 else "")


# --- Timelines: rate and latency per interval of a run, and HdrHistogram interval logs.

TIME_LINES = [("p50", "-", "p50"), ("p99", "--", "p99"), ("max", ":", "max")]
LATENCY_COLOURS = [COLOURS[0], COLOURS[1], COLOURS[6]]
UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def timeline_runs(results, all_runs):
    """The client counts whose runs get a column: every run of the sweeps, or the largest."""
    if all_runs:
        return sorted({run.clients for result in results for run in result.runs})
    return [max(largest_run(result).clients for result in results)]


def steps(intervals, value):
    """x and y of a step line over the intervals: each value held from its start to its end;
    None (a gap) where value gives None."""
    xs = [interval.start for interval in intervals] + [intervals[-1].end]
    ys = [value(interval) for interval in intervals]
    ys = [math.nan if y is None else y for y in ys]
    return xs, ys + ys[-1:]


def latency_value(key, scale):
    """A latency of an interval in seconds, or None when the interval had no iteration (a
    log axis has no 0)."""
    return lambda interval: interval.latency[key] * scale if interval.latency["max"] > 0 else None


def draw_timelines(fig, results, names, title, client_counts):
    counted = any(interval.late is not None for result in results for run in result.runs
                  for interval in run.intervals)
    rows = 3 if counted else 2
    axes = fig.subplots(rows, len(client_counts), squeeze=False, sharex="col",
                        gridspec_kw={"height_ratios": [3, 3, 1.4][:rows]})
    for column, clients in enumerate(client_counts):
        rate_ax, latency_ax = axes[0][column], axes[1][column]
        for index, (result, name) in enumerate(zip(results, names)):
            run = next((run for run in result.runs if run.clients == clients), None)
            if run is None or not run.intervals:
                continue
            label = name if len(results) > 1 else None
            draw_rate_over_time(rate_ax, run, style(index), label)
            look = style(index) if len(results) > 1 else None
            draw_latency_over_time(latency_ax, run.intervals, look, label, 1e-9)
            if counted:
                draw_late_and_skipped(axes[2][column], run, style(index), label)
            mark_partial(latency_ax, run.intervals)
        rate_ax.set_title(f"{clients_text(clients)}: rate per interval")
        rate_ax.set_ylabel("Iterations/s")
        rate_ax.set_ylim(bottom=0)
        rate_ax.yaxis.set_major_formatter(si_formatter())
        legend_beside(rate_ax)
        latency_ax.set_title("Latency per interval (log scale)")
        finish_latency_axis(latency_ax, "Latency per iteration")
        axes[-1][column].set_xlabel("Seconds from the run's start")
    fig.suptitle(title or f"{swarm_heading(results)}: timeline", fontsize=12)


def draw_rate_over_time(ax, run, look, label):
    intervals = run.intervals
    xs, rates = steps(intervals, lambda interval: interval.rate)
    _, lowest = steps(intervals, lambda interval: interval.lowest_rate)
    _, highest = steps(intervals, lambda interval: interval.highest_rate)
    prefix = f"{label}: " if label else ""
    ax.plot(xs, rates, drawstyle="steps-post", color=look["color"], linewidth=1.8,
            label=f"{prefix}all clients")
    ax.fill_between(xs, lowest, highest, step="post", color=look["color"], alpha=0.25,
                    hatch=look["hatch"] or "//", edgecolor=look["color"], linewidth=0.8,
                    label=f"{prefix}one client, lowest to highest")


def draw_latency_over_time(ax, intervals, look, label, scale):
    """p50, p99 and max as step lines, told apart by line style; a lone series (look None)
    gives each its own colour as well."""
    prefix = f"{label}: " if label else ""
    for number, (key, line, text) in enumerate(TIME_LINES):
        colour = look["color"] if look else LATENCY_COLOURS[number]
        xs, ys = steps(intervals, latency_value(key, scale))
        ax.plot(xs, ys, drawstyle="steps-post", color=colour, linestyle=line,
                linewidth=1.6 if key != "max" else 1.2, label=f"{prefix}{text}")


def draw_late_and_skipped(ax, run, look, label):
    prefix = f"{label}: " if label else ""
    for key, line in (("late", "-"), ("skipped", "--")):
        xs, ys = steps(run.intervals, lambda interval, key=key: getattr(interval, key) or 0)
        ax.plot(xs, ys, drawstyle="steps-post", color=look["color"], linestyle=line,
                label=f"{prefix}{key}")
    ax.set_ylim(bottom=0)
    ax.set_ylabel("Iterations")
    ax.set_title("Late and skipped per interval")
    ax.yaxis.set_major_formatter(si_formatter())
    legend_beside(ax)


def mark_partial(ax, intervals):
    """Shades the last interval when it is shorter than the others."""
    last = intervals[-1]
    if last.partial:
        ax.axvspan(last.start, last.end, color="#999999", alpha=0.15, linewidth=0,
                   label=f"partial interval ({si(last.end - last.start, 's')})")


def finish_latency_axis(ax, what):
    ax.set_yscale("log")
    ax.yaxis.set_major_formatter(si_formatter("s"))
    ax.yaxis.set_minor_formatter(ticker.NullFormatter())
    ax.set_ylabel(f"{what} (log scale)")
    legend_beside(ax)


def legend_beside(ax):
    """A legend at the right of the axis, clear of the lines over time."""
    handles, labels = ax.get_legend_handles_labels()
    if handles:
        unique = dict(zip(labels, handles))
        ax.legend(unique.values(), unique.keys(), loc="upper left", bbox_to_anchor=(1.01, 1),
                  fontsize=8, frameon=False)


def draw_hlogs(fig, logs, names, title, chosen, unit):
    ax = fig.add_subplot()
    scale = UNITS[unit]
    drawn = [(log, name, tag, intervals) for log, name in zip(logs, names)
             for tag, intervals in chosen[id(log)]]
    for index, (log, name, tag, intervals) in enumerate(drawn):
        if len(logs) == 1:
            label = tag or None  # the title names the log
        else:
            label = f"{name} {tag}" if tag else name
        look = style(index) if len(drawn) > 1 else None
        draw_latency_over_time(ax, intervals, look, label, scale)
    ax.set_xlabel("Seconds from the log's start")
    ax.set_title(title or f"Latency over time: {', '.join(names)}")
    finish_latency_axis(ax, "Latency")
