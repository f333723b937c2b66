#!/usr/bin/python3
"""bench/hot_loop_table.py on made-up callgrind files: names, inlined files, calls, totals."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hot_loop_table  # noqa: E402

BASE = """\
summary: 1000
fl=(1) /src/driver/main.cpp
fn=(1) main
0 1000
"""


def run_of(iterations, calls):
    """A run of `iterations` iterations whose batch function calls the entry point `calls`
    times at 140 instructions a call: 20 instructions of its own an iteration, 5 more inlined
    from engine_calls.cpp, and a libc call that is not the engine's."""
    total = 1000 + iterations * 25 + calls * 140 + 7
    return f"""\
summary: {total}
fl=(1) /src/driver/main.cpp
fn=(1) main
0 1000
fl=(2) /src/build/include-roots/driver/driver/batches.cpp
fn=(2) (anonymous namespace)::StepBatch(unsigned short, int, long*)
0 {iterations * 20}
fi=(3) /src/engine/engine_calls.cpp
+2 {iterations * 5}
fe=(2)
cob=(4) /usr/lib/libc.so.6
cfi=(5) ./string/../sysdeps/x86_64/multiarch/memmove.S
cfn=(4) memcpy
calls=1 0
0 7
cfl=(6) /src/standin/engine.cpp
cfn=(3) StandInEngineCall
calls={calls} 0
* {calls * 140}
fl=(6)
fn=(3)
0 {calls * 140}
"""


class Tables(unittest.TestCase):
    def test_per_iteration_figures_and_where_they_go(self):
        with tempfile.TemporaryDirectory() as work:
            files = {0: BASE}
            for test_type in hot_loop_table.TYPES:
                # Type 1 calls the entry point twice an iteration and once for the Reset;
                # the others once, with the Open before the run and the Reset after.
                calls = 2 * 1000 + 1 if test_type == 1 else 1000 + 2
                files[test_type] = run_of(1000, calls)
            for test_type, text in files.items():
                with open(os.path.join(work, f"t{test_type}.out"), "w", encoding="utf-8") as f:
                    f.write(text)
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                status = hot_loop_table.main([work, "data.dat", "/src"])
        self.assertEqual(status, 0)
        lines = out.getvalue().splitlines()
        self.assertEqual(lines[0], "Instructions per iteration under callgrind (/R1 on "
                                   "data.dat; start-up taken off by a /T0 run):")
        # /T6: (25 + 1002 * 140 + 7) / 1000 in all, 140 a call to the engine.
        self.assertEqual(lines[2].split(), ["/T6", "165.3", "140.0", "25.3", "1000"])
        # /T1: two calls an iteration.
        self.assertEqual(lines[7].split(), ["/T1", "305.1", "280.0", "25.1", "1000"])
        where = lines.index("Where one /T6 iteration goes (instructions, functions of 1 or "
                            "more):")
        # The callee's own cost is the engine's; main is the same as in the /T0 run.
        self.assertEqual(lines[where + 1:where + 5], [
            "     140.3  standin/engine.cpp:StandInEngineCall",
            "      20.0  driver/batches.cpp:StepBatch",
            "       5.0  engine/engine_calls.cpp:StepBatch",
            "",
        ])

    def test_a_missing_file_is_an_error(self):
        with tempfile.TemporaryDirectory() as work:
            err = io.StringIO()
            with contextlib.redirect_stderr(err):
                status = hot_loop_table.main([work, "data.dat", "/src"])
        self.assertEqual(status, 2)
        self.assertIn("t0.out", err.getvalue())


if __name__ == "__main__":
    unittest.main()
