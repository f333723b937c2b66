"""zorbinel-swarm across hosts simulated on this machine (scripts/simulate-hosts.sh): network
namespaces made by the test and removed at its end, even when it fails; addresses from
198.18.0.0/15 only. Needs root and network namespaces; skipped, with the reason, elsewhere.

Each launch is bounded by a timeout, so a hang fails the test. ZORBINEL_SIM_LAUNCHES sets how
many sweeps the loop makes (default 8; 200 to show that none hangs).

The programs come from the environment: ZORBINEL_SWARM_BIN, ZORBINEL_MKFILE_BIN, MPIRUN_BIN,
and ZORBINEL_SIM_NAME, the set's name (one per build tree, so that a set left by a killed run is
found and removed by the next).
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
NAME = os.environ.get("ZORBINEL_SIM_NAME", "zorbinel-simtest")
LAUNCHES = int(os.environ.get("ZORBINEL_SIM_LAUNCHES", "8"))
TIMEOUT = sim.TIMEOUT

WHY_NOT = sim.why_not(NAME)
pytestmark = pytest.mark.skipif(WHY_NOT is not None, reason=WHY_NOT or "")


def script(*args, timeout=TIMEOUT):
    return sim.script(NAME, *args, timeout=timeout)


@pytest.fixture(scope="module")
def hosts(tmp_path_factory):
    """Two hosts of two slots; everything removed at the end, and checked."""
    folder = tmp_path_factory.mktemp("simulated")
    subprocess.run([MKFILE, str(folder / "sample.dat"), "--records", "100"], check=True,
                   capture_output=True, timeout=TIMEOUT)
    try:
        script("up", "2", "--slots", "2")
        yield {"folder": folder, "options": script("options").splitlines()}
    finally:
        script("down")
        assert sim.namespaces_of_set(NAME) == []
        assert not os.path.exists(sim.state_folder(NAME))


def launch(hosts, ranks, args):
    """mpirun on host 0, in its own process group: a hang kills the group and fails."""
    return sim.launch(NAME, hosts["folder"], [
        MPIRUN, "-q", "--allow-run-as-root", *hosts["options"], *sim.FORWARDED, "-np",
        str(ranks), "--map-by", "node", SWARM, *args])


finish = sim.finish
without_launcher_warnings = sim.without_launcher_warnings


LATE = re.compile(r"(zorbinel-swarm: \d+ of \d+ clients? late in the run of \d+ clients? \(.*\): "
                  r"(its|their) window missed the common one by more than 0\.500 s\.\n)+")


def test_sweeps_across_hosts_always_end(hosts):
    # Ranks 0, 2 on h0 and 1, 3 on h1; each run of fewer clients is dealt over both hosts.
    # What this loop is about is that every launch ends: on a very busy machine a client may
    # now and then be held off the processor for over half a second near a window's end, which
    # the launch rightly calls late (status 1); such launches are counted, not failed.
    late = []
    for number in range(1, LAUNCHES + 1):
        started = time.monotonic()
        process = launch(hosts, 4, ["sample.dat", "--type", "2", "--seconds", "1", "--sweep",
                                    "--json", "sweep.json"])
        status, out, err = finish(process, f"launch {number} of {LAUNCHES}")
        err = without_launcher_warnings(err)
        document = json.loads((hosts["folder"] / "sweep.json").read_text())
        windows = [(run["clients"], client["rank"], client["start_ms"], client["end_ms"])
                   for run in document["runs"] for client in run["per_client"] if client["late"]]
        if windows:
            late.append((number, windows))
            assert status == 1 and LATE.fullmatch(err), f"launch {number}: {status} {err}"
        else:
            assert (status, err) == (0, ""), f"launch {number}"
        runs = {run["clients"]: run for run in document["runs"]}
        assert sorted(runs) == [1, 2, 4]
        assert [c["host"] for c in runs[2]["per_client"]] == ["h0", "h1"]
        assert [h["host"] for h in document["hosts"]] == ["h0", "h1"]
        assert all(0 < r["clock_error_ns"] < 50_000_000 for r in document["ranks"][1:])
        print(f"launch {number}: {time.monotonic() - started:.1f} s, status {status}")
    print(f"{LAUNCHES} launches ended; with a late client: {late}")


def test_an_unreachable_host_cannot_keep_the_launch_past_its_timeout(hosts):
    process = launch(hosts, 2, ["sample.dat", "--type", "2", "--seconds", "3", "--timeout", "6",
                                "--json", "cut.json"])
    started = time.monotonic()
    try:
        header = process.stdout.readline().decode()
        assert header.startswith("Test type 2"), header
        time.sleep(1)
        script("link", "1", "down")
        status, _, err = finish(process, "the launch with host 1 cut off")
    finally:
        script("link", "1", "up")
    took = time.monotonic() - started
    assert status == 1
    assert ("zorbinel-swarm: the launch has passed its timeout of 6 s: still no figures of the run "
            "of 2 clients from rank 1 on h1; aborting\n") in err
    # mpirun gives up on the lost host's daemon when the kernel gives up its connection: within
    # seconds on the simulated hosts (their tcp_retries2).
    assert took < 6 + 20
    assert not (hosts["folder"] / "cut.json").exists()
