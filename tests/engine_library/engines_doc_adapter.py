#!/usr/bin/python3
"""Builds the adapter of docs/ENGINES.md from the page itself and runs zorbinel through it.

    engines_doc_adapter.py DOCUMENT ZORBINEL MKFILE ENGINE_FOLDER SCRATCH_PARENT

The page's C block that begins "/* example-adapter.c" is written to example-adapter.c, and its
shell block that begins "# Needs your engine's library" is run as it stands, in a scratch
folder holding sample.dat and build-release (the folder of ZORBINEL), with ENGINE_FOLDER, which
holds the stand-in for the engine's library (libexample-isam.so), on the linker's and the
loader's paths. The run must complete with zorbinel's usual output and nothing else.
"""

import os
import re
import subprocess
import sys
import tempfile

TIMEOUT = 120
BANNER = "Zorbinel Version 3.21: 05/17\n"
RUN = re.compile(r"Accessing Data File sample\.dat\.\.\.\n"
                 r"Running for 2 seconds\.\.\.\n"
                 r"Running Test Type 2 \(MKDE File StepFirst\)\.\.\.\n"
                 r"\d\d:\d\d:\d\d\.\d{3}: Starting\.\.\.\n"
                 r"\d\d:\d\d:\d\d\.\d{3}: Ending\.\.\.\n"
                 r"Iterations/s: [0-9]+\.[0-9]{3} *\n")


def fenced_blocks(text):
    """(language, body) of every fenced block, in order."""
    return re.findall(r"^```(\w*)\n(.*?)^```$", text, re.DOTALL | re.MULTILINE)


def block(blocks, language, first_line):
    found = [body for lang, body in blocks if lang == language and body.startswith(first_line)]
    if len(found) != 1:
        sys.exit(f"FAILED: {len(found)} ```{language} blocks begin with {first_line!r}")
    return found[0]


def run(command, folder, env, shell=False):
    result = subprocess.run(command, cwd=folder, env=env, capture_output=True, text=True,
                            timeout=TIMEOUT, shell=shell)
    return result.returncode, result.stdout, result.stderr


def main(document, zorbinel, mkfile, engine_folder, scratch_parent):
    with open(document, encoding="utf-8") as stream:
        blocks = fenced_blocks(stream.read())
    source = block(blocks, "c", "/* example-adapter.c")
    commands = block(blocks, "sh", "# Needs your engine's library")
    faults = []
    os.makedirs(scratch_parent, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=scratch_parent) as folder:
        with open(os.path.join(folder, "example-adapter.c"), "w", encoding="utf-8") as stream:
            stream.write(source)
        os.symlink(os.path.dirname(os.path.abspath(zorbinel)),
                   os.path.join(folder, "build-release"))
        subprocess.run([mkfile, "sample.dat", "--records", "100"], cwd=folder, check=True,
                       capture_output=True, timeout=TIMEOUT)
        env = dict(os.environ, LIBRARY_PATH=engine_folder, LD_LIBRARY_PATH=engine_folder)
        env.pop("ZORBINEL_ENGINE", None)

        # The example is clean C, whatever the reader's compiler warns about.
        status, out, err = run(["cc", "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Werror",
                                "-fsyntax-only", "example-adapter.c"], folder, env)
        if status != 0:
            faults.append(f"the adapter does not compile cleanly:\n{err}")

        status, out, err = run(["bash", "-e", "-o", "pipefail", "-c", commands], folder, env)
        if status != 0 or not RUN.fullmatch(out) or err != BANNER:
            faults.append(f"the example ended with status {status}\n--- standard output\n{out}"
                          f"--- standard error\n{err}")

        # The adapter is what zorbinel loaded, and it calls the engine's library.
        status, out, err = run(["objdump", "-p", "libexample-adapter.so"], folder, env)
        if "NEEDED               libexample-isam.so" not in out:
            faults.append(f"libexample-adapter.so does not need libexample-isam.so:\n{out}{err}")
    for fault in faults:
        print("FAILED:", fault)
    if not faults:
        print("ok: the adapter of", document, "builds and runs")
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 6:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
