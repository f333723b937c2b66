#!/usr/bin/python3
"""The tables of bench/hot_loop.sh, from the callgrind files of its runs.

    bench/hot_loop_table.py WORK_DIR DATA_FILE_NAME SOURCE_DIR

WORK_DIR holds t0.out (a /T0 run: start-up, banner, time stamps and Reset, no iteration) and
t6.out, t5.out, t2.out, t3.out, t4.out, t1.out (a /R1 run of each type). Prints the
instructions of one iteration of each type, split into the engine's share (what the calls into
its entry point cost) and zorbinel's, then where one iteration of types 6, 2 and 1 goes,
function by function. SOURCE_DIR is taken off the file names.

Exit status: 0, or 2 when a file cannot be read.
"""

import os
import re
import sys

TYPES = (6, 5, 2, 3, 4, 1)
DETAILED = (6, 2, 1)
ENTRY_POINT = "StandInEngineCall"


class Profile:
    """One callgrind file: the calls into the entry point and their inclusive cost, the total,
    and the self cost of each file:function."""

    def __init__(self):
        self.calls = 0
        self.call_cost = 0
        self.total = 0
        self.self_costs = {}


def compressed(names, text):
    """The name of "(id) name" or "(id)", remembering new ones."""
    match = re.match(r"\((\d+)\)(?: (.*))?$", text)
    if not match:
        return text
    if match.group(2) is not None:
        names[match.group(1)] = match.group(2)
    return names.get(match.group(1), text)


def short_function(name):
    name = name.replace("(anonymous namespace)::", "")
    return name.split("(", 1)[0]


def short_file(name, source_dir):
    name = re.sub(r"^.*/(sysdeps|string)/.*/", "libc/", name)
    name = re.sub(r"^.*/include-roots/[^/]*/", "", name)
    prefix = source_dir.rstrip("/") + "/"
    return name[len(prefix):] if name.startswith(prefix) else name


def cost_of(fields):
    return int(fields[1]) if len(fields) > 1 else 0


def read_profile(path, source_dir):
    profile = Profile()
    files, functions = {}, {}
    function = file_of_function = current_file = callee = ""
    after_calls = False
    with open(path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            key, equals, value = line.partition("=")
            if equals and key in ("fl", "fi", "fe"):
                current_file = compressed(files, value)
                if key == "fl":
                    file_of_function = current_file
            elif equals and key in ("cfl", "cfi"):
                compressed(files, value)
            elif equals and key == "fn":
                function = compressed(functions, value)
                current_file = file_of_function
            elif equals and key == "cfn":
                callee = compressed(functions, value)
            elif equals and key == "calls":
                after_calls = True
                calls = int(value.split()[0])
            elif line.startswith(("totals:", "summary:")):
                profile.total = int(line.split()[1])
            elif line[:1].isdigit() or line[:1] in "+-*":
                cost = cost_of(line.split())
                if after_calls:
                    after_calls = False
                    if ENTRY_POINT in callee:
                        profile.calls += calls
                        profile.call_cost += cost
                    continue
                name = (f"{short_file(current_file, source_dir)}:"
                        f"{short_function(function)}")
                profile.self_costs[name] = profile.self_costs.get(name, 0) + cost
    return profile


def calls_per_iteration(test_type):
    """Types 2 to 6 call the entry point once an iteration, type 1 twice (Open, Close)."""
    return 2 if test_type == 1 else 1


def iterations_of(test_type, calls):
    """Less the Open before the run and the Reset after it (type 1: the Reset alone)."""
    if test_type == 1:
        return (calls - 1) // 2
    return calls - 2


def table(profiles, data_file):
    base = profiles[0]
    ours = "zorbinel's"
    lines = [f"Instructions per iteration under callgrind (/R1 on {data_file}; start-up taken "
             f"off by a /T0 run):",
             f"{'test type':<34} {'total':>10} {'engine':>10} {ours:>10} {'iterations':>14}"]
    for test_type in TYPES:
        profile = profiles[test_type]
        iterations = iterations_of(test_type, profile.calls)
        if iterations <= 0:
            lines.append(f"{'/T' + str(test_type):<34} {'failed':>10}")
            continue
        engine = profile.call_cost / profile.calls * calls_per_iteration(test_type)
        total = (profile.total - base.total) / iterations
        lines.append(f"{'/T' + str(test_type):<34} {total:>10.1f} {engine:>10.1f} "
                     f"{total - engine:>10.1f} {iterations:>14d}")
    for test_type in DETAILED:
        profile = profiles[test_type]
        iterations = iterations_of(test_type, profile.calls)
        lines += ["", f"Where one /T{test_type} iteration goes (instructions, functions of 1 or "
                      f"more):"]
        if iterations <= 0:
            continue
        shares = []
        for name, cost in profile.self_costs.items():
            per = (cost - base.self_costs.get(name, 0)) / iterations
            if per >= 1:
                shares.append((per, name))
        lines += [f"  {per:8.1f}  {name}" for per, name in sorted(shares, reverse=True)]
    return lines


def main(argv):
    if len(argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    work, data_file, source_dir = argv
    try:
        profiles = {t: read_profile(os.path.join(work, f"t{t}.out"), source_dir)
                    for t in (0,) + TYPES}
    except OSError as error:
        print(f"hot_loop_table.py: {error}", file=sys.stderr)
        return 2
    print("\n".join(table(profiles, data_file)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
