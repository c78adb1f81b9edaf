"""Master servers that the master-link tests run against the link in the test
process (the protocol kit's fake master). Each prints "ready PORT" once it
listens, then one line per thing it saw, and exits when its time is up.

  list SECONDS LINE...      answers "list" with the lines, then closes
  flood SECONDS BYTES       answers "list" with BYTES of entries (or until
                            the client goes) and never closes; prints
                            "sent N" with the bytes that went out
  lines SECONDS PUSH...     prints "line N TEXT" for every line received on
                            connection N; once a server registered, sends it
                            the PUSH lines in one segment; prints "closed N"
                            when the server closes connection N
"""

import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402


def out(line):
    print(line, flush=True)


class Recording(peers.FakeMaster):
    """Tells when a game server closes its connection."""

    def _serve(self, conn, number):
        super()._serve(conn, number)
        out("closed %d" % number)


def waitout(master, seconds):
    end = time.monotonic() + seconds
    shown = 0
    while time.monotonic() < end:
        with master.lock:
            lines = master.lines[shown:]
            shown = len(master.lines)
        for number, text in lines:
            out("line %d %s" % (number, text))
        time.sleep(0.02)


def listmaster(seconds, lines):
    with peers.FakeMaster() as master:
        master.servers = lines
        out("ready %d" % master.port)
        waitout(master, seconds)


def flood(seconds, total):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    port = peers.freeport(1)
    listener.bind((peers.LOOPBACK, port))
    listener.listen(1)
    listener.settimeout(seconds)
    out("ready %d" % port)
    try:
        conn, _ = listener.accept()
    except OSError:
        return
    conn.settimeout(seconds)
    conn.recv(64)
    entry = b"addserver 127.0.0.1 40000\n"
    sent = 0
    try:
        while sent < total:
            sent += conn.send(entry * 1024)
    except OSError:
        pass
    out("sent %d" % sent)
    # Held open: the client must end the exchange itself.
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            if not conn.recv(4096):
                break
        except OSError:
            break
    conn.close()


def pushmaster(seconds, push):
    with Recording() as master:
        base = master._send

        def send(conn, lines):
            base(conn, lines)
            if lines == [master.register] and push:
                conn.sendall("".join(l + "\n" for l in push).encode("latin-1"))

        master._send = send
        out("ready %d" % master.port)
        waitout(master, seconds)


if __name__ == "__main__":
    cmd, seconds, rest = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
    if cmd == "list":
        listmaster(seconds, rest)
    elif cmd == "flood":
        flood(seconds, int(rest[0]))
    elif cmd == "lines":
        pushmaster(seconds, rest)
