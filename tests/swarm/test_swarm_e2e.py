"""zorbinel-swarm run end to end through mpirun: exact output where it is fixed, patterns for
rates and times, the JSON document against its documented fields, and every failure bounded by
a timeout so that a hang fails the test.

The programs come from the environment: ZORBINEL_SWARM_BIN, ZORBINEL_MKFILE_BIN, MPIRUN_BIN, and
the stand-in's shared library from ZORBINEL_STANDIN_LIBRARY. The tests marked `engine` run a
second time with ZORBINEL_ENGINE naming that library (pytest -m engine).
"""

import json
import os
import re
import signal
import statistics
import subprocess
import time

import pytest

SWARM = os.environ["ZORBINEL_SWARM_BIN"]
MKFILE = os.environ["ZORBINEL_MKFILE_BIN"]
MPIRUN = os.environ.get("MPIRUN_BIN") or "mpirun"
STANDIN_LIBRARY = os.environ.get("ZORBINEL_STANDIN_LIBRARY", "")
TIMEOUT = 60
ENGINE = pytest.mark.engine  # runs the engine, and so runs again through its shared library

NAMES = {1: "MKDE File Open/Close", 2: "MKDE File StepFirst", 11: "OS File Open/Close",
         12: "OS File Open/Read512B/Read16KB/Close"}
BATCH = {1: 50, 2: 1000, 11: 50, 12: 50}
COLUMNS = ("clients   iterations         rate/s       lowest/s       median/s      highest/s"
           "       p50       p90       p99     p99.9       max\n")
ROW = re.compile(r"^ {0,6}(\d+) +(\d+) +([\d.]+) +([\d.]+) +([\d.]+) +([\d.]+)"
                 r" +(\d+) +(\d+) +(\d+) +(\d+) +(\d+)(  .*)?$")
LOG_LINE = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d, (\d+\.\d{3}) *$")


def mpirun(ranks, hostfile=None):
    command = [MPIRUN, "-q", "--oversubscribe"]
    if os.geteuid() == 0:
        command.append("--allow-run-as-root")
    if hostfile:
        command += ["--hostfile", hostfile]
    return command + ["-np", str(ranks)]


def run(command, cwd, env=None):
    """Runs a command in its own process group; a hang kills the whole group and fails."""
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, start_new_session=True, env=env)
    try:
        out, err = process.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        pytest.fail(f"timed out after {TIMEOUT} s: {command}")
    return process.returncode, out.decode(), err.decode()


def swarm(ranks, args, cwd, hostfile=None):
    return run(mpirun(ranks, hostfile) + [SWARM] + args, cwd)


@pytest.fixture(scope="module")
def data(tmp_path_factory):
    folder = tmp_path_factory.mktemp("swarm")
    subprocess.run([MKFILE, str(folder / "sample.dat"), "--records", "100"], check=True,
                   capture_output=True, timeout=TIMEOUT)
    (folder / "plain.txt").write_bytes(b"not a data file\n" * 100)
    return folder


def latency_line(test_type, basis="auto"):
    """The pattern of the header's line on how latency is counted."""
    batch = BATCH[test_type]
    op = "each iteration timed on a monotonic clock"
    batched = f"each batch of {batch} timed on a monotonic clock, divided by {batch}"
    if basis != "auto":
        return re.escape(f"Latency per iteration in ns: {op if basis == 'op' else batched} "
                         f"(--latency {basis})\n")
    return (f"Latency per iteration in ns: ({re.escape(op)}|{re.escape(batched)}) \\(auto: a "
            r"clock reading costs \d+\.\d ns, \d+\.\d % of an iteration's \d+ ns\)\n")


def header(test_type, clients, seconds=1, data_file="sample.dat", repeat=1, basis="auto"):
    """The pattern of the table's header."""
    return re.compile(re.escape(
        f"Test type {test_type} ({NAMES[test_type]}) on {data_file}: {clients} "
        f"client{'' if clients == 1 else 's'}, {seconds} second{'' if seconds == 1 else 's'}"
        f" per run" + (f", each client count {repeat} times" if repeat > 1 else "") + "\n")
        + latency_line(test_type, basis) + re.escape(COLUMNS))


CLIENT_LINE = re.compile(r"^        rank (\d+) on (\S+): (\d+) iterations in (\d+\.\d{3}) s, "
                         r"(\d+\.\d)/s, from (-?\d+\.\d{3}) s to (-?\d+\.\d{3}) s(, late)?$")
SPREAD_LINE = re.compile(r"^ {0,6}(\d+) median of (\d+) runs: (\d+\.\d)/s, "
                         r"min\.\.max (\d+\.\d)\.\.(\d+\.\d), cv (\d+\.\d) %$")


def table_rows(out):
    """The run rows of the table, as numbers, with their notes, the per-client lines under each,
    and the spread lines of repeated runs."""
    rows = []
    for line in out.splitlines()[3:]:
        match = ROW.match(line)
        if match:
            rows.append({"fields": match.groups()[:11], "notes": match.group(12) or "",
                         "clients": [], "spread": None})
            continue
        client = CLIENT_LINE.match(line)
        spread = SPREAD_LINE.match(line)
        assert (client or spread) and rows, f"unexpected line {line!r}"
        if client:
            rows[-1]["clients"].append(client.groups())
        else:
            rows[-1]["spread"] = spread.groups()
    return rows


DOCUMENT_KEYS = [
    "format", "format_version", "program_version", "command_line", "started", "test_type",
    "test_name", "data_file", "data_files", "file_per_client", "seconds", "interval",
    "batch_size", "clients", "sweep", "repeat", "timeout_seconds", "late_tolerance_ms",
    "latency_unit", "latency_basis", "latency_choice", "warmup_seconds", "rate",
    "latency_limit_ms", "hosts", "ranks", "runs", "rates", "failed_run"]
RUN_KEYS = ["clients", "repetition", "iterations", "rate", "client_rate", "largest_skew_ms",
            "late_ranks", "target_rate", "kept_up", "schedule_lag", "late", "skipped", "latency",
            "histogram", "per_client", "intervals"]
CLIENT_KEYS = ["rank", "host", "iterations", "elapsed_ms", "rate", "start_ms", "end_ms", "late"]


def check_document(document, test_type, clients, counts, sweep, seconds=1, repeat=1):
    """Every documented field, and the invariants that tie them together."""
    assert list(document) == DOCUMENT_KEYS
    assert document["format"] == "zorbinel-swarm"
    assert document["format_version"] == 2
    assert document["program_version"] == "3.21"
    assert document["command_line"][0] == SWARM
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d", document["started"])
    assert (document["test_type"], document["test_name"]) == (test_type, NAMES[test_type])
    assert (document["data_file"], document["seconds"]) == ("sample.dat", seconds)
    assert document["interval"] == 1.0  # by default with --json
    assert document["data_files"] == [{"file": "sample.dat", "ranks": list(range(clients))}]
    assert document["file_per_client"] is False
    assert (document["batch_size"], document["clients"], document["sweep"]) == (
        BATCH[test_type], clients, sweep)
    assert (document["repeat"], document["timeout_seconds"]) == (
        repeat, seconds * repeat * len(set(counts)) + 60)
    assert document["late_tolerance_ms"] == min(1000, max(500, 100 * seconds))
    assert document["latency_unit"] == "ns"
    # A closed loop timed as auto chose: by the clock's cost against a trial iteration's time.
    choice = document["latency_choice"]
    assert list(choice) == ["requested", "clock_cost_ns", "trial_iteration_ns", "op_share_limit"]
    assert (choice["requested"], choice["op_share_limit"]) == ("auto", 0.02)
    assert choice["clock_cost_ns"] > 0 and choice["trial_iteration_ns"] > 0
    cheap = choice["clock_cost_ns"] <= 0.02 * choice["trial_iteration_ns"]
    assert document["latency_basis"] == ("op" if cheap else "batch")
    assert (document["warmup_seconds"], document["rate"], document["latency_limit_ms"]) == (
        0, None, None)
    host = os.uname().nodename
    assert [h["host"] for h in document["hosts"]] == [host]
    facts = document["hosts"][0]
    assert facts["cores"] == os.cpu_count() and facts["kernel"].startswith("Linux ")
    assert [(r["rank"], r["host"], r["data_file"], r["directory"]) for r in document["ranks"]] == [
        (rank, host, "sample.dat", False) for rank in range(clients)]
    assert document["ranks"][0]["clock_error_ns"] == 0
    assert all(r["clock_error_ns"] >= 0 for r in document["ranks"])
    assert [(r["clients"], r["repetition"]) for r in document["runs"]] == [
        (count, repetition) for count in counts for repetition in range(1, repeat + 1)]
    for entry in document["runs"]:
        check_run(entry, test_type, seconds)
    assert [(r["clients"], r["runs"]) for r in document["rates"]] == [
        (count, repeat) for count in counts]
    for spread in document["rates"]:
        rates = sorted(r["rate"] for r in document["runs"] if r["clients"] == spread["clients"])
        assert (spread["min"], spread["max"]) == (rates[0], rates[-1])
        assert spread["median"] == pytest.approx(statistics.median(rates))
        expected_cv = statistics.stdev(rates) / statistics.mean(rates) if repeat > 1 else 0
        assert spread["cv"] == pytest.approx(expected_cv)
    assert document["failed_run"] is None


def check_run(entry, test_type, seconds):
    assert list(entry) == RUN_KEYS
    per_client = entry["per_client"]
    # More clients than processors share them: one may be off its processor for a scheduler's
    # turn at the start or the end of its window, more so beside other tests.
    margin_ms = 100 if entry["clients"] <= (os.cpu_count() or 1) else 300
    for client in per_client:
        assert list(client) == CLIENT_KEYS
        assert client["iterations"] > 0
        # One window common to every client: it starts at the common start (to the clocks'
        # match) and ends at the common end, to an iteration, well within the tolerance.
        assert -1 < client["start_ms"] < margin_ms and not client["late"]
        assert seconds * 1000 - margin_ms < client["end_ms"] <= seconds * 1000
        window_ms = client["end_ms"] - client["start_ms"]
        assert client["elapsed_ms"] - 1e-6 <= window_ms < client["elapsed_ms"] + 1 + 1e-6
        # The rate is taken over the exact nanoseconds; elapsed_ms is their whole milliseconds.
        assert (client["iterations"] / ((client["elapsed_ms"] + 1) / 1000) < client["rate"]
                <= client["iterations"] / (client["elapsed_ms"] / 1000))
    skew = max(max(abs(c["start_ms"]), seconds * 1000 - c["end_ms"]) for c in per_client)
    assert entry["largest_skew_ms"] == pytest.approx(skew)
    assert entry["late_ranks"] == []
    # The default timeline: 1-second intervals of every client of the run, adding up to it.
    intervals = entry["intervals"]
    assert [(i["start"], i["end"], i["partial"]) for i in intervals] == [
        (float(k), float(k + 1), False) for k in range(seconds)]
    assert all(i["clients"] == len(per_client) for i in intervals)
    assert sum(i["iterations"] for i in intervals) == entry["iterations"]
    assert [entry[k] for k in ("target_rate", "kept_up", "schedule_lag", "late", "skipped")] == [
        None] * 5
    rates = sorted(c["rate"] for c in per_client)
    assert entry["iterations"] == sum(c["iterations"] for c in per_client)
    assert entry["rate"] == pytest.approx(sum(rates))
    assert entry["client_rate"]["min"] == rates[0]
    assert entry["client_rate"]["max"] == rates[-1]
    assert rates[0] <= entry["client_rate"]["median"] <= rates[-1]
    latency = entry["latency"]
    assert list(latency) == ["p50", "p90", "p99", "p99_9", "max"]
    values = list(latency.values())
    assert all(isinstance(v, int) for v in values)
    assert values == sorted(values)
    buckets = entry["histogram"]
    assert sum(b["count"] for b in buckets) == entry["iterations"]
    assert all(b["count"] > 0 and b["lower"] < b["upper"] for b in buckets)
    assert all(a["upper"] <= b["lower"] for a, b in zip(buckets, buckets[1:]))
    assert buckets[0]["lower"] <= latency["p50"]
    assert buckets[-1]["lower"] <= latency["max"] < buckets[-1]["upper"]


def check_table_against_document(out, document, test_type):
    assert header(test_type, document["clients"], document["seconds"],
                  repeat=document["repeat"]).match(out)
    rows = table_rows(out)
    assert len(rows) == len(document["runs"])
    for row, entry in zip(rows, document["runs"]):
        fields = row["fields"]
        assert (int(fields[0]), int(fields[1])) == (entry["clients"], entry["iterations"])
        assert float(fields[2]) == pytest.approx(entry["rate"], abs=0.05)
        latency = entry["latency"]
        assert [int(v) for v in fields[6:]] == [latency[k] for k in latency]
        assert row["notes"] == ""
    # With --repeat, the last run of each client count carries the count's spread.
    spreads = [row["spread"] for row in rows if row["spread"]]
    if document["repeat"] == 1:
        assert spreads == []
        return rows
    assert len(spreads) == len(document["rates"])
    for spread, rates in zip(spreads, document["rates"]):
        assert (int(spread[0]), int(spread[1])) == (rates["clients"], rates["runs"])
        assert [float(v) for v in spread[2:5]] == [
            pytest.approx(rates[k], abs=0.05) for k in ("median", "min", "max")]
        assert float(spread[5]) == pytest.approx(rates["cv"] * 100, abs=0.05)
    return rows


@ENGINE
@pytest.mark.parametrize("ranks,test_type,sweep,counts,repeat", [
    (1, 2, False, [1], 3),
    (3, 11, True, [1, 2, 3], 1),
    (4, 1, True, [1, 2, 4], 1),
])
def test_runs_merge_every_client(data, ranks, test_type, sweep, counts, repeat):
    args = ["sample.dat", "--type", str(test_type), "--seconds", "1", "--json", "out.json",
            "--log", "results.log", "--per-client", "--repeat", str(repeat)]
    args += ["--sweep"] if sweep else []
    (data / "results.log").unlink(missing_ok=True)
    status, out, err = swarm(ranks, args, data)
    assert (status, err) == (0, "")
    document = json.loads((data / "out.json").read_text())
    check_document(document, test_type, ranks, counts, sweep, repeat=repeat)
    rows = check_table_against_document(out, document, test_type)
    host = os.uname().nodename
    for row, entry in zip(rows, document["runs"]):
        assert [(int(c[0]), c[1], int(c[2])) for c in row["clients"]] == [
            (c["rank"], host, c["iterations"]) for c in entry["per_client"]]
        assert [c["rank"] for c in entry["per_client"]] == list(range(entry["clients"]))
    # One log line per client count, zorbinel's format: the median of the count's runs.
    lines = (data / "results.log").read_text().splitlines()
    assert len(lines) == len(counts)
    for line, rates in zip(lines, document["rates"]):
        match = LOG_LINE.match(line)
        assert match, line
        assert float(match.group(1)) == pytest.approx(rates["median"], abs=0.001)
    assert not [p for p in os.listdir(data) if ".tmp." in p]


@ENGINE
def test_hostfile_naming_localhost_and_progress(data):
    (data / "hosts").write_text("localhost slots=2\n")
    status, out, err = swarm(2, ["sample.dat", "--type", "2", "--seconds", "2", "--progress",
                                 "--json", "hosts.json"], data, hostfile=str(data / "hosts"))
    assert status == 0
    # Once a second, the last at the end of the run.
    assert re.fullmatch(r"progress: 2 clients, second 1: \d+\.\d{3} iterations/s\n"
                        r"progress: 2 clients, second 2: \d+\.\d{3} iterations/s\n", err), err
    document = json.loads((data / "hosts.json").read_text())
    check_document(document, 2, 2, [2], False, seconds=2)
    check_table_against_document(out, document, 2)


def test_runs_as_one_client_without_mpirun(data):
    status, out, err = run([SWARM, "sample.dat", "--type", "11", "--seconds", "1"], data)
    assert (status, err) == (0, "")
    assert header(11, 1).match(out)
    assert len(table_rows(out)) == 1


def test_a_type_given_by_its_name_runs_that_type(data):
    status, out, err = run([SWARM, "sample.dat", "--type", "os-open-read", "--seconds", "1"], data)
    assert (status, err) == (0, "")
    assert header(12, 1).match(out)
    assert len(table_rows(out)) == 1


USAGE_FAULTS = [
    ([], "zorbinel-swarm: DATAFILE or --file-per-client is required\n"),
    (["sample.dat", "--file-per-client", "c.%r.dat"],
     "zorbinel-swarm: DATAFILE excludes --file-per-client\n"),
    (["--file-per-client", "c.%d.dat"],
     "zorbinel-swarm: --file-per-client: %d is none of %r (rank), %h (host) and %%\n"),
    (["--file-per-client", "c.dat"],
     "zorbinel-swarm: --file-per-client: the pattern needs %r (rank) or %h (host)\n"),
    (["sample.dat", "--seconds", "0"],
     "zorbinel-swarm: --seconds: Value 0 not in range 1 to 1000000\n"),
    (["sample.dat", "--type", "7"],
     "zorbinel-swarm: --type: 7 not in {1,2,3,4,5,6,11,12}\n"),
    (["sample.dat", "--type", "step"],
     "zorbinel-swarm: --type: step is neither the number nor the name of a test type\n"),
    (["sample.dat", "--frobnicate"],
     "zorbinel-swarm: The following argument was not expected: --frobnicate\n"),
    (["x" * 256], "zorbinel-swarm: the data file name is longer than 255 characters.\n"),
    (["sample.dat", "--repeat", "0"],
     "zorbinel-swarm: --repeat: Value 0 not in range 1 to 1000\n"),
    (["sample.dat", "--timeout", "0"],
     "zorbinel-swarm: --timeout: Value 0 not in range 1 to 100000000\n"),
    (["sample.dat", "--rate", "0"],
     "zorbinel-swarm: --rate: 0 is not above 0 and at most 1000000000\n"),
    (["sample.dat", "--rate", "-5"],
     "zorbinel-swarm: --rate: -5 is not above 0 and at most 1000000000\n"),
    (["sample.dat", "--rate", "fast"], "zorbinel-swarm: --rate: fast is not a number\n"),
    (["sample.dat", "--latency-limit", "0"],
     "zorbinel-swarm: --latency-limit: 0 is not above 0 and at most 3600000\n"),
    (["sample.dat", "--latency", "each"],
     "zorbinel-swarm: --latency: each is not one of auto, op, batch\n"),
    (["sample.dat", "--rate", "5", "--arrivals", "uniform"],
     "zorbinel-swarm: --arrivals: uniform is not one of even, poisson\n"),
    (["sample.dat", "--arrivals", "poisson"], "zorbinel-swarm: --arrivals requires --rate\n"),
    (["sample.dat", "--rate", "5", "--latency", "batch"],
     "zorbinel-swarm: --latency batch cannot be used with --rate: a fixed rate times each "
     "iteration from its scheduled start.\n"),
    (["sample.dat", "--warmup", "-1"],
     "zorbinel-swarm: --warmup: Value -1 not in range 0 to 1000000\n"),
]


@pytest.mark.parametrize("args,message", USAGE_FAULTS)
def test_bad_command_line_shows_the_usage_once(data, args, message):
    _, help_text, _ = run([SWARM, "--help"], data)
    status, out, err = swarm(3, args, data)
    assert (status, out, err) == (2, "", message + "\n" + help_text)


def test_help(data):
    status, out, err = swarm(2, ["--help"], data)
    assert (status, err) == (0, "")
    assert out.startswith("Runs one zorbinel test type against one data file from every MPI")
    assert out.count("Usage: zorbinel-swarm [OPTIONS] [DATAFILE]") == 1
    assert "  --per-client " in out
    assert swarm(2, ["--version"], data) == (0, "zorbinel-swarm 3.21\n", "")


def test_the_command_line_is_answered_without_an_mpi_runtime(data):
    # Open MPI looks for its runtime under OPAL_PREFIX: there it finds none, so MPI cannot
    # start. Started alone, the program answers its command line without starting MPI.
    broken = dict(os.environ, OPAL_PREFIX=str(data / "no-mpi-here"))
    status, out, err = run([SWARM, "--help"], data, broken)
    assert (status, err) == (0, "")
    assert out.startswith("Runs one zorbinel test type")
    assert run([SWARM, "--version"], data, broken) == (0, "zorbinel-swarm 3.21\n", "")
    status, out, err = run([SWARM, "sample.dat", "--type", "9"], data, broken)
    assert (status, out) == (2, "")
    assert err.startswith("zorbinel-swarm: --type: 9 not in {1,2,3,4,5,6,11,12}\n\nRuns one")
    # A run does need MPI: this one shows that the runtime is out of reach.
    status, out, _ = run([SWARM, "sample.dat", "--type", "2", "--seconds", "1"], data, broken)
    assert status != 0


@ENGINE
@pytest.mark.parametrize("test_type,message", [
    (2, "Unable to Open File - Status 12\n"),
    (1, "Unable to Open File - Status 12\n"),
    (11, "File Open Failed\r\n"),
])
def test_a_file_no_client_can_open_is_reported_once(data, test_type, message):
    status, out, err = swarm(4, ["missing.dat", "--type", str(test_type), "--seconds", "1",
                                 "--json", "missing.json"], data)
    host = os.uname().nodename
    assert (status, out) == (1, "")
    assert err == (f"zorbinel-swarm: ranks 0, 1, 2, 3 on {host}:\n{message}"
                   f"zorbinel-swarm: 4 of 4 clients could not set up the run "
                   f"(ranks 0, 1, 2, 3 on {host}); no results.\n")
    assert not (data / "missing.json").exists()


@ENGINE
def test_each_distinct_failure_is_reported_once_with_its_ranks(data):
    # One launch, three command lines: two clients that can open the file, one whose file is
    # missing, one whose file is not a data file.
    command = mpirun(2) + [SWARM, "sample.dat", "--type", "2", "--seconds", "1"]
    command += [":", "-np", "1", SWARM, "missing.dat", "--type", "2", "--seconds", "1"]
    command += [":", "-np", "1", SWARM, "plain.txt", "--type", "2", "--seconds", "1"]
    status, out, err = run(command, data)
    host = os.uname().nodename
    assert (status, out) == (1, "")
    assert err == (f"zorbinel-swarm: rank 2 on {host}:\n"
                   f"Unable to Open File - Status 12\n"
                   f"zorbinel-swarm: rank 3 on {host}:\n"
                   f"plain.txt: Not a Btrieve File\n"
                   f"Unable to Open File - Status 30\n"
                   f"zorbinel-swarm: 2 of 4 clients could not set up the run "
                   f"(ranks 2, 3 on {host}); no results.\n")


@pytest.mark.skipif(not STANDIN_LIBRARY, reason="no shared library of the stand-in engine")
def test_an_engine_library_missing_on_some_ranks_is_reported_once_with_them(data):
    # Ranks 0 and 1 load the stand-in's library; ranks 2 and 3 are told of one that is not there.
    command = mpirun(2) + ["-x", f"ZORBINEL_ENGINE={STANDIN_LIBRARY}", SWARM, "sample.dat",
                           "--type", "2", "--seconds", "1", "--json", "lib.json"]
    command += [":", "-np", "2", "-x", "ZORBINEL_ENGINE=./libabsent.so", SWARM, "sample.dat",
                "--type", "2", "--seconds", "1", "--json", "lib.json"]
    status, out, err = run(command, data)
    host = os.uname().nodename
    assert (status, out) == (1, "")
    assert err == (f"zorbinel-swarm: ranks 2, 3 on {host}:\n"
                   f"Unable to load the engine library: ./libabsent.so: cannot open shared object "
                   f"file: No such file or directory\n"
                   f"zorbinel-swarm: 2 of 4 clients could not set up the run "
                   f"(ranks 2, 3 on {host}); no results.\n")
    assert not (data / "lib.json").exists()


@pytest.mark.parametrize("second_args", [
    ["sample.dat", "--type", "2", "--seconds", "2"],
    ["sample.dat", "--type", "2", "--seconds", "1", "--sweep"],
    ["sample.dat", "--type", "2", "--seconds", "0"],
    ["sample.dat", "--type", "2", "--seconds", "1", "--repeat", "2"],
    ["sample.dat", "--type", "2", "--seconds", "1", "--timeout", "30"],
])
def test_ranks_with_different_plans_are_refused(data, second_args):
    command = mpirun(2) + [SWARM, "sample.dat", "--type", "2", "--seconds", "1"]
    command += [":", "-np", "1", SWARM] + second_args
    status, out, err = run(command, data)
    assert (status, out) == (2, "")
    assert err == ("zorbinel-swarm: the ranks were given different command lines; every rank "
                   "needs the same --type, --seconds, --sweep, --progress, --repeat, --timeout, "
                   "--latency, --rate, --arrivals, --seed, --latency-limit and --warmup\n")


def start_swarm(ranks, args, cwd):
    return subprocess.Popen(mpirun(ranks) + [SWARM] + args, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True)


def finish(process):
    try:
        out, err = process.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        pytest.fail("the launch hung")
    return process.returncode, out.decode(), err.decode()


def read_until(stream, pattern, lines):
    """Reads lines of a launch's stream (keeping them) up to the first that matches."""
    while True:
        line = stream.readline().decode()
        assert line, f"the stream ended before a line matching {pattern!r}: {lines}"
        lines.append(line)
        if re.match(pattern, line):
            return


def test_a_stopped_last_run_keeps_the_runs_before_it(data):
    # A sweep whose last run, of 3 clients, stops because the file has vanished: the table and
    # the document keep the runs of 1 and 2 clients, and the document marks the failed run.
    (data / "vanishing.dat").write_bytes(b"x" * 100)
    process = start_swarm(3, ["vanishing.dat", "--type", "11", "--seconds", "2", "--sweep",
                              "--progress", "--json", "vanishing.json", "--hlog",
                              "vanishing.hlog"], data)
    out_lines = []
    read_until(process.stdout, r" {6}2 ", out_lines)
    (data / "vanishing.dat").unlink()
    status, out, err = finish(process)
    host = os.uname().nodename
    out = "".join(out_lines) + out
    assert status == 1
    assert header(11, 3, 2, "vanishing.dat").match(out)
    assert [int(row["fields"][0]) for row in table_rows(out)] == [1, 2]
    # Each client that stopped says why. The clients' lines reach mpirun on pipes of their
    # own, so another client's line may come after rank 0's closing line; that closing line
    # comes after everything else rank 0 wrote (its progress lines).
    lines = err.splitlines(keepends=True)
    summary = (f"zorbinel-swarm: 3 of 3 clients stopped the run of 3 clients "
               f"(ranks 0, 1, 2 on {host}); no results of this run.\n")
    assert lines.count("File Open Failed\r\n") == 3
    lines = [line for line in lines if line != "File Open Failed\r\n"]
    assert lines.count(summary) == 1 and lines[-1] == summary
    others = lines[:-1]
    assert all(re.fullmatch(r"progress: [123] clients?, second [12]: \d+\.\d{3} iterations/s\n",
                            line) for line in others), others
    # The run of 3 clients stopped in its first second: none for its second.
    assert len(others) == 5 and "progress: 3 clients, second 2" not in err
    document = json.loads((data / "vanishing.json").read_text())
    assert [run["clients"] for run in document["runs"]] == [1, 2]
    assert [rates["clients"] for rates in document["rates"]] == [1, 2]
    assert document["failed_run"] == {"clients": 3, "repetition": 1,
                                      "stopped_ranks": [0, 1, 2]}
    # The interval log was to hold the failed run: there is none, and nothing half-written.
    assert not (data / "vanishing.hlog").exists()
    assert not [p for p in os.listdir(data) if ".tmp." in p]


def ranks_of(mpirun_pid):
    """The ranks that mpirun started on this machine, by rank."""
    ranks = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                # The parent's pid is the second field after the parenthesised name.
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            if parent != mpirun_pid:
                continue
            with open(f"/proc/{entry}/environ", "rb") as environ:
                variables = environ.read().split(b"\0")
        except OSError:
            continue
        for variable in variables:
            if variable.startswith(b"OMPI_COMM_WORLD_RANK="):
                ranks[int(variable.split(b"=")[1])] = int(entry)
    return ranks


def test_a_client_that_dies_mid_run_ends_the_launch(data):
    process = start_swarm(3, ["sample.dat", "--type", "2", "--seconds", "30", "--progress",
                              "--json", "dead.json"], data)
    read_until(process.stderr, r"progress: ", [])
    clients = ranks_of(process.pid)
    assert sorted(clients) == [0, 1, 2]
    os.kill(clients[2], signal.SIGKILL)
    status, _, _ = finish(process)
    assert status != 0
    assert not (data / "dead.json").exists()


def stop_a_rank(data, rank, args, resume_after=None):
    """Launches 2 clients, stops one rank (SIGSTOP) once the run is under way, and lets it go
    on after resume_after seconds, or never (the launch's abort kills it)."""
    process = start_swarm(2, args + ["--progress"], data)
    read_until(process.stderr, r"progress: 2 clients, second 1:", [])
    stopped = ranks_of(process.pid)[rank]
    os.kill(stopped, signal.SIGSTOP)
    try:
        if resume_after is not None:
            time.sleep(resume_after)
            os.kill(stopped, signal.SIGCONT)
        return finish(process)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)


def test_a_client_stalled_past_the_common_end_is_late(data):
    # Stopped in its second second of 3 for 2.5 s: its window ends long before the common end.
    (data / "late.log").unlink(missing_ok=True)
    status, out, err = stop_a_rank(data, 1, [
        "sample.dat", "--type", "2", "--seconds", "3", "--per-client", "--json", "late.json",
        "--log", "late.log"], resume_after=2.5)
    host = os.uname().nodename
    assert status == 1
    rows = table_rows(out)
    assert len(rows) == 1 and rows[0]["notes"] == f"  late: rank 1 on {host}"
    assert [c[7] for c in rows[0]["clients"]] == [None, ", late"]
    assert float(rows[0]["clients"][1][6]) < 2.5
    lines = err.splitlines(keepends=True)
    assert lines[-1] == (f"zorbinel-swarm: 1 of 2 clients late in the run of 2 clients (rank 1 on "
                         f"{host}): its window missed the common one by more than 0.500 s; not "
                         f"logged.\n")
    assert all(line.startswith("progress: 2 clients, second ") for line in lines[:-1])
    document = json.loads((data / "late.json").read_text())
    (entry,) = document["runs"]
    assert entry["late_ranks"] == [1]
    assert [c["late"] for c in entry["per_client"]] == [False, True]
    assert entry["per_client"][1]["end_ms"] < 2500
    assert entry["largest_skew_ms"] > 500
    assert not (data / "late.log").exists()


@pytest.mark.parametrize("rank,message", [
    (1, "zorbinel-swarm: the launch has passed its timeout of 5 s: still no figures of the run "
        "of 2 clients from rank 1 on {host}; aborting\n"),
    (0, "zorbinel-swarm: rank 1 on {host}: the launch has passed its timeout of 5 s with no word "
        "from rank 0 on {host}; aborting\n"),
])
def test_a_stopped_rank_cannot_keep_the_launch_past_its_timeout(data, rank, message):
    # Rank 0 notices a client that does not come back; when rank 0 itself is stopped, the other
    # rank notices, 5 s later. (Then rank 0, let go on by mpirun's SIGCONT before the SIGTERM
    # that ends it, may say that the launch passed its timeout as well.) The run is long enough
    # that the stop comes well inside it even when a busy machine delays the progress line.
    for name in ("stalled.json", "stalled.log", "stalled.hlog"):
        (data / name).unlink(missing_ok=True)
    started = time.monotonic()
    status, out, err = stop_a_rank(data, rank, [
        "sample.dat", "--type", "2", "--seconds", "4", "--timeout", "5", "--json",
        "stalled.json", "--log", "stalled.log", "--hlog", "stalled.hlog"])
    took = time.monotonic() - started
    assert status == 1
    assert header(2, 2, 4).fullmatch(out)
    assert message.format(host=os.uname().nodename) in err.splitlines(keepends=True)
    assert took < 5 + (5 if rank == 0 else 0) + 15
    assert not (data / "stalled.json").exists()
    assert not (data / "stalled.log").exists()
    assert not (data / "stalled.hlog").exists()
    assert not [p for p in os.listdir(data) if ".tmp." in p]


@pytest.mark.parametrize("args,message", [
    (["--json", "no/such/folder/out.json"],
     "zorbinel-swarm: cannot write no/such/folder/out.json: No such file or directory\n"),
    (["--json", "folder"], "zorbinel-swarm: cannot write folder: Is a directory\n"),
    (["--log", "no/such/folder/results.log"],
     "zorbinel-swarm: cannot append to the results log no/such/folder/results.log: "
     "No such file or directory\n"),
    (["--log", "folder"],
     "zorbinel-swarm: cannot append to the results log folder: Is a directory\n"),
    (["--hlog", "no/such/folder/out.hlog"],
     "zorbinel-swarm: cannot write no/such/folder/out.hlog: No such file or directory\n"),
    (["--hlog", "folder"], "zorbinel-swarm: cannot write folder: Is a directory\n"),
])
def test_outputs_that_cannot_be_written_are_refused_before_the_first_run(data, args, message):
    (data / "folder").mkdir(exist_ok=True)
    before = sorted(os.listdir(data))
    status, out, err = swarm(2, ["sample.dat", "--type", "11", "--seconds", "1"] + args, data)
    assert (status, out, err) == (1, "", message)
    assert sorted(os.listdir(data)) == before


def test_each_data_file_is_named_with_its_ranks_and_a_directory_is_marked(data):
    # mpirun A : B, the second given a directory: type 11 opens it and measures it, as
    # zorbinel does, and the row and the document say so.
    (data / "copy.dat").write_bytes((data / "sample.dat").read_bytes())
    (data / "folder").mkdir(exist_ok=True)
    common = ["--type", "11", "--seconds", "1", "--json", "files.json"]
    command = mpirun(2) + [SWARM, "sample.dat"] + common
    command += [":", "-np", "1", SWARM, "copy.dat"] + common
    command += [":", "-np", "1", SWARM, "folder"] + common
    status, out, err = run(command, data)
    host = os.uname().nodename
    assert (status, err) == (0, "")
    assert header(11, 4, data_file="sample.dat (ranks 0-1), copy.dat (rank 2), "
                                   "folder (rank 3)").match(out)
    (row,) = table_rows(out)
    assert row["notes"] == f"  data file is a directory: rank 3 on {host}"
    document = json.loads((data / "files.json").read_text())
    assert document["data_file"] == "sample.dat"
    assert document["data_files"] == [{"file": "sample.dat", "ranks": [0, 1]},
                                      {"file": "copy.dat", "ranks": [2]},
                                      {"file": "folder", "ranks": [3]}]
    assert [(r["data_file"], r["directory"]) for r in document["ranks"]] == [
        ("sample.dat", False), ("sample.dat", False), ("copy.dat", False), ("folder", True)]


def test_each_client_works_on_its_own_file_and_a_failure_names_it(data):
    for rank in range(3):
        (data / f"client.{rank}.dat").write_bytes((data / "sample.dat").read_bytes())
    pattern = "client.%r.dat"
    status, out, err = swarm(3, ["--file-per-client", pattern, "--type", "11", "--seconds", "1",
                                 "--json", "own.json"], data)
    assert (status, err) == (0, "")
    assert header(11, 3, data_file=f"each client's own file {pattern}").match(out)
    document = json.loads((data / "own.json").read_text())
    assert (document["data_file"], document["file_per_client"]) == (pattern, True)
    assert document["data_files"] == [{"file": f"client.{r}.dat", "ranks": [r]} for r in range(3)]
    # Ranks 3 and 4 have no file; the same message from each is reported with its own file,
    # and so is a name that grew too long for the engine.
    host = os.uname().nodename
    status, out, err = swarm(5, ["--file-per-client", pattern, "--type", "11", "--seconds", "1"],
                             data)
    assert (status, out) == (1, "")
    assert err == (f"zorbinel-swarm: rank 3 on {host}, data file client.3.dat:\n"
                   f"File Open Failed\r\n"
                   f"zorbinel-swarm: rank 4 on {host}, data file client.4.dat:\n"
                   f"File Open Failed\r\n"
                   f"zorbinel-swarm: 2 of 5 clients could not set up the run "
                   f"(ranks 3, 4 on {host}); no results.\n")
    long_pattern = "%h" * 200 + "%r"
    status, out, err = swarm(1, ["--file-per-client", long_pattern, "--type", "11", "--seconds",
                                 "1"], data)
    long_name = host * 200 + "0"
    assert (status, out) == (1, "")
    assert err == (f"zorbinel-swarm: rank 0 on {host}, data file {long_name}:\n"
                   f"The data file name {long_name} is longer than 255 characters.\n"
                   f"zorbinel-swarm: 1 of 1 client could not set up the run "
                   f"(rank 0 on {host}); no results.\n")


def signal_when_printed(command, cwd, out_file, text, signal_number):
    """Starts command with standard output into a file, as `... > out.txt`; once the file holds
    text, sends the signal to the command's process. Returns the exit status and the file."""
    with open(out_file, "wb") as out:
        process = subprocess.Popen(command, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
    try:
        for _ in range(3000):
            if text in out_file.read_text():
                break
            time.sleep(0.01)
        process.send_signal(signal_number)
        status = process.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        pytest.fail(f"still running {TIMEOUT} s after the signal: {command}")
    return status, out_file.read_text()


@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
def test_a_signal_keeps_the_table_printed_so_far(data, signal_number):
    # Alone, the client ends by the signal itself; the table's head is in the file.
    status, out = signal_when_printed([SWARM, "sample.dat", "--type", "2", "--seconds", "30"],
                                      data, data / "signalled.txt", COLUMNS, signal_number)
    assert status == -signal_number and header(2, 1, seconds=30).fullmatch(out)


def test_an_interrupted_launch_keeps_the_table_printed_so_far(data):
    # The first run's row is printed before the second run starts; mpirun passes the interrupt
    # on to the ranks and ends the launch.
    status, out = signal_when_printed(mpirun(2) + [SWARM, "sample.dat", "--type", "2",
                                                   "--seconds", "5", "--sweep"],
                                      data, data / "interrupted.txt", "\n      1 ", signal.SIGINT)
    assert status != 0
    assert header(2, 2, seconds=5).match(out)
    rows = table_rows(out)
    assert rows and rows[0]["fields"][0] == "1"


RATE_COLUMNS = ("clients   iterations       target/s         rate/s  lag-mean   lag-p99   lag-max"
                "       p50       p90       p99     p99.9       max      late   skipped\n")
RATE_ROW = re.compile(r"^ {0,6}(\d+) +(\d+) +([\d.]+) +([\d.]+) +(\d+) +(\d+) +(\d+) +(\d+)"
                      r" +(\d+) +(\d+) +(\d+) +(\d+) +(\d+) +(\d+)$")
RATE_LOG_LINE = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d, (\d+\.\d{3}) *, target 2000\.000, "
                           r"p99_ns (\d+), lag_p99_ns (\d+), late (\d+), skipped (\d+)$")


def test_a_fixed_rate_keeps_its_total_over_a_sweep_after_a_warmup(data):
    # 2000/s in total for each client count, Poisson arrivals, a warm-up longer than the run.
    (data / "rate.log").unlink(missing_ok=True)
    status, out, err = swarm(2, ["sample.dat", "--type", "11", "--seconds", "1", "--sweep",
                                 "--rate", "2000", "--arrivals", "poisson", "--seed", "7",
                                 "--latency-limit", "1000", "--warmup", "2", "--per-client",
                                 "--json", "rate.json", "--log", "rate.log"], data)
    assert (status, err) == (0, "")
    lines = out.splitlines(keepends=True)
    assert lines[:3] == [
        "Test type 11 (OS File Open/Close) on sample.dat: 2 clients, 1 second per run, after 2 "
        "seconds of warm-up\n",
        "Latency per iteration in ns: from its scheduled start, 2000.0/s in total, Poisson "
        "arrivals (seed 7), limit 1000.000 ms, timed on a monotonic clock\n", RATE_COLUMNS]
    document = json.loads((data / "rate.json").read_text())
    assert list(document) == DOCUMENT_KEYS
    assert (document["latency_basis"], document["warmup_seconds"],
            document["latency_limit_ms"], document["timeout_seconds"]) == (
        "scheduled", 2, 1000.0, (1 + 2) * 2 + 60)
    assert document["rate"] == {"target": 2000.0, "arrivals": "poisson", "seed": 7}
    assert document["latency_choice"]["trial_iteration_ns"] is None
    rows = [RATE_ROW.match(line) for line in lines[3:] if not line.startswith("        rank")]
    assert len(rows) == 2 and all(rows), lines
    for row, entry in zip(rows, document["runs"]):
        assert list(entry) == RUN_KEYS
        assert (entry["target_rate"], entry["kept_up"]) == (2000.0, True)
        # The total is kept: each client's share of it, over the whole measured window.
        assert 1700 < entry["iterations"] < 2300
        assert entry["rate"] == pytest.approx(entry["iterations"], rel=0.01)
        # Each client's window runs to the first turn it did not take: on a busy machine a turn
        # due just before the end may come after it.
        for client in entry["per_client"]:
            assert client["start_ms"] == 0.0 and 900 < client["end_ms"] <= 1000.0
        lag = entry["schedule_lag"]
        assert list(lag) == ["mean", "p99", "max"] and lag["mean"] <= lag["max"]
        assert entry["latency"]["max"] >= lag["max"]  # a latency holds its lag
        assert (entry["late"], entry["skipped"]) == (0, 0)
        assert sum(b["count"] for b in entry["histogram"]) == entry["iterations"]
        # The timeline counts the measured second alone, the warm-up left out.
        assert [(i["start"], i["end"]) for i in entry["intervals"]] == [(0.0, 1.0)]
        assert [(i["iterations"], i["late"], i["skipped"]) for i in entry["intervals"]] == [
            (entry["iterations"], 0, 0)]
        fields = row.groups()
        assert [int(fields[0]), int(fields[1]), float(fields[2])] == [
            entry["clients"], entry["iterations"], 2000.0]
        assert [int(v) for v in fields[5:12]] == [lag["p99"], lag["max"]] + list(
            entry["latency"].values())
        assert fields[12:] == ("0", "0")
    assert [r["clients"] for r in document["runs"]] == [1, 2]
    # The log keeps zorbinel's date and rate first, and zorbinel-plot reads it.
    log = (data / "rate.log").read_text().splitlines()
    assert len(log) == 2 and all(RATE_LOG_LINE.match(line) for line in log), log


@pytest.mark.parametrize("basis", ["op", "batch"])
def test_a_latency_limit_without_a_rate_counts_late_iterations(data, basis):
    (data / "limit.log").unlink(missing_ok=True)
    status, out, err = swarm(2, ["sample.dat", "--type", "11", "--seconds", "1", "--latency",
                                 basis, "--latency-limit", "0.0001", "--json", "limit.json",
                                 "--log", "limit.log"], data)
    assert (status, err) == (0, "")
    expected = re.escape(
        "Test type 11 (OS File Open/Close) on sample.dat: 2 clients, 1 second per run\n") + \
        latency_line(11, basis)[:-2] + re.escape(", limit 0.000 ms\n" + COLUMNS[:-1] +
                                                 "      late\n")
    assert re.match(expected, out), out
    document = json.loads((data / "limit.json").read_text())
    assert (document["latency_basis"], document["latency_choice"]["requested"]) == (basis, basis)
    (entry,) = document["runs"]
    # 100 ns: an open and a close take longer, so (nearly) every iteration is late.
    assert entry["iterations"] / 2 < entry["late"] <= entry["iterations"]
    assert entry["skipped"] is None and entry["schedule_lag"] is None
    row = out.splitlines()[3].split()
    assert int(row[-1]) == entry["late"]
    # The results log carries the late count after zorbinel's date and rate.
    (line,) = (data / "limit.log").read_text().splitlines()
    assert re.fullmatch(r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d, \d+\.\d{3} *, late " +
                        str(entry["late"]), line), line


def stall_a_rank(data, args, name):
    """A run of 2 clients in which rank 1 is stopped for 250 ms in its second second: the merged
    latencies of the document."""
    status, _, _ = stop_a_rank(data, 1, ["sample.dat", "--type", "11", "--seconds", "3",
                                         "--json", name] + args, resume_after=0.25)
    assert status == 0
    (entry,) = json.loads((data / name).read_text())["runs"]
    return entry


def held_up(entry, at_least_ns):
    """Iterations of a run whose latency was at least at_least_ns (to the bucket)."""
    return sum(b["count"] for b in entry["histogram"] if b["lower"] >= at_least_ns)


def test_a_stall_counts_against_every_iteration_it_held_up_at_a_fixed_rate(data):
    # At a fixed rate, every iteration due during the stall waited for it: the largest waited
    # the whole stall, and the 150 or so due in its first 150 ms waited over 100 ms.
    entry = stall_a_rank(data, ["--rate", "2000"], "stall-rate.json")
    assert entry["latency"]["max"] >= 200_000_000
    assert entry["latency"]["p99_9"] >= 150_000_000
    assert entry["latency"]["p99"] >= 50_000_000
    assert held_up(entry, 100_000_000) >= 100
    # The stall's latencies are in the timeline too; without a limit nothing is late or skipped.
    intervals = entry["intervals"]
    assert max(i["latency"]["max"] for i in intervals) == entry["latency"]["max"]
    assert all(i["late"] is None and i["skipped"] is None for i in intervals)
    # As fast as it goes, timed by batch: the stall is one batch's time spread over its 50, a
    # few milliseconds each, and no iteration carries it. (A busy machine may hold a client off
    # the processor for a while too, in a batch or in one of the last single iterations.)
    entry = stall_a_rank(data, ["--latency", "batch"], "stall-batch.json")
    assert any(b["count"] >= 50 and b["lower"] >= 4_000_000 for b in entry["histogram"])
    assert held_up(entry, 100_000_000) <= 2, entry["histogram"][-5:]


def test_a_stall_past_the_limit_skips_turns_in_the_interval_it_ended(data):
    # 1000 turns a second per client: of the 250 due during the stall, those due in its first
    # 150 ms are already over the 100 ms limit when the client resumes, and are skipped then.
    entry = stall_a_rank(data, ["--rate", "2000", "--latency-limit", "100"], "stall-skip.json")
    assert entry["skipped"] >= 50
    intervals = entry["intervals"]
    assert sum(i["late"] for i in intervals) == entry["late"]
    assert sum(i["skipped"] for i in intervals) == entry["skipped"]
    # The stall fell in the run's second second; its turns are skipped when it ends.
    most = max(intervals, key=lambda i: i["skipped"])
    assert most["skipped"] >= 50 and 1.0 <= most["start"] <= 2.0


def test_a_rate_out_of_reach_is_a_finding_not_a_failure(data):
    status, out, err = swarm(1, ["sample.dat", "--type", "2", "--seconds", "1", "--rate", "1e9",
                                 "--json", "reach.json"], data)
    assert (status, err) == (0, "")
    (entry,) = json.loads((data / "reach.json").read_text())["runs"]
    assert (entry["target_rate"], entry["kept_up"]) == (1e9, False)
    share = 100 * entry["rate"] / 1e9
    assert out.splitlines()[3].endswith(f"  could not keep up: {share:.1f} % of the target")
