#!/usr/bin/python3
"""The table of a side-by-side benchmark run: medians of the rounds, ratios and their targets.

    bench/summarize.py RESULTS TARGETS [--ran ID,ID,...] [--missing ID=REASON]...
                       [--set NAME=VALUE]... [--heading TEXT]

RESULTS holds one line per figure per round, in any order:

    ROUND FIGURE_ID VALUE

ROUND is a whole number, FIGURE_ID a word, VALUE a number (a rate, or any measure a limit
applies to) or `none` when that run printed no figure. A figure measured in parts (two loops
running at once, user and system time) has a line per part in its round: the parts add up,
and a part that is `none` makes the figure `none`. Blank lines and lines starting with `#` are
skipped.

TARGETS is data, one row per line (`#` starts a comment line), the label after a `|`:

    figure ID | label                  a row of the figure table, in this order
    ratio NUM DEN TARGET | label       median over the rounds of NUM/DEN (taken within each
                                       round that has both), met when >= TARGET
    limit ID MAX | label               median of ID, met when <= MAX
    quotient ID NUM DEN SCALE          no label: the figure ID is NUM/DEN*SCALE, within each
                                       round (an amount per second, say); `none` in a round
                                       that lacks either; it ran when NUM and DEN did

The scripts hand over raw numbers: every sum and quotient of the table is made here.

Labels may hold {NAME}, filled from --set NAME=VALUE.

--ran lists the figures that the run measured; a row whose figures were neither run nor
named by --missing is left out (the run did not ask for it). --missing ID=REASON prints that
figure's rows as n/a with REASON (a tool that is not installed, say). --heading names the
figure column (default "figure (iterations/s)").

Exit status: 0 when every figure that ran printed a value, whether or not its targets are met;
1 when a figure that ran printed none in some round (a fault of the programs, not noise);
2 for a usage error or unreadable input.
"""

import argparse
import re
import sys


class InputError(Exception):
    pass


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    if n == 0:
        return None
    middle = n // 2
    if n % 2:
        return ordered[middle]
    return (ordered[middle - 1] + ordered[middle]) / 2


def stats(values):
    """(median, min, max) of values, or None when there are none."""
    if not values:
        return None
    return (median(values), min(values), max(values))


def parse_results(lines):
    """{figure: {round: value or None}}; None where the run printed no value."""
    results = {}
    for number, line in enumerate(lines, 1):
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        fields = text.split()
        if len(fields) != 3 or not fields[0].isdigit():
            raise InputError(f"results line {number}: expected ROUND FIGURE_ID VALUE: {text}")
        round_number, figure, value = int(fields[0]), fields[1], fields[2]
        if value == "none":
            parsed = None
        else:
            try:
                parsed = float(value)
            except ValueError:
                raise InputError(f"results line {number}: not a number: {value}") from None
        rounds = results.setdefault(figure, {})
        if round_number in rounds:
            earlier = rounds[round_number]
            parsed = None if earlier is None or parsed is None else earlier + parsed
        rounds[round_number] = parsed
    return results


def parse_targets(lines):
    """A list of rows: ("figure", id), ("ratio", num, den, target), ("limit", id, max),
    each followed by its label, and ("quotient", id, num, den, scale)."""
    rows = []
    for number, line in enumerate(lines, 1):
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        head, bar, label = text.partition("|")
        fields = head.split()
        label = label.strip()
        shapes = {"figure": 2, "ratio": 4, "limit": 3, "quotient": 5}
        labelled = fields[:1] != ["quotient"]
        if (not fields or shapes.get(fields[0]) != len(fields)
                or (labelled and (not bar or not label)) or (not labelled and bar)):
            raise InputError(f"targets line {number}: not a figure, ratio, limit or quotient "
                             f"row: {text}")
        try:
            if fields[0] == "quotient":
                rows.append(("quotient", fields[1], fields[2], fields[3], float(fields[4])))
            elif fields[0] == "figure":
                rows.append(("figure", fields[1], label))
            elif fields[0] == "ratio":
                rows.append(("ratio", fields[1], fields[2], float(fields[3]), label))
            else:
                rows.append(("limit", fields[1], float(fields[2]), label))
        except ValueError:
            raise InputError(f"targets line {number}: not a number: {text}") from None
    return rows


def derive(rows, results, ran):
    """Adds the quotient figures to results, and to ran those whose parts ran."""
    for row in rows:
        if row[0] != "quotient":
            continue
        _, figure, numerator, denominator, scale = row
        nums = results.get(numerator, {})
        dens = results.get(denominator, {})
        derived = {}
        for r in set(nums) | set(dens):
            num, den = nums.get(r), dens.get(r)
            derived[r] = num / den * scale if num is not None and den and den > 0 else None
        if derived:
            results[figure] = derived
        if numerator in ran and denominator in ran and figure not in ran:
            ran.append(figure)


def values_of(results, figure):
    return [v for v in results.get(figure, {}).values() if v is not None]


def round_ratios(results, numerator, denominator):
    """numerator/denominator within each round that has both (and a denominator above 0)."""
    nums = results.get(numerator, {})
    dens = results.get(denominator, {})
    return [nums[r] / dens[r] for r in nums
            if r in dens and nums[r] is not None and dens[r] is not None and dens[r] > 0]


def faults(results, ran):
    """Figures that ran but printed no value in some round, or in none at all."""
    bad = []
    for figure in ran:
        rounds = results.get(figure, {})
        if not rounds or any(v is None for v in rounds.values()):
            bad.append(figure)
    return bad


def fill(label, settings):
    def lookup(match):
        name = match.group(1)
        if name not in settings:
            raise InputError(f"label names {{{name}}}, which no --set gives: {label}")
        return settings[name]
    return re.sub(r"\{(\w+)\}", lookup, label)


def format_number(value):
    # Rates run from tens to hundreds of millions; ratios are printed on their own.
    return f"{value:.1f}"


def render(rows, results, ran, missing, settings, heading="figure (iterations/s)"):
    """The table as a list of lines."""
    out = []
    known = set(ran) | set(missing)

    def absent(figures):
        """The reason of a missing figure among these, '' when all ran, None to leave out."""
        for figure in figures:
            if figure in missing:
                return missing[figure]
        if all(figure in ran for figure in figures):
            return ""
        return None

    figures = [r for r in rows if r[0] == "figure" and r[1] in known]
    if figures:
        out.append(f"{heading:<44} {'median':>14} {'min':>14} {'max':>14}")
        for _, figure, label in figures:
            label = fill(label, settings)
            reason = absent([figure])
            found = stats(values_of(results, figure))
            if reason:
                out.append(f"{label:<44} {'n/a':>14}  {reason}")
            elif found is None:
                out.append(f"{label:<44} {'failed':>14}")
            else:
                out.append(f"{label:<44} " + " ".join(f"{format_number(v):>14}" for v in found))

    ratios = [r for r in rows if r[0] == "ratio" and absent([r[1], r[2]]) is not None]
    if ratios:
        out.append("")
        out.append(f"{'ratio (median of rounds)':<44} {'median':>8} {'min..max':>17} "
                   f"{'target':>8}  result")
        for _, numerator, denominator, target, label in ratios:
            label = fill(label, settings)
            goal = f">= {target:g}"
            reason = absent([numerator, denominator])
            found = stats(round_ratios(results, numerator, denominator))
            if reason or found is None:
                out.append(f"{label:<44} {'n/a':>8} {'':>17} {goal:>8}  "
                           f"{reason or 'not measured'}")
                continue
            middle, low, high = found
            verdict = "met" if middle >= target else "NOT MET"
            out.append(f"{label:<44} {middle:>8.3f} {f'{low:.3f}..{high:.3f}':>17} "
                       f"{goal:>8}  {verdict}")

    limits = [r for r in rows if r[0] == "limit" and absent([r[1]]) is not None]
    if limits:
        out.append("")
        for _, figure, most, label in limits:
            label = fill(label, settings)
            reason = absent([figure])
            found = stats(values_of(results, figure))
            goal = f"<= {most:g}"
            if reason or found is None:
                out.append(f"{label}: n/a ({reason or 'not measured'}); target {goal}")
                continue
            verdict = "met" if found[0] <= most else "NOT MET"
            out.append(f"{label}: {format_number(found[0])} ({format_number(found[1])}.."
                       f"{format_number(found[2])}); target {goal}: {verdict}")
    return out


def pairs(items, what):
    parsed = {}
    for item in items:
        name, equals, value = item.partition("=")
        if not equals or not name:
            raise InputError(f"{what} takes NAME=VALUE, not {item}")
        parsed[name] = value
    return parsed


def main(argv):
    parser = argparse.ArgumentParser(
        prog="summarize.py",
        description="Print the table of a side-by-side benchmark run from its results "
                    "(ROUND FIGURE_ID VALUE lines) and a targets file.")
    parser.add_argument("results", help="file of ROUND FIGURE_ID VALUE lines")
    parser.add_argument("targets", help="file of figure, ratio and limit rows")
    parser.add_argument("--ran", default="", help="comma-separated figures the run measured")
    parser.add_argument("--missing", action="append", default=[], metavar="ID=REASON",
                        help="a figure not measured, and why")
    parser.add_argument("--heading", default="figure (iterations/s)",
                        help="the heading of the figure column")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=VALUE",
                        help="a value for {NAME} in the labels")
    args = parser.parse_args(argv)
    try:
        with open(args.results, encoding="utf-8") as f:
            results = parse_results(f)
        with open(args.targets, encoding="utf-8") as f:
            rows = parse_targets(f)
        ran = [figure for figure in args.ran.split(",") if figure]
        derive(rows, results, ran)
        lines = render(rows, results, ran, pairs(args.missing, "--missing"),
                       pairs(args.set, "--set"), args.heading)
    except (OSError, InputError) as error:
        print(f"summarize.py: {error}", file=sys.stderr)
        return 2
    print("\n".join(lines))
    bad = faults(results, ran)
    if bad:
        print(f"\nFigures that printed no value in some round: {', '.join(bad)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
