#!/usr/bin/python3
"""The arithmetic and the verdicts of bench/summarize.py, on small made-up runs."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import summarize  # noqa: E402

TARGETS = """\
# a comment
figure a | figure A
figure b | figure B on {n} records
figure c | figure C
ratio a b 0.5 | A vs B
ratio c b 1 | C vs B
limit a 20 | A at most
"""


def table(results, ran, missing=None, settings=None):
    rows = summarize.parse_targets(TARGETS.splitlines())
    parsed = summarize.parse_results(results.splitlines())
    return summarize.render(rows, parsed, ran, missing or {}, settings or {"n": "7"})


def row(lines, label):
    """The words after `label` on the line that starts with it."""
    found = [line[len(label):].split() for line in lines if line.startswith(label)]
    return found[0] if len(found) == 1 else found


def run_main(results, targets, *args):
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for name, text in (("results", results), ("targets", targets)):
            paths.append(os.path.join(folder, name))
            with open(paths[-1], "w", encoding="utf-8") as f:
                f.write(text)
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            status = summarize.main(paths + list(args))
        return status, out.getvalue(), err.getvalue()


class Arithmetic(unittest.TestCase):
    def test_median_min_max(self):
        cases = [
            ([5.0], (5.0, 5.0, 5.0)),
            ([3.0, 1.0, 2.0], (2.0, 1.0, 3.0)),
            ([4.0, 1.0, 3.0, 2.0], (2.5, 1.0, 4.0)),  # even: the mean of the middle two
            ([], None),
        ]
        for values, expected in cases:
            with self.subTest(values=values):
                self.assertEqual(summarize.stats(values), expected)

    def test_ratios_pair_only_figures_of_the_same_round(self):
        results = summarize.parse_results("""\
1 a 10
1 b 20
2 a 30
2 b 10
3 a 50
4 b 40
5 a 9
5 b 0
6 a none
6 b 5
""".splitlines())
        # Round 3 and 4 have one side each, round 5 divides by 0, round 6 has no value.
        self.assertEqual(sorted(summarize.round_ratios(results, "a", "b")), [0.5, 3.0])

    def test_verdicts_at_and_around_the_target(self):
        lines = table("1 a 10\n1 b 20\n1 c 19.99\n", ["a", "b", "c"])
        self.assertEqual(row(lines, "A vs B"), ["0.500", "0.500..0.500", ">=", "0.5", "met"])
        self.assertEqual(row(lines, "C vs B"),
                         ["0.999", "0.999..0.999", ">=", "1", "NOT", "MET"])
        self.assertIn("A at most: 10.0 (10.0..10.0); target <= 20: met", lines)


class Table(unittest.TestCase):
    def test_whole_table(self):
        lines = table("1 a 10\n2 a 30\n1 b 20\n2 b 10\n1 c 5\n2 c 15\n", ["a", "b", "c"])
        self.assertEqual(lines, [
            "figure (iterations/s)                                median            min"
            "            max",
            "figure A                                               20.0           10.0"
            "           30.0",
            "figure B on 7 records                                  15.0           10.0"
            "           20.0",
            "figure C                                               10.0            5.0"
            "           15.0",
            "",
            "ratio (median of rounds)                       median          min..max   target"
            "  result",
            "A vs B                                          1.750      0.500..3.000   >= 0.5"
            "  met",
            "C vs B                                          0.875      0.250..1.500     >= 1"
            "  NOT MET",
            "",
            "A at most: 20.0 (10.0..30.0); target <= 20: met",
        ])

    def test_rows_of_figures_not_asked_for_are_left_out(self):
        lines = table("1 a 10\n1 b 20\n", ["a", "b"])
        self.assertFalse([line for line in lines if line.startswith(("figure C", "C vs B"))])

    def test_missing_figures_say_why(self):
        lines = table("1 a 10\n1 b 20\n", ["a", "b"], {"c": "tool-x missing"})
        self.assertEqual(row(lines, "figure C"), ["n/a", "tool-x", "missing"])
        self.assertEqual(row(lines, "C vs B"), ["n/a", ">=", "1", "tool-x", "missing"])

    def test_figure_that_ran_without_values_says_failed(self):
        lines = table("1 a 10\n1 c none\n", ["a", "b", "c"])
        self.assertEqual(row(lines, "figure B on 7 records"), ["failed"])
        self.assertEqual(row(lines, "A vs B"), ["n/a", ">=", "0.5", "not", "measured"])


class ExitStatus(unittest.TestCase):
    def test_unmet_targets_are_not_a_fault(self):
        status, out, _ = run_main("1 c 1\n1 b 20\n1 a 1\n", TARGETS, "--ran", "a,b,c",
                                  "--set", "n=7")
        self.assertEqual(status, 0)
        self.assertIn("NOT MET", out)

    def test_a_figure_without_a_value_is_a_fault(self):
        for results in ("1 a 10\n1 b 5\n1 c none\n", "1 a 10\n1 b 5\n"):
            with self.subTest(results=results):
                status, out, _ = run_main(results, TARGETS, "--ran", "a,b,c", "--set", "n=7")
                self.assertEqual(status, 1)
                self.assertIn("Figures that printed no value in some round: c", out)

    def test_bad_input_is_a_usage_error(self):
        cases = [
            ("1 a\n", TARGETS, "results line 1: expected ROUND FIGURE_ID VALUE"),
            ("1 a fast\n", TARGETS, "results line 1: not a number: fast"),
            ("x a 1\n", TARGETS, "results line 1: expected ROUND FIGURE_ID VALUE"),
            ("1 a 1\n", "ratio a b | no target\n", "targets line 1: not a figure"),
            ("1 a 1\n", "ratio a b high | bad\n", "targets line 1: not a number"),
            ("1 a 1\n", "figure a\n", "targets line 1: not a figure"),
            ("1 a 1\n", "figure a | on {m}\n", "label names {m}, which no --set gives"),
        ]
        for results, targets, message in cases:
            with self.subTest(message=message):
                status, _, err = run_main(results, targets, "--ran", "a")
                self.assertEqual(status, 2)
                self.assertIn(message, err)


class RawNumbers(unittest.TestCase):
    """The scripts hand over parts and amounts; the sums and quotients are made here."""

    TARGETS = """\
quotient q n d 1000
figure s | sum of parts
figure q | n per d
ratio q s 1 | q vs s
"""

    def test_parts_add_up_and_quotients_divide_within_each_round(self):
        status, out, _ = run_main("""\
1 s 10
1 s 5.5
1 n 3
1 d 1.5
1 d 1.5
2 s 20
2 s 20
2 n 8
2 d 2
""", self.TARGETS, "--ran", "s,n,d")
        self.assertEqual(status, 0)
        lines = out.splitlines()
        # Round 1: s = 15.5, q = 3 / 3 * 1000; round 2: s = 40, q = 8 / 2 * 1000.
        self.assertEqual(row(lines, "sum of parts"), ["27.8", "15.5", "40.0"])
        self.assertEqual(row(lines, "n per d"), ["2500.0", "1000.0", "4000.0"])
        self.assertEqual(row(lines, "q vs s"), ["82.258", "64.516..100.000", ">=", "1", "met"])

    def test_a_missing_part_or_amount_is_a_fault(self):
        for results in ("1 s 10\n1 s none\n1 n 3\n1 d 1\n",
                        "1 s 10\n1 n 3\n1 d none\n",
                        "1 s 10\n1 n 3\n1 d 1\n2 s 10\n2 n 3\n",
                        "1 s 10\n1 n 3\n1 d 0\n"):
            with self.subTest(results=results):
                status, out, _ = run_main(results, self.TARGETS, "--ran", "s,n,d,q")
                self.assertEqual(status, 1)
                self.assertIn("Figures that printed no value in some round:", out)

    def test_a_quotient_row_has_five_fields_and_no_label(self):
        for targets in ("quotient q n d\n", "quotient q n d 1 | label\n", "quotient q n d x\n"):
            with self.subTest(targets=targets):
                status, _, err = run_main("1 n 1\n", targets, "--ran", "n")
                self.assertEqual(status, 2)
                self.assertIn("targets line 1:", err)


class TargetsFile(unittest.TestCase):
    def test_every_ratio_names_a_declared_figure(self):
        folder = os.path.dirname(os.path.abspath(__file__))
        for name in ("targets.txt", "swarm_targets.txt", "mkfile_targets.txt"):
            with self.subTest(name=name):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    rows = summarize.parse_targets(f)
                figures = {row[1] for row in rows if row[0] == "figure"}
                for row in rows:
                    if row[0] == "ratio":
                        for figure in row[1:3]:
                            self.assertIn(figure, figures,
                                          f"{row[-1]} names an undeclared figure")


if __name__ == "__main__":
    unittest.main()
