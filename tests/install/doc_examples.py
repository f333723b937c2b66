#!/usr/bin/python3
"""Runs the command examples of one document as a reader would, so that a broken example fails.

    doc_examples.py SOURCE_DIR BUILD_DIR DOCUMENT     run DOCUMENT's examples
    doc_examples.py --here DOCUMENT                   run them in this folder, as they are, for
                                                      a suite whose own steps they are
    doc_examples.py --as-root DOCUMENT                print its "# As root" examples, for
                                                      tests/install/fresh_system.sh

The convention, written down in docs/ARCHITECTURE.md ("A command example in a document"):

- In Markdown a command example is a fenced block opened with ```sh; in a manual page, an
  .EX/.EE block of the EXAMPLES section. Other blocks (output, synopses, files) are not run; an
  indented or plain fenced block that starts with a command is refused, so that no example
  escapes the test by its form.
- A document's examples run in order, each block as one script under `bash -e -o pipefail`,
  in one fresh copy of the source tree (what git tracks, or would), with the built programs
  first on PATH and Open MPI's mpirun allowed to run as root and to oversubscribe. Each block
  must end within BLOCK_SECONDS.
- A block whose first line is one of MARKERS is shown to readers but not run here.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

BLOCK_SECONDS = 300
# First lines of blocks that do not run on one Linux machine within the test's time. "As root"
# blocks change the system: tests/install/fresh_system.sh runs them in a fresh Debian system.
MARKERS = ("# Needs Windows", "# Needs other machines", "# Needs your engine's library",
           "# Takes minutes", "# As root")
# A block of another form that starts with one of these is a command example in disguise.
COMMAND = re.compile(r"^(\$ )?(zorbinel(-[a-z]+)?(\.exe)?|mpirun|cmake|cpack|bash|apt|apt-get|dpkg|sudo|"
                     r"strace|build[a-z-]*/\S+)( |$)")
ROFF_ESCAPES = {r"\-": "-", r"\e": "\\", r"\(aq": "'", r"\(dq": '"', r"\&": "", r"\(rs": "\\",
                r"\~": " "}


class Block:
    def __init__(self, line, text):
        self.line = line  # of the document, where the block's text begins
        self.text = text

    @property
    def marker(self):
        first = self.text.split("\n", 1)[0]
        return next((m for m in MARKERS if first.startswith(m)), None)


def markdown_blocks(lines):
    """The ```sh blocks, and the refused blocks: (blocks, faults)."""
    blocks, faults = [], []
    fence, start, body, previous = None, 0, [], ""
    indented = False
    for number, line in enumerate(lines, 1):
        if fence is not None:
            if line.startswith("```"):
                if fence == "sh":
                    blocks.append(Block(start, "".join(body)))
                elif fence == "" and body and COMMAND.match(body[0]):
                    faults.append(f"line {start}: a command in a plain ``` block; mark it ```sh")
                fence = None
            else:
                body.append(line)
            continue
        if line.startswith("```"):
            fence, start, body = line[3:].strip(), number + 1, []
            continue
        starts_indented = line.startswith("    ") and (indented or previous.strip() == "")
        if starts_indented and not indented and COMMAND.match(line[4:]):
            faults.append(f"line {number}: an indented command; write it as a ```sh block")
        indented = starts_indented
        previous = line
    return blocks, faults


def unescape_roff(line):
    for escape, text in ROFF_ESCAPES.items():
        line = line.replace(escape, text)
    return line


def manual_blocks(lines):
    """The .EX/.EE blocks of the EXAMPLES section, and the refused forms: (blocks, faults)."""
    blocks, faults = [], []
    section, body, start = "", None, 0
    for number, line in enumerate(lines, 1):
        if line.startswith(".SH"):
            section = line[3:].strip().strip('"')
            continue
        if not section.startswith("EXAMPLE"):
            continue
        if line.startswith(".nf"):
            faults.append(f"line {number}: .nf in EXAMPLES; write examples as .EX/.EE blocks")
        elif line.startswith(".EX"):
            body, start = [], number + 1
        elif line.startswith(".EE") and body is not None:
            blocks.append(Block(start, "".join(body)))
            body = None
        elif body is not None:
            body.append(unescape_roff(line))
    return blocks, faults


def examples_of(document):
    with open(document, encoding="utf-8") as stream:
        lines = stream.readlines()
    if re.search(r"\.[0-9]$", document):
        return manual_blocks(lines)
    return markdown_blocks(lines)


def copy_tree(source, destination):
    """The files git tracks, and those it would (new ones not yet added), else all but builds."""
    try:
        listed = subprocess.run(
            ["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            check=True, capture_output=True, timeout=60).stdout.decode().split("\0")
    except (OSError, subprocess.SubprocessError):
        listed = None
    if listed is None:
        shutil.copytree(source, destination, symlinks=True,
                        ignore=shutil.ignore_patterns("build*", ".git", "sample.dat"))
        return
    for name in filter(None, listed):
        origin = os.path.join(source, name)
        if not os.path.lexists(origin):
            continue  # deleted in the work tree
        target = os.path.join(destination, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(origin, target, follow_symlinks=False)


def programs_folder(build, tree, scratch):
    """A folder of the programs under test, to put first on PATH."""
    folder = os.path.join(scratch, "bin")
    os.mkdir(folder)
    programs = {name: os.path.join(build, name)
                for name in ("zorbinel", "zorbinel-mkfile", "zorbinel-swarm")}
    programs["zorbinel-plot"] = os.path.join(tree, "plot", "zorbinel-plot")
    for name, path in programs.items():
        if os.path.exists(path):
            os.symlink(path, os.path.join(folder, name))
    return folder


def environment(programs, scratch):
    env = dict(os.environ)
    env.update({
        "PATH": programs + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
        "LC_ALL": "C.UTF-8",
        # As the README tells root and small machines: mpirun --allow-run-as-root --oversubscribe
        "OMPI_ALLOW_RUN_AS_ROOT": "1",
        "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM": "1",
        "OMPI_MCA_rmaps_base_oversubscribe": "1",
        "MPLCONFIGDIR": os.path.join(scratch, "matplotlib"),
        "PYTHONDONTWRITEBYTECODE": "1",
    })
    return env


def run_block(block, tree, env):
    """(exit status or None after the time bound, output)."""
    process = subprocess.Popen(["bash", "-e", "-o", "pipefail", "-c", block.text], cwd=tree,
                               env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
    try:
        output, _ = process.communicate(timeout=BLOCK_SECONDS)
        return process.returncode, output.decode(errors="replace")
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, _ = process.communicate()
        return None, output.decode(errors="replace")


def runnable_blocks(name, document):
    """The blocks to run, after reporting the refused forms and the marked blocks:
    (blocks, faults)."""
    blocks, faults = examples_of(document)
    for fault in faults:
        print(f"FAILED: {name}: {fault}")
    for block in blocks:
        if block.marker is not None:
            print(f"{name}:{block.line}: not run here ({block.marker})")
    runnable = [block for block in blocks if block.marker is None]
    if not runnable:
        print(f"{name}: no example to run here")
    return runnable, len(faults)


def run_blocks(name, blocks, folder, env):
    """Runs the blocks in order in folder; the number that failed."""
    failures = 0
    for block in blocks:
        status, output = run_block(block, folder, env)
        if status == 0:
            print(f"ok: {name}:{block.line}")
            continue
        failures += 1
        end = "did not end within %d s" % BLOCK_SECONDS if status is None else f"exit {status}"
        print(f"FAILED: {name}:{block.line}: {end}\n--- the example\n{block.text}"
              f"--- its output (the end)\n" + "\n".join(output.splitlines()[-40:]))
    return failures


def run_document(source, build, document):
    name = os.path.relpath(document, source)
    runnable, failures = runnable_blocks(name, document)
    if runnable:
        with tempfile.TemporaryDirectory(prefix="zorbinel-examples-") as scratch:
            tree = os.path.join(scratch, "tree")
            copy_tree(source, tree)
            env = environment(programs_folder(build, tree, scratch), scratch)
            failures += run_blocks(name, runnable, tree, env)
    return 1 if failures else 0


def run_here(document):
    runnable, failures = runnable_blocks(document, document)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    failures += run_blocks(document, runnable, os.getcwd(), env)
    return 1 if failures else 0


def main(arguments):
    if len(arguments) == 2 and arguments[0] == "--here":
        return run_here(arguments[1])
    if len(arguments) == 2 and arguments[0] == "--as-root":
        blocks, _ = examples_of(arguments[1])
        for block in blocks:
            if block.marker == "# As root":
                print(block.text, end="")
        return 0
    if len(arguments) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    source, build, document = arguments
    return run_document(os.path.abspath(source), os.path.abspath(build), document)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
