"""zorbinel-plot: charts of Zorbinel's results.

`inputs` reads and checks a saved `zorbinel ... /H` run, results logs and zorbinel-swarm JSON
documents without matplotlib; `charts` draws them; `cli` is the command line and writes the
picture.
"""

PROGRAM = "zorbinel-plot"
VERSION = "3.21"
