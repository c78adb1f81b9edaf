"""Joining the dedicated server as protocol peers do: the welcome packet, the
password cases (hashes computed with rhash), the full server, the client that
never sends msgconnect, saved scores and the world-state relay.
GLIMMERHAVN_PROGRAM names the program."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
from peers import messages, serviceall, waitall  # noqa: E402
import protocol  # noqa: E402

PROGRAM = os.environ.get("GLIMMERHAVN_PROGRAM", "")
T = {t.name: t.number for t in protocol.TYPES}

# Loaded machine: generous waits, never a measured duration.
WAIT = 20.0


def tigerhash(text):
    """The password hash as the server writes it: rhash's digest with each
    byte's two hex digits swapped (the low nibble comes first)."""
    out = subprocess.run(["rhash", "--tiger", "-"], input=text.encode(), capture_output=True, check=True).stdout
    digest = out.split()[0].decode()
    return "".join(digest[i + 1] + digest[i] for i in range(0, len(digest), 2))


def welcome(data):
    """Decodes a welcome packet for one player of a free-for-all game with no
    items, privileges or pause: a list of (name, fields)."""
    r = protocol.Reader(data)
    out = []
    while r.remaining() > 0:
        n = r.int()
        name = protocol.TYPES[n].name
        if name == "msgwelcome":
            out.append((name, []))
        elif name == "msgmapchange":
            out.append((name, [r.string(), r.int(), r.int()]))
        elif name == "msgtimeleft":
            out.append((name, [r.int()]))
        elif name == "msgsetteam":
            out.append((name, [r.int(), r.string(), r.int()]))
        elif name == "msgspawnstate":
            out.append((name, [r.int() for _ in range(13)]))
        elif name == "msgresume":
            players = []
            while True:
                cn = r.int()
                if cn < 0:
                    break
                players.append([cn] + [r.int() for _ in range(16)])
            out.append((name, players))
        elif name == "msginitclient":
            out.append((name, [r.int(), r.string(), r.string(), r.int()]))
        else:
            out.append(("?", data))
            break
        if r.overread:
            raise ValueError("welcome runs past its end")
    return out








def disconnectdata(client):
    return [e[1] for e in client.events if isinstance(e, tuple)]


class Server(peers.DedicatedServer):
    def __init__(self, options=()):
        super().__init__(PROGRAM, options=options)

    def __enter__(self):
        super().__enter__()
        assert self.waitforlog("dedicated server started", WAIT), self.logtext()
        return self


def joined(client, timeout=WAIT):
    """Waits for the welcome packet; returns it decoded, or None."""
    def has(c):
        return any(p.channel == 1 and p.data[:1] == bytes([T["msgwelcome"]]) for p in c.received) or c.disconnected
    client.waitfor(has, timeout)
    for p in client.received:
        if p.channel == 1 and p.data[:1] == bytes([T["msgwelcome"]]):
            return welcome(p.data), p
    return None, None


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class Joining(unittest.TestCase):
    def test_welcome_spawn_state_and_others_records(self):
        with Server() as server:
            a = peers.Client(server.port)
            info = a.join("bob")
            self.assertIsNotNone(info)
            cn, version, sid, haspass, desc, auth = info
            self.assertEqual((version, haspass, desc, auth), (260, 0, "", ""))
            got, packet = joined(a)
            self.assertIsNotNone(got, server.logtext())
            self.assertTrue(packet.flags & 1, "the welcome is reliable")
            # Without a map rotation the first join starts cooperative editing
            # on an empty map: untimed, so no time left is sent, and the first
            # life is given at once.
            self.assertEqual([n for n, _ in got], ["msgwelcome", "msgmapchange", "msgsetteam", "msgspawnstate"])
            self.assertEqual(got[1][1], ["", 1, 1])
            self.assertEqual(got[2][1], [cn, "good", -1])
            spawn = got[3][1]
            self.assertEqual(spawn[:7], [cn, 1, 100, 100, 25, 0, 6])  # life 1, full health, blue armour, the pistol
            # A second client whose name filters to nothing joins as
            # "unnamed"; its welcome lists the first, the first learns of it.
            b = peers.Client(server.port)
            binfo = b.join("\f3\x01")
            self.assertIsNotNone(binfo)
            bgot, _ = joined(b)
            self.assertIsNotNone(bgot, server.logtext())
            names = [n for n, _ in bgot]
            self.assertEqual(names[-2:], ["msgresume", "msginitclient"])
            self.assertEqual([p[0] for p in bgot[-2][1]], [cn])
            self.assertEqual(bgot[-1][1], [cn, "bob", "good", 0])
            self.assertTrue(waitall([a, b], lambda: messages(a, "msginitclient")))
            self.assertEqual(messages(a, "msginitclient"), [[binfo[0], "unnamed", "good", 0]])
            self.assertEqual(server.stop(), 0)

    def test_passwords(self):
        # (options, password given, disconnect data or None when welcomed)
        cases = [
            (["-ysecret"], None, 10),
            (["-ysecret"], "secret", None),
            (["-ysecret"], "wrong", 10),
            (["-ysecret", "-pboss"], "boss", 10),   # the admin password does not replace the server's
            (["-pboss", "-c1"], "boss", None),      # admitted past a full server
            (["-pboss", "-c1"], "nope", 7),
        ]
        for options, password, expect in cases:
            with self.subTest(options=options, password=password), Server(options) as server:
                first = None
                if "-c1" in options:
                    first = peers.Client(server.port)
                    first.join("first")
                    self.assertIsNotNone(joined(first)[0], server.logtext())
                c = peers.Client(server.port)
                self.assertTrue(c.waitfor(lambda c: c.serverinfo() is not None, WAIT))
                cn, _, sid, haspass, _, _ = c.serverinfo()
                self.assertEqual(haspass, 1 if "-ysecret" in options else 0)
                hashed = "" if password is None else tigerhash("%d %d %s" % (cn, sid, password))
                c.sendmessages(("msgconnect", "carol", 0, hashed, "", ""))
                others = [first] if first else []
                if expect is None:
                    self.assertTrue(waitall([c] + others, lambda: joined(c, 0)[0] is not None), server.logtext())
                    self.assertFalse(c.disconnected)
                else:
                    self.assertTrue(waitall([c] + others, lambda: c.disconnected), server.logtext())
                    self.assertEqual(disconnectdata(c), [expect])
                self.assertEqual(server.stop(), 0)

    def test_repeated_wrong_passwords_are_ignored(self):
        with Server(["-ysecret"]) as server:
            for attempt in range(6):
                c = peers.Client(server.port)
                self.assertTrue(c.waitfor(lambda c: c.serverinfo() is not None, WAIT))
                cn, _, sid, _, _, _ = c.serverinfo()
                # The sixth attempt has the right password, but the address
                # is locked out after five failures.
                word = "secret" if attempt == 5 else "guess%d" % attempt
                c.sendmessages(("msgconnect", "mallory", 0, tigerhash("%d %d %s" % (cn, sid, word)), "", ""))
                self.assertTrue(c.waitfor(lambda c: c.disconnected, WAIT), server.logtext())
                self.assertEqual(disconnectdata(c), [10])
            log = server.logtext()
            self.assertEqual(log.count("sent a wrong server password"), 5, log)
            self.assertIn("ignoring password attempts from 127.0.0.1 for 5 minutes", log)
            self.assertEqual(server.stop(), 0)

    def test_full_server_and_a_client_that_never_joins(self):
        with Server(["-c1"]) as server:
            a = peers.Client(server.port)
            a.join("first")
            self.assertIsNotNone(joined(a)[0])
            b = peers.Client(server.port)
            b.join("second")
            self.assertTrue(waitall([a, b], lambda: b.disconnected), server.logtext())
            self.assertEqual(disconnectdata(b), [7])
            # Connected but silent: dropped once 15 s have passed.
            silent = peers.Client(server.port)
            self.assertTrue(waitall([a, silent], lambda: silent.disconnected, 60), server.logtext())
            self.assertEqual(disconnectdata(silent), [8])
            self.assertFalse(a.disconnected)
            self.assertEqual(server.stop(), 0)

    def test_rejoin_gets_saved_state_announced(self):
        with Server() as server:
            a = peers.Client(server.port)
            a.join("watcher")
            self.assertIsNotNone(joined(a)[0])
            b = peers.Client(server.port)
            b.join("bob")
            self.assertIsNotNone(joined(b)[0])
            b.disconnect()
            self.assertTrue(waitall([a], lambda: messages(a, "msgclientleft")))
            again = peers.Client(server.port)
            info = again.join("bob")
            self.assertIsNotNone(joined(again)[0])
            # The saved record is found and the rejoiner's state goes to all.
            def resumed():
                for p in a.received:
                    if p.channel == 1 and p.data[:1] == bytes([T["msgresume"]]):
                        r = protocol.Reader(p.data[1:])
                        if r.int() == info[0]:
                            return True
                return False
            self.assertTrue(waitall([a, again], resumed), server.logtext())
            self.assertEqual(server.stop(), 0)

    def test_two_peers_see_each_others_positions_only(self):
        with Server() as server:
            a = peers.Client(server.port)
            acn = a.join("a")[0]
            agot = joined(a)[0]
            self.assertIsNotNone(agot)
            b = peers.Client(server.port)
            bcn = b.join("b")[0]
            bgot = joined(b)[0]
            self.assertIsNotNone(bgot)
            # Positions of living players only: both take the life given.
            for c, got in ((a, agot), (b, bgot)):
                lifeseq = [f for n, f in got if n == "msgspawnstate"][0][1]
                c.sendmessages(("msgspawn", lifeseq, 0))
            serviceall([a, b], 0.3)
            # Each sends a few distinct records; the server keeps the latest.
            fromA = [protocol.positionrecord(acn, 100 + i, 200, 300) for i in range(3)]
            fromB = [protocol.positionrecord(bcn, 500, 600 + i, 700) for i in range(3)]
            for ra, rb in zip(fromA, fromB):
                a.send(0, ra)
                b.send(0, rb)
                serviceall([a, b], 0.2)

            def positions(c):
                return [p.data for p in c.received if p.channel == 0]
            self.assertTrue(waitall([a, b], lambda: any(fromA[-1] in d for d in positions(b)) and
                                    any(fromB[-1] in d for d in positions(a))), server.logtext())
            for me, mine, theirs in ((a, fromA, fromB), (b, fromB, fromA)):
                got = positions(me)
                for d in got:
                    # Every packet is whole records of the other peer, none of its own.
                    self.assertIn(d, theirs)
                    self.assertNotIn(d, mine)
            self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
