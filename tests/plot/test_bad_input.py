"""Bad inputs: a message naming the file (and line), exit status 2, no picture left behind."""

import json

import pytest

from plot_support import FIXTURES, assert_plotted, leftovers, plot

SWEEP = json.loads((FIXTURES / "swarm-sweep.json").read_text())
GOOD_LOG = "2026/12/11 13:05:46, 46186600.000\n"
HEADER = ("Accessing Data File s.dat...\nRunning Test Type 2 (MKDE File StepFirst)...\n"
          "13:05:41.207: Starting...\n")


def swarm(change):
    document = json.loads(json.dumps(SWEEP))
    change(document)
    return json.dumps(document, indent=1)


CASES = [
    ("unrecognised", {"notes.txt": "hello\nworld\n"},
     "notes.txt: not a zorbinel /H output, a results log, a zorbinel-swarm JSON document or "
     "an HdrHistogram interval log"),
    ("empty", {"empty.txt": ""}, "empty.txt: empty file"),
    ("blank", {"blank.txt": "\n \n"}, "blank.txt: empty file"),
    ("missing", {}, "gone.txt: No such file or directory"),
    ("truncated-json", {"cut.json": '{"format": "zorbinel-swarm",\n "format_version": 1,\n'},
     "cut.json:3: truncated JSON: the document ends before it is complete"),
    ("broken-json", {"bad.json": '{"format": "zorbinel-swarm",, }'},
     "bad.json:1: not valid JSON: Expecting property name enclosed in double quotes "
     "(column 29)"),
    ("other-json", {"fio.json": '{"format": "fio"}'},
     'fio.json: a JSON document without "format": "zorbinel-swarm"'),
    ("swarm-newer", {"new.json": swarm(lambda d: d.update(format_version=3))},
     "new.json: format_version 3 is not one this zorbinel-plot reads (1 and 2)"),
    ("swarm-unknown-basis",
     {"basis.json": swarm(lambda d: d.update(format_version=2, latency_basis="guess"))},
     "basis.json: latency_basis: 'guess' is not batch, op or scheduled"),
    ("swarm-no-p99", {"old.json": swarm(lambda d: d["runs"][1]["latency"].pop("p99"))},
     "old.json: runs[1].latency.p99: missing"),
    ("swarm-text-count", {"odd.json": swarm(lambda d: d.update(clients="4"))},
     "odd.json: clients: expected an integer"),
    ("swarm-no-clients", {"zero.json": swarm(lambda d: d["runs"][2].update(clients=0))},
     "zero.json: runs[2].clients: 0, expected at least 1"),
    ("json-too-deep", {"deep.json": "[" * 100000}, "deep.json: not valid JSON: nested too deeply"),
    ("json-long-number",
     {"long.json": '{"format": "zorbinel-swarm", "clients": 1' + "0" * 5000 + "}"},
     "long.json: not valid JSON: a number too long to read"),
    ("swarm-huge-rate", {"huge.json": swarm(lambda d: d["runs"][0].update(rate=10**400))},
     "huge.json: runs[0].rate: out of range"),
    ("swarm-no-runs", {"none.json": swarm(lambda d: d.update(runs=[]))},
     "none.json: runs: no runs"),
    ("log-damaged-line", {"a.log": GOOD_LOG * 2 + "2026/12/11 13:0\n" + GOOD_LOG},
     "a.log:3: damaged results-log line: '2026/12/11 13:0' "
     "(--skip-bad-lines passes over such lines)"),
    ("log-impossible-date", {"a.log": GOOD_LOG + "2026/13/11 13:05:46, 1.000\n"},
     "a.log:2: damaged results-log line: '2026/13/11 13:05:46, 1.000' "
     "(--skip-bad-lines passes over such lines)"),
    ("run-without-h", {"run.txt": HEADER + "13:05:46.208: Ending...\nIterations/s: 5.000\n"},
     "run.txt: no histogram lines: make the run with /H"),
    ("run-stopped", {"run.txt": HEADER.replace("13:05:41.207: Starting...\n", "")},
     "run.txt: the run stopped before it completed, so it has no histogram"),
    ("histogram-damaged-line",
     {"run.txt": HEADER + "Histogram Size 1000, Time 0.000s, Count = 3\nHistogram Size 1000, Ti\n"},
     "run.txt:5: damaged histogram line: 'Histogram Size 1000, Ti' "
     "(--skip-bad-lines passes over such lines)"),
    ("two-runs", {"run.txt": HEADER + "Histogram Size 1000, Time 0.000s, Count = 3\n" + HEADER},
     "run.txt:6: a second run starts here: give each run its own file"),
    ("mixed-kinds", {"a.log": GOOD_LOG, "b.json": json.dumps(SWEEP)},
     "b.json is a zorbinel-swarm JSON document and a.log is a results log: "
     "one chart takes inputs of one kind"),
]


@pytest.mark.parametrize("files, message", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
def test_bad_input_is_named_and_leaves_no_picture(tmp_path, files, message):
    for name, text in files.items():
        (tmp_path / name).write_text(text)
    inputs = list(files) or ["gone.txt"]
    result = plot(*inputs, "-o", "chart.png", cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (
        2, b"", f"zorbinel-plot: {message}\n".encode())
    assert leftovers(tmp_path) == sorted(files)


def test_bad_input_leaves_an_existing_picture_as_it_was(tmp_path):
    (tmp_path / "chart.png").write_bytes(b"the previous chart")
    (tmp_path / "cut.json").write_text('{"format": "zorbinel-swarm", "runs": [')
    assert plot("cut.json", "-o", "chart.png", cwd=tmp_path).returncode == 2
    assert (tmp_path / "chart.png").read_bytes() == b"the previous chart"
    assert leftovers(tmp_path) == ["chart.png", "cut.json"]


@pytest.mark.parametrize("name, text, warning", [
    ("a.log", GOOD_LOG + "2026/12/11 13:0\n" + GOOD_LOG,
     "a.log:2: skipped a damaged results-log line: '2026/12/11 13:0'"),
    ("run.txt", "Histogram Size 1000, Time 0.000s, Count = 3\nHistogram Size 1000, Ti\n",
     "run.txt:2: skipped a damaged histogram line: 'Histogram Size 1000, Ti'"),
], ids=["log", "histogram"])
def test_skip_bad_lines_warns_and_draws_the_rest(tmp_path, name, text, warning):
    (tmp_path / name).write_text(text)
    result = plot(name, "-o", "chart.svg", "--skip-bad-lines", cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (
        0, b"", f"zorbinel-plot: {warning}\n".encode())
    assert leftovers(tmp_path) == sorted([name, "chart.svg"])


def test_a_picture_that_cannot_be_written_is_status_1(tmp_path):
    (tmp_path / "a.log").write_text(GOOD_LOG)
    result = plot("a.log", "-o", "missing/chart.png", cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (
        1, b"", b"zorbinel-plot: cannot write missing/chart.png: No such file or directory\n")
    assert leftovers(tmp_path) == ["a.log"]


def test_standard_input_is_read_for_a_dash(tmp_path):
    result = plot("-", "-o", "chart.svg", cwd=tmp_path, input=GOOD_LOG.encode())
    assert_plotted(result)
    bad = plot("-", "-o", "chart.png", cwd=tmp_path, input=b"nonsense\n")
    assert (bad.returncode, bad.stderr) == (
        2, b"zorbinel-plot: standard input: not a zorbinel /H output, a results log, a "
           b"zorbinel-swarm JSON document or an HdrHistogram interval log\n")


def test_skip_bad_lines_with_no_run_left_is_status_2(tmp_path):
    (tmp_path / "a.log").write_text("2026/13/11 13:05:46, 1.000\n")
    result = plot("a.log", "-o", "chart.png", "--skip-bad-lines", cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (
        2, b"", b"zorbinel-plot: a.log:1: skipped a damaged results-log line: "
                b"'2026/13/11 13:05:46, 1.000'\n"
                b"zorbinel-plot: a.log: no runs left once the damaged lines are passed over\n")
    assert leftovers(tmp_path) == ["a.log"]
