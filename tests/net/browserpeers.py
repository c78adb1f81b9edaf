"""Servers that the server-browser tests ping from the test process. Each
command prints one line per thing it saw and ends by itself.

  joined PROGRAM SECONDS   the game's dedicated server with the description
                           "Harbour night" and one joined protocol peer on
                           the map havnhall: prints "ready PORT" once the peer
                           is in, keeps it there until time runs out, then
                           "stopped"
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import gameserver_check  # noqa: E402
import peers  # noqa: E402


def out(line):
    print(line, flush=True)


def joined(program, seconds):
    gameserver_check.PROGRAM = program
    server = gameserver_check.Server('maprotation "ffa" "havnhall"\nserverdesc "Harbour night"\n')
    with server:
        client = peers.Client(server.port)
        gameserver_check.joined(client, "alice")
        out("ready %d" % server.port)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            client.service(20)
        server.stop()
    out("stopped")


if __name__ == "__main__":
    if sys.argv[1] == "joined":
        joined(sys.argv[2], float(sys.argv[3]))
