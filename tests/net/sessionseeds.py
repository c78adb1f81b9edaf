"""Seeds for the server parser's fuzz harness, captured from a real session:
two protocol peers join the dedicated server (GLIMMERHAVN_PROGRAM), play a
little free-for-all and then edit together, and every packet they send is
written to the folder named on the command line as one seed, after the two
scene bytes the harness reads (tests/fuzz/fuzz_serverparser.cpp).

usage: sessionseeds.py FOLDER"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
import protocol  # noqa: E402

PROGRAM = os.environ.get("GLIMMERHAVN_PROGRAM", "")
T = {t.name: t.number for t in protocol.TYPES}


class Recorder(peers.Client):
    """A client that keeps what it sends as (channel, data, reliable)."""

    def __init__(self, port):
        super().__init__(port)
        self.sent = []

    def send(self, channel, data, reliable=True):
        self.sent.append((channel, bytes(data), reliable))
        super().send(channel, data, reliable)


def pause(clients, seconds=0.2):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for c in clients:
            c.service(5)


def lifeseq(client, cn):
    for p in client.received:
        if p.channel == 1 and p.data[:1] in (bytes([T["msgwelcome"]]), bytes([T["msgspawnstate"]])):
            r = protocol.Reader(p.data)
            while r.remaining() > 0:
                if r.int() == T["msgspawnstate"] and r.int() == cn:
                    return r.int()
    return 1


def main(folder):
    os.makedirs(folder, exist_ok=True)
    server = peers.DedicatedServer(PROGRAM)
    with open(os.path.join(server.home, "server-init.cfg"), "w") as f:
        f.write('maprotation "ffa" "m1 m2"\n')
    with server:
        if not server.waitforlog("dedicated server started", 20):
            sys.exit("the server did not start")
        a, b = Recorder(server.port), Recorder(server.port)
        acn = a.join("alice")[0]
        pause([a, b])
        bcn = b.join("bob")[0]
        pause([a, b], 0.5)
        a.sendmessages(("msgspawn", lifeseq(a, acn), 6))
        b.sendmessages(("msgspawn", lifeseq(b, bcn), 6))
        pause([a, b])
        for i in range(3):
            a.send(0, protocol.positionrecord(acn, 100 + i, 200, 300, speed=40), False)
            b.send(0, protocol.positionrecord(bcn, 500, 600 + i, 700), False)
            pause([a, b], 0.05)
        a.sendmessages(("msgitemlist", 0, 8, 1, 14, 2, 18, -1), ("msgmapcrc", "m1", 12345))
        a.sendmessages(("msgtext", "hello \f3there"), ("msgsound", 3), ("msgtaunt",), ("msggunselect", 3))
        a.sendmessages(("msgfire", 1000, 6, 1600, 3200, 4800, 8000, 9600, 4800, 1, bcn, lifeseq(b, bcn), 160, 1,
                        100, 0, 0))
        a.sendmessages(("msgexplode", 1100, 3, 7, 0), ("msgitempickup", 0), ("msgping", 4242),
                       ("msgclientping", 30))
        b.sendmessages(("msgswitchname", "bobby"), ("msgswitchmodel", 2), ("msgfrombot", 128), ("msgfire", 1200, 6,
                       0, 0, 0, 16, 0, 0, 0), ("msgfrombot", -1), ("msgsuicide",), ("msgtryspawn",))
        b.sendmessages(("msgrelaytwo", bcn, 3), ("msgrelaythree", bcn, 1, 2), ("msgteamtext", "team"))
        a.sendmessages(("msgmapvote", "m2", 0), ("msgspectator", acn, 1), ("msgspectator", acn, 0))
        b.sendmessages(("msgmapvote", "", 1))
        pause([a, b], 0.5)
        # Cooperative editing now: edits, blocks, undo and the copy buffer.
        a.sendmessages(("msgeditmode", 1), ("msgeditent", 0, 16, 16, 16, 8, 0, 0, 0, 0, 0),
                       ("msgeditface", *([0] * 15)), ("msgremip",))
        a.send(1, protocol.encode("msgedittex", *([0] * 15)) + bytes([3, 0, 1, 2, 3]))
        a.send(1, protocol.encode("msgundo", 16, 4) + bytes([9, 8, 7, 6]))
        a.send(1, protocol.encode("msgclipboard", 32, 4) + bytes([1, 2, 3, 4]))
        a.sendmessages(("msgcopy", *([0] * 13)), ("msgpaste", *([0] * 13)), ("msgnewmap", 10))
        a.sendmessages(("msgeditvar", 0, "fog", 300), ("msgeditmode", 0))
        a.send(2, b"OCTA" + bytes(60))
        a.sendmessages(("msggamespeed", 200), ("msgpausegame", 1), ("msgsetteam", bcn, "evil"), ("msgkick", bcn, "x"),
                       ("msgsetmaster", acn, 1, ""), ("msgaddbot", 50), ("msgdelbot",), ("msgbotlimit", 4),
                       ("msgcheckmaps",), ("msglistdemos",), ("msgservcmd", "hello"))
        pause([a, b], 0.3)
        # The connect of a third peer, as a connecting client sends it.
        c = Recorder(server.port)
        c.join("carol", password="0" * 48)
        pause([a, b, c], 0.3)
        server.stop()

    n = 0
    for who, client in (("a", a), ("b", b), ("c", c)):
        for channel, data, reliable in client.sent:
            scene = (channel << 1) | 0x08 | (0x80 if reliable else 0)
            if who == "c":
                scene |= 0x01
            if data[:1] in (bytes([T["msgeditmode"]]), bytes([T["msgedittex"]]), bytes([T["msgundo"]]),
                            bytes([T["msgclipboard"]]), bytes([T["msgcopy"]]), bytes([T["msgeditvar"]])) or channel == 2:
                scene |= 0x10
            extra = 0x04 | 0x08
            with open(os.path.join(folder, "%s%02d" % (who, n)), "wb") as f:
                f.write(bytes([scene, extra]) + data)
            n += 1


if __name__ == "__main__":
    if len(sys.argv) != 2 or not PROGRAM:
        sys.exit(__doc__)
    main(sys.argv[1])
