#!/usr/bin/python3
"""Runs a server that speaks on its standard input and output (sshd's sftp subsystem) and hands
on each piece of its output a fixed delay after the server wrote it, in order: every request
then waits one delay longer for its reply, as over a network with that round trip. The
simulated file server uses it where the kernel has no netem (tc qdisc netem) to delay packets.

  delay-replies.py MILLISECONDS COMMAND [ARGUMENT...]

Exit status: the server's; 2 for bad arguments.
"""

import os
import queue
import subprocess
import sys
import threading
import time

CHUNK = 256 * 1024


def read_pieces(stream, pieces, delay):
    """Each piece the server writes, stamped with the moment it is due."""
    while True:
        data = os.read(stream, CHUNK)
        pieces.put((time.monotonic() + delay, data))
        if not data:
            return


def hand_on(pieces, out):
    """Writes each piece at its moment; ends at the server's end of output."""
    while True:
        due, data = pieces.get()
        if not data:
            return
        wait = due - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        view = memoryview(data)
        while view:
            view = view[os.write(out, view):]


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        delay = float(argv[1]) / 1000.0
    except ValueError:
        delay = -1.0
    if not 0.0 <= delay <= 10.0:
        print(f"delay-replies: {argv[1]} is not a delay from 0 to 10000 ms", file=sys.stderr)
        return 2
    server = subprocess.Popen(argv[2:], stdout=subprocess.PIPE)
    pieces = queue.SimpleQueue()
    reader = threading.Thread(target=read_pieces, args=(server.stdout.fileno(), pieces, delay),
                              daemon=True)
    reader.start()
    try:
        hand_on(pieces, sys.stdout.fileno())
    except BrokenPipeError:
        server.kill()
    return server.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
