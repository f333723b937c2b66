"""zorbinel-plot: charts of Zorbinel's results.

`inputs` reads and checks a saved `zorbinel ... /H` run, results logs, zorbinel-swarm JSON
documents and (through `hlog`) HdrHistogram interval logs without matplotlib; `charts` draws
them; `cli` is the command line and writes the picture.
"""

import pathlib
import re

PROGRAM = "zorbinel-plot"


def _version_of_source_tree():
    """The version that project() gives in the source tree's CMakeLists.txt."""
    cmake = pathlib.Path(__file__).resolve().parents[2] / "CMakeLists.txt"
    try:
        found = re.search(r"project\(zorbinel VERSION ([0-9.]+)", cmake.read_text())
    except OSError:
        found = None
    return found.group(1) if found else "unknown"


# Written in when the package is installed; read from CMakeLists.txt when run from the source
# tree, so that the version is given in one place only.
VERSION = "@PROJECT_VERSION@"
if VERSION.startswith("@"):
    VERSION = _version_of_source_tree()
