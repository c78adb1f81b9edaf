"""Peers that the server-host tests run against the server in the test
process. Each command prints one line per thing it saw and exits; the test
services its server while the command runs.

  recv PORT COUNT SECONDS   connect, print "connected", then "CH HEX" for
                            each packet until COUNT came, the server
                            disconnected us ("disconnect DATA") or time ran out
  send PORT HEX SECONDS     connect, send the bytes on channel 1, print
                            "disconnect DATA" when the server drops us
  hold PORT N SECONDS       N connections; print "connected I" for each and
                            keep them until time runs out; "refused I" for
                            one the server turned away, "pending I" for one
                            never answered
  info PORT N SIZE          N queries of SIZE bytes to the info port; print
                            "reply HEX" for each answer that came
  serve PORT SECONDS DATA   an ENet server: print "ready", then for the
                            first client "connected CHANNELS", welcome it
                            (one msgwelcome on channel 1), and disconnect it
                            with DATA after a second (DATA -1: never); print
                            "CH HEX" for each packet it sends and "gone"
                            when it leaves
  decode HEX                the messages of a channel-1 packet as the kit
                            reads them, one "name field..." line each
"""

import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import enet  # noqa: E402

import peers  # noqa: E402


def out(line):
    print(line, flush=True)


def recv(port, count, seconds):
    c = peers.Client(port)
    end = time.monotonic() + seconds
    if not c.waitfor(lambda c: c.connected or c.disconnected, seconds):
        return
    out("connected")
    got = 0
    while True:
        # Packets that came with the connect are already in the log.
        for p in c.received[got:]:
            out("%d %s" % (p.channel, p.data.hex()))
        got = len(c.received)
        if time.monotonic() >= end or got >= count or c.disconnected:
            break
        c.service(10)
    for e in c.events:
        if isinstance(e, tuple):
            out("disconnect %d" % e[1])
    if not c.disconnected:
        c.disconnect()


def send(port, data, seconds):
    c = peers.Client(port)
    if not c.waitfor(lambda c: c.connected, seconds):
        return
    try:
        c.send(1, bytes.fromhex(data))
    except Exception:
        pass
    c.waitfor(lambda c: c.disconnected, seconds)
    for e in c.events:
        if isinstance(e, tuple):
            out("disconnect %d" % e[1])
    if not c.disconnected:
        c.disconnect()


def hold(port, n, seconds):
    clients = [peers.Client(port) for _ in range(n)]
    end = time.monotonic() + seconds
    seen = set()
    while time.monotonic() < end:
        for i, c in enumerate(clients):
            c.service(1)
            if i in seen:
                continue
            if c.connected and not c.disconnected:
                seen.add(i)
                out("connected %d" % i)
            elif c.disconnected:
                seen.add(i)
                out("refused %d" % i)
    for i in range(n):
        if i not in seen:
            out("pending %d" % i)


def info(port, n, size):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((peers.LOOPBACK, 0))
    s.settimeout(0.3)
    for i in range(n):
        s.sendto(bytes([0x41 + i % 26]) * size, (peers.LOOPBACK, port + 1))
    try:
        while True:
            data, _ = s.recvfrom(65536)
            out("reply %s" % data.hex())
    except socket.timeout:
        pass


def serve(port, seconds, data):
    host = enet.Host(enet.Address(peers.LOOPBACK.encode(), port), 4, 3, 0, 0)
    out("ready")
    end = time.monotonic() + seconds
    peer, dropat = None, None
    while time.monotonic() < end:
        e = host.service(10)
        while e.type != enet.EVENT_TYPE_NONE:
            if e.type == enet.EVENT_TYPE_CONNECT and peer is None:
                peer = e.peer
                out("connected %d" % peer.channelCount)
                peer.send(1, enet.Packet(bytes([2]), enet.PACKET_FLAG_RELIABLE))
                host.flush()
                if data >= 0:
                    dropat = time.monotonic() + 1
            elif e.type == enet.EVENT_TYPE_RECEIVE:
                out("%d %s" % (e.channelID, e.packet.data.hex()))
            elif e.type == enet.EVENT_TYPE_DISCONNECT:
                out("gone")
                return
            e = host.service(0)
        if dropat is not None and time.monotonic() >= dropat:
            peer.disconnect(data)
            dropat = None


if __name__ == "__main__":
    cmd = sys.argv[1]
    port = int(sys.argv[2]) if cmd != "decode" else 0
    if cmd == "recv":
        recv(port, int(sys.argv[3]), float(sys.argv[4]))
    elif cmd == "send":
        send(port, sys.argv[3], float(sys.argv[4]))
    elif cmd == "hold":
        hold(port, int(sys.argv[3]), float(sys.argv[4]))
    elif cmd == "info":
        info(port, int(sys.argv[3]), int(sys.argv[4]))
    elif cmd == "decode":
        import protocol
        for name, fields in protocol.decode(bytes.fromhex(sys.argv[2])):
            out(" ".join([name] + [f.hex() if isinstance(f, bytes) else str(f) for f in fields]))
    elif cmd == "serve":
        serve(port, float(sys.argv[3]), int(sys.argv[4]))
