"""What the tests on hosts simulated by scripts/simulate-hosts.sh share: whether such hosts can be
had here, the script itself for a set of a given name, the set's namespaces, and mpirun launched
on host 0 with every wait bounded."""

import os
import re
import shutil
import signal
import subprocess

import pytest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "simulate-hosts.sh")
TIMEOUT = 60
# Ranks started over ssh get only the environment that mpirun forwards: the sanitizers' options
# of a sanitizer build among it.
FORWARDED = ["-x", "ASAN_OPTIONS"] if "ASAN_OPTIONS" in os.environ else []
SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"


def why_not(name, file_server=False):
    """Why the hosts cannot be made here, or None; with file_server, also their sshd's and a
    folder served over sshfs."""
    if os.geteuid() != 0:
        return "needs root to make network namespaces"
    programs = [("ip", "iproute2")]
    if file_server:
        programs += [("ssh", "openssh-client"), ("sshfs", "sshfs")]
    for program, package in programs:
        if not shutil.which(program, path=SYSTEM_PATH):
            return f"needs {program} (Debian: {package})"
    if file_server and not os.access("/usr/sbin/sshd", os.X_OK):
        return "needs sshd (Debian: openssh-server)"
    if file_server and not os.path.exists("/dev/fuse"):
        return "needs FUSE (/dev/fuse) for sshfs"
    probe = f"{name}-probe"
    subprocess.run(["ip", "netns", "delete", probe], capture_output=True, timeout=TIMEOUT)
    made = subprocess.run(["ip", "netns", "add", probe], capture_output=True, timeout=TIMEOUT)
    subprocess.run(["ip", "netns", "delete", probe], capture_output=True, timeout=TIMEOUT)
    if made.returncode != 0:
        return f"cannot make a network namespace here: {made.stderr.decode().strip()}"
    return None


def state_folder(name):
    return f"/run/zorbinel-sim/{name}"


def script(name, *args, timeout=TIMEOUT):
    return subprocess.run(["bash", SCRIPT, "--name", name, *args], capture_output=True,
                          text=True, timeout=timeout, check=True).stdout


def namespaces_of_set(name):
    listed = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True,
                            timeout=TIMEOUT).stdout
    return [line.split()[0] for line in listed.splitlines()
            if re.fullmatch(rf"{re.escape(name)}-(bridge|server|h\d+)", line.split()[0])]


def launch(name, folder, command):
    """A command (mpirun and its arguments) run on host 0 from folder, in its own process group,
    so that finish can kill the whole launch."""
    return subprocess.Popen(["bash", SCRIPT, "--name", name, "exec", "0", *command], cwd=folder,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)


def finish(process, what):
    """The launch's status and output; a launch still running after TIMEOUT is killed and
    fails the test."""
    try:
        out, err = process.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        pytest.fail(f"{what} hung; it wrote:\n{out.decode()}{err.decode()}")
    return process.returncode, out.decode(), err.decode()


def without_launcher_warnings(err):
    """Open MPI's rsh launcher may warn that it could not set a daemon's process group, when the
    daemon was already started (a harmless race within mpirun)."""
    return "".join(line for line in err.splitlines(keepends=True)
                   if not re.fullmatch(r"\[h0:\d+\] plm:rsh: Warning: setpgid\(.*\n", line))
