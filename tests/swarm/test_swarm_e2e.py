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
                 r" +(\d+) +(\d+) +(\d+) +(\d+) +(\d+)$")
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


def header(test_type, clients, seconds=1, data_file="sample.dat"):
    batch = BATCH[test_type]
    return (f"Test type {test_type} ({NAMES[test_type]}) on {data_file}: {clients} "
            f"client{'' if clients == 1 else 's'}, {seconds} second{'' if seconds == 1 else 's'}"
            f" per run\n"
            f"Latency per iteration in ns: each batch of {batch} timed on a monotonic clock, "
            f"divided by {batch}\n" + COLUMNS)


def table_rows(out):
    """The run rows of the table, as numbers, with the per-client lines under each."""
    rows = []
    for line in out.splitlines()[3:]:
        match = ROW.match(line)
        if match:
            rows.append({"fields": match.groups(), "clients": []})
        else:
            client = re.match(r"^        rank (\d+) on (\S+): (\d+) iterations in "
                              r"(\d+\.\d{3}) s, (\d+\.\d)/s$", line)
            assert client and rows, f"unexpected line {line!r}"
            rows[-1]["clients"].append(client.groups())
    return rows


def check_document(document, test_type, clients, counts, sweep, seconds=1):
    """Every documented field, and the invariants that tie them together."""
    assert list(document) == [
        "format", "format_version", "program_version", "test_type", "test_name", "data_file",
        "seconds", "batch_size", "clients", "sweep", "latency_unit", "latency_basis", "runs"]
    batch = BATCH[test_type]
    assert document["format"] == "zorbinel-swarm"
    assert document["format_version"] == 1
    assert document["program_version"] == "3.21"
    assert (document["test_type"], document["test_name"]) == (test_type, NAMES[test_type])
    assert (document["data_file"], document["seconds"]) == ("sample.dat", seconds)
    assert (document["batch_size"], document["clients"], document["sweep"]) == (
        batch, clients, sweep)
    assert document["latency_unit"] == "ns"
    assert document["latency_basis"] == (
        "per iteration: each batch's time divided by the batch size")
    assert [r["clients"] for r in document["runs"]] == counts
    for entry in document["runs"]:
        assert list(entry) == ["clients", "iterations", "rate", "client_rate", "latency",
                               "histogram", "per_client"]
        per_client = entry["per_client"]
        assert [c["rank"] for c in per_client] == list(range(entry["clients"]))
        for client in per_client:
            assert list(client) == ["rank", "host", "iterations", "elapsed_ms", "rate"]
            assert client["iterations"] > 0 and client["iterations"] % batch == 0
            assert client["elapsed_ms"] >= seconds * 1000
            # The rate is taken over the exact nanoseconds; elapsed_ms is their whole
            # milliseconds.
            assert (client["iterations"] / ((client["elapsed_ms"] + 1) / 1000) < client["rate"]
                    <= client["iterations"] / (client["elapsed_ms"] / 1000))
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
    assert out.startswith(header(test_type, document["clients"], document["seconds"]))
    rows = table_rows(out)
    assert len(rows) == len(document["runs"])
    for row, entry in zip(rows, document["runs"]):
        fields = row["fields"]
        assert (int(fields[0]), int(fields[1])) == (entry["clients"], entry["iterations"])
        assert float(fields[2]) == pytest.approx(entry["rate"], abs=0.05)
        latency = entry["latency"]
        assert [int(v) for v in fields[6:]] == [latency[k] for k in latency]
    return rows


@ENGINE
@pytest.mark.parametrize("ranks,test_type,sweep,counts", [
    (1, 2, False, [1]),
    (3, 11, True, [1, 2, 3]),
    (4, 1, True, [1, 2, 4]),
])
def test_runs_merge_every_client(data, ranks, test_type, sweep, counts):
    args = ["sample.dat", "--type", str(test_type), "--seconds", "1", "--json", "out.json",
            "--log", "results.log", "--per-client"] + (["--sweep"] if sweep else [])
    (data / "results.log").unlink(missing_ok=True)
    status, out, err = swarm(ranks, args, data)
    assert (status, err) == (0, "")
    document = json.loads((data / "out.json").read_text())
    check_document(document, test_type, ranks, counts, sweep)
    rows = check_table_against_document(out, document, test_type)
    for row, entry in zip(rows, document["runs"]):
        assert [int(c[0]) for c in row["clients"]] == list(range(entry["clients"]))
        assert [int(c[2]) for c in row["clients"]] == [
            c["iterations"] for c in entry["per_client"]]
    # One log line per run, zorbinel's format, the run's aggregate rate.
    lines = (data / "results.log").read_text().splitlines()
    assert len(lines) == len(counts)
    for line, entry in zip(lines, document["runs"]):
        match = LOG_LINE.match(line)
        assert match, line
        assert float(match.group(1)) == pytest.approx(entry["rate"], abs=0.001)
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
    assert out.startswith(header(11, 1))
    assert len(table_rows(out)) == 1


def test_a_type_given_by_its_name_runs_that_type(data):
    status, out, err = run([SWARM, "sample.dat", "--type", "os-open-read", "--seconds", "1"], data)
    assert (status, err) == (0, "")
    assert out.startswith(header(12, 1))
    assert len(table_rows(out)) == 1


USAGE_FAULTS = [
    ([], "zorbinel-swarm: DATAFILE is required\n"),
    (["sample.dat", "--seconds", "0"],
     "zorbinel-swarm: --seconds: Value 0 not in range 1 to 1000000\n"),
    (["sample.dat", "--type", "7"],
     "zorbinel-swarm: --type: 7 not in {1,2,3,4,5,6,11,12}\n"),
    (["sample.dat", "--type", "step"],
     "zorbinel-swarm: --type: step is neither the number nor the name of a test type\n"),
    (["sample.dat", "--frobnicate"],
     "zorbinel-swarm: The following argument was not expected: --frobnicate\n"),
    (["x" * 256], "zorbinel-swarm: the data file name is longer than 255 characters.\n"),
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
    assert out.count("Usage: zorbinel-swarm [OPTIONS] DATAFILE") == 1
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
])
def test_ranks_with_different_plans_are_refused(data, second_args):
    command = mpirun(2) + [SWARM, "sample.dat", "--type", "2", "--seconds", "1"]
    command += [":", "-np", "1", SWARM] + second_args
    status, out, err = run(command, data)
    assert (status, out) == (2, "")
    assert err == ("zorbinel-swarm: the ranks were given different command lines; every rank "
                   "needs the same --type, --seconds, --sweep and --progress\n")


def start_swarm(ranks, args, cwd):
    return subprocess.Popen(mpirun(ranks) + [SWARM] + args, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True)


def wait_for_first_progress(process):
    """Reads standard error up to the first progress line: the run is under way."""
    line = process.stderr.readline().decode()
    assert line.startswith("progress: "), line


def finish(process):
    try:
        out, err = process.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        pytest.fail("the launch hung")
    return process.returncode, out.decode(), err.decode()


def test_a_file_that_vanishes_mid_run_stops_it_without_a_document(data):
    (data / "vanishing.dat").write_bytes(b"x" * 100)
    process = start_swarm(3, ["vanishing.dat", "--type", "11", "--seconds", "30", "--progress",
                              "--json", "vanishing.json"], data)
    wait_for_first_progress(process)
    (data / "vanishing.dat").unlink()
    status, out, err = finish(process)
    host = os.uname().nodename
    assert status == 1
    assert out == header(11, 3, 30, "vanishing.dat")
    # Each client that stopped says why; the clients' lines reach mpirun on pipes of their
    # own, so only rank 0's closing line has a fixed place among them.
    lines = err.splitlines(keepends=True)
    summary = (f"zorbinel-swarm: 3 of 3 clients stopped the run of 3 clients "
               f"(ranks 0, 1, 2 on {host}); no results.\n")
    assert lines.count(summary) == 1
    assert "File Open Failed\r\n" in lines
    others = [line for line in lines if line not in (summary, "File Open Failed\r\n")]
    assert all(re.fullmatch(r"progress: 3 clients, second \d+: \d+\.\d{3} iterations/s\n", line)
               for line in others), others
    assert len(others) < 29, "no reports for the seconds after the stop"
    assert not (data / "vanishing.json").exists()


def children_of(pid):
    """The processes whose parent is pid (mpirun starts the local ranks itself)."""
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                # The parent's pid is the second field after the parenthesised name.
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            children.append(int(entry))
    return sorted(children)


def test_a_client_that_dies_mid_run_ends_the_launch(data):
    process = start_swarm(3, ["sample.dat", "--type", "2", "--seconds", "30", "--progress",
                              "--json", "dead.json"], data)
    wait_for_first_progress(process)
    clients = children_of(process.pid)
    assert len(clients) == 3
    os.kill(clients[-1], signal.SIGKILL)
    status, _, _ = finish(process)
    assert status != 0
    assert not (data / "dead.json").exists()


def test_a_document_that_cannot_be_written_fails_the_launch(data):
    status, out, err = swarm(2, ["sample.dat", "--type", "11", "--seconds", "1", "--json",
                                 "no/such/folder/out.json"], data)
    assert status == 1
    assert out.startswith(header(11, 2))
    assert err == ("zorbinel-swarm: cannot write no/such/folder/out.json: "
                   "No such file or directory\n")
    assert not (data / "no").exists()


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
    assert (status, out) == (-signal_number, header(2, 1, seconds=30))


def test_an_interrupted_launch_keeps_the_table_printed_so_far(data):
    # The first run's row is printed before the second run starts; mpirun passes the interrupt
    # on to the ranks and ends the launch.
    status, out = signal_when_printed(mpirun(2) + [SWARM, "sample.dat", "--type", "2",
                                                   "--seconds", "5", "--sweep"],
                                      data, data / "interrupted.txt", "\n      1 ", signal.SIGINT)
    assert status != 0
    assert out.startswith(header(2, 2, seconds=5))
    rows = table_rows(out)
    assert rows and rows[0]["fields"][0] == "1"
