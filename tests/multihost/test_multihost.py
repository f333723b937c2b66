"""zorbinel-swarm across four simulated hosts launched over ssh, against a data file that a
fifth, the file server, serves over sshfs with a set round trip (scripts/simulate-hosts.sh).
Namespaces, sshd's, mounts, keys and processes are made by the test and removed at its end,
even when it fails; addresses come from 198.18.0.0/15 only. Needs root, network namespaces,
sshd and ssh (openssh-server), sshfs and /dev/fuse; skipped, with the reason, elsewhere.

Every launch is bounded by a timeout, so that a hang fails the test.

The programs come from the environment: ZORBINEL_SWARM_BIN, ZORBINEL_MKFILE_BIN, MPIRUN_BIN,
and ZORBINEL_SIM_NAME, the set's name.
"""

import json
import os
import re
import subprocess
import sys
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import simulated_hosts as sim  # noqa: E402  (found through the line above)

SWARM = os.environ["ZORBINEL_SWARM_BIN"]
MKFILE = os.environ["ZORBINEL_MKFILE_BIN"]
MPIRUN = os.environ.get("MPIRUN_BIN") or "mpirun"
NAME = os.environ.get("ZORBINEL_SIM_NAME", "zorbinel-multihost")
STATE = sim.state_folder(NAME)
HOSTS = 4
ROUND_TRIP_MS = 0.5
TIMEOUT = sim.TIMEOUT

NAMES = {2: "MKDE File StepFirst", 11: "OS File Open/Close",
         12: "OS File Open/Read512B/Read16KB/Close"}
CLIENT_LINE = re.compile(r"^        rank (\d) on (h\d): (\d+) iterations in \d+\.\d{3} s, "
                         r"\d+\.\d/s, from -?\d+\.\d{3} s to -?\d+\.\d{3} s(, late)?$")

WHY_NOT = sim.why_not(NAME, file_server=True)
pytestmark = pytest.mark.skipif(WHY_NOT is not None, reason=WHY_NOT or "")


def script(*args, timeout=TIMEOUT):
    return sim.script(NAME, *args, timeout=timeout)


def processes_seeing(path):
    """Processes whose mounts or command line mention path: the holders of the hosts' mount
    namespaces, sshfs, sshd and whatever ran on the hosts."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/mountinfo", encoding="utf-8", errors="replace") as mounts:
                seen = path in mounts.read()
            with open(f"/proc/{pid}/cmdline", "rb") as command:
                seen = seen or path.encode() in command.read()
        except OSError:
            continue
        if seen:
            found.append(pid)
    return found


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    """Four hosts of one slot and the file server serving a folder of data files: one shared
    file and one per client. Everything removed at the end, and checked."""
    served = tmp_path_factory.mktemp("served")
    for name in ["sample.dat"] + [f"client.{rank}.dat" for rank in range(HOSTS)]:
        subprocess.run([MKFILE, str(served / name), "--records", "100"], check=True,
                       capture_output=True, timeout=TIMEOUT)
    try:
        try:
            script("up", str(HOSTS), "--slots", "1", "--delay", str(ROUND_TRIP_MS), "--serve",
                   str(served), timeout=180)
        except subprocess.CalledProcessError as failed:
            # /dev/fuse may be there and yet no FUSE mount allowed (a container, say).
            if "cannot mount the served folder" not in failed.stderr:
                raise
            pytest.skip(f"FUSE cannot be had here: {failed.stderr.strip()}")
        yield {"served": served, "mount": script("mountpoint").strip(),
               "options": script("options").splitlines(), "folder": tmp_path_factory.mktemp("run")}
    finally:
        script("down")
        assert sim.namespaces_of_set(NAME) == []
        assert not os.path.exists(STATE)
        assert processes_seeing(STATE) == []


def launch(cluster, args):
    """mpirun on host 0 (no -q: its word on a lost host is wanted), in its own process group."""
    return sim.launch(NAME, cluster["folder"], [
        MPIRUN, "--allow-run-as-root", *cluster["options"], *sim.FORWARDED, "-np", str(HOSTS),
        "--map-by", "node", SWARM, *args])


finish = sim.finish
without_launcher_warnings = sim.without_launcher_warnings


def run_launch(cluster, args, json_name):
    status, out, err = finish(launch(cluster, args + ["--json", json_name]), " ".join(args))
    document = json.loads((cluster["folder"] / json_name).read_text())
    late = [c["rank"] for run in document["runs"] for c in run["per_client"] if c["late"]]
    # A client held off the processor near the window's end on a very busy machine is rightly
    # called late (status 1); what is checked here is the rest.
    assert status == (1 if late else 0), err
    assert late or without_launcher_warnings(err) == "", err
    return out, document


def check_clients(out, document):
    """Each client's row names its own host; the merged figures are the sum of the clients'."""
    lines = out.splitlines()
    run = document["runs"][0]
    clients = [CLIENT_LINE.match(line).groups() for line in lines[4:]]
    assert [(int(rank), host) for rank, host, _, _ in clients] == [
        (rank, f"h{rank}") for rank in range(HOSTS)]
    assert [c["host"] for c in run["per_client"]] == [f"h{r}" for r in range(HOSTS)]
    assert [int(c[2]) for c in clients] == [c["iterations"] for c in run["per_client"]]
    assert run["iterations"] == sum(c["iterations"] for c in run["per_client"])
    assert int(lines[3].split()[1]) == run["iterations"]
    return run


@pytest.mark.parametrize("test_type", [11, 12])
def test_four_hosts_over_ssh_measure_the_delayed_server(cluster, test_type):
    data_file = f"{cluster['mount']}/sample.dat"
    out, document = run_launch(cluster, [data_file, "--type", str(test_type), "--seconds", "2",
                                         "--per-client"], f"shared-{test_type}.json")
    print(out)
    assert out.startswith(f"Test type {test_type} ({NAMES[test_type]}) on {data_file}: "
                          f"4 clients, 2 seconds per run\n")
    run = check_clients(out, document)
    # Every open waits for the server at least once: no batch's mean beats the round trip.
    round_trip_ns = ROUND_TRIP_MS * 1e6
    assert all(bucket["upper"] >= round_trip_ns for bucket in run["histogram"])
    assert run["latency"]["p50"] >= round_trip_ns


def sftp_opens():
    """The files each host's session with the file server opened, by host address."""
    opened = {}
    folder = f"{STATE}/server"
    for log in sorted(os.listdir(folder)):
        match = re.fullmatch(r"sftp-(198\.18\.0\.\d+)\.log", log)
        if match:
            with open(f"{folder}/{log}", encoding="utf-8", errors="replace") as text:
                opened[match[1]] = re.findall(r'^open "(.*)" flags', text.read(), re.M)
    return opened


def test_a_file_per_client_is_opened_by_its_own_client_only(cluster):
    for log in os.listdir(f"{STATE}/server"):
        if log.startswith("sftp-"):
            os.truncate(f"{STATE}/server/{log}", 0)
    pattern = f"{cluster['mount']}/client.%r.dat"
    out, document = run_launch(cluster, ["--file-per-client", pattern, "--type", "11",
                                         "--seconds", "2", "--per-client"], "per-client.json")
    print(out)
    assert out.startswith(f"Test type 11 ({NAMES[11]}) on each client's own file {pattern}: "
                          f"4 clients, 2 seconds per run\n")
    run = check_clients(out, document)
    assert (document["data_file"], document["file_per_client"]) == (pattern, True)
    assert document["data_files"] == [{"file": f"{cluster['mount']}/client.{r}.dat", "ranks": [r]}
                                      for r in range(HOSTS)]
    # The server's own log: host r's session opened client r's file and no other, once for each
    # of its iterations at least.
    opened = sftp_opens()
    for rank in range(HOSTS):
        files = opened[f"198.18.0.{10 + rank}"]
        assert set(files) == {str(cluster["served"] / f"client.{rank}.dat")}
        assert len(files) >= run["per_client"][rank]["iterations"]


def test_a_host_killed_mid_run_ends_the_launch_within_its_timeout(cluster):
    process = launch(cluster, [f"{cluster['mount']}/sample.dat", "--type", "2", "--seconds",
                               "30", "--timeout", "20", "--json", "killed.json"])
    header = process.stdout.readline().decode()
    assert header.startswith("Test type 2"), header
    time.sleep(1)
    killed = time.monotonic()
    script("kill", "3")
    status, _, err = finish(process, "the launch with host 3 killed")
    took = time.monotonic() - killed
    print(f"the launch ended {took:.1f} s after host 3 was killed:\n{err}")
    assert status != 0
    # mpirun notices first that the host's daemon is gone, and names the host.
    assert re.search(r"Remote daemon: \[\[\d+,0\],3\] on node h3\n", err), err
    assert took < 20
    assert not (cluster["folder"] / "killed.json").exists()
