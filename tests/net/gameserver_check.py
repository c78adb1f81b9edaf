"""The game server's matches and its packet reader as protocol peers meet
them on the dedicated server: a map vote passed by two peers, protocol
violations and their disconnect reasons, chat filtering, speaking for a
player one does not run, and the map names a vote may carry.
GLIMMERHAVN_PROGRAM names the program."""

import os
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
ROTATION = 'maprotation "ffa" "m1 m2"\n'


def shippedrotation():
    """The rotation of the shipped maps as the shipped server-init.cfg offers
    it, its lines taken out of comment as a host does."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "server-init.cfg")
    with open(path, encoding="utf-8") as f:
        return "".join(line[2:] for line in f if line.startswith("//maprotation "))


def relayed(client, sender):
    """The messages relayed to client from sender inside msgfromclient."""
    out = []
    for p in client.received:
        if p.channel != 1 or p.data[:1] != bytes([T["msgfromclient"]]):
            continue
        r = protocol.Reader(p.data)
        while r.remaining() > 0:
            if r.int() != T["msgfromclient"]:
                break
            cn, length = r.int(), r.uint()
            block = r.bytes(length)
            if cn == sender:
                try:
                    out += protocol.decode(block)
                except (ValueError, IndexError):
                    pass
    return out


def texts(client):
    return [f[0] for f in messages(client, "msgservertext")]


def disconnectdata(client):
    return [e[1] for e in client.events if isinstance(e, tuple)]


class Server(peers.DedicatedServer):
    def __init__(self, init=""):
        super().__init__(PROGRAM)
        if init:
            with open(os.path.join(self.home, "server-init.cfg"), "w") as f:
                f.write(init)

    def __enter__(self):
        super().__enter__()
        assert self.waitforlog("dedicated server started", WAIT), self.logtext()
        return self


def joined(client, name, others=()):
    """Joins; returns the client number and the life sequence given."""
    info = client.join(name)
    assert info is not None, "no server info"

    def spawnstate():
        for p in client.received:
            if p.channel == 1 and p.data[:1] == bytes([T["msgwelcome"]]):
                r = protocol.Reader(p.data)
                while r.remaining() > 0:
                    if r.int() == T["msgspawnstate"] and r.int() == info[0]:
                        return r.int()
        return None
    assert waitall([client] + list(others), lambda: spawnstate() is not None), "no welcome"
    return info[0], spawnstate()


def alive(client, lifeseq, others=()):
    client.sendmessages(("msgspawn", lifeseq, 6))
    serviceall([client] + list(others), 0.3)


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class GameServer(unittest.TestCase):
    def test_vote_passed_by_two_peers_changes_everyones_map(self):
        with Server(ROTATION) as server:
            a, b = peers.Client(server.port), peers.Client(server.port)
            joined(a, "alice")
            joined(b, "bob", [a])
            # The first join started the rotation's first map.
            self.assertIn(["m1", 0, 1], messages(a, "msgmapchange"))
            a.sendmessages(("msgmapvote", "m2", 0))
            suggestion = "alice suggests ffa on map m2 (select map to vote)"
            self.assertTrue(waitall([a, b], lambda: suggestion in texts(b)), server.logtext())
            self.assertFalse(any(f[0] == "m2" for f in messages(b, "msgmapchange")))
            b.sendmessages(("msgmapvote", "m2", 0))
            for c in (a, b):
                self.assertTrue(waitall([a, b], lambda: ["m2", 0, 1] in messages(c, "msgmapchange")), server.logtext())
                self.assertIn("vote passed by majority", texts(c))
            self.assertEqual(server.stop(), 0)

    def test_first_join_starts_the_rotations_map_with_its_items(self):
        rotation = shippedrotation()
        self.assertIn("twinbastion", rotation)
        with Server(rotation) as server:
            a = peers.Client(server.port)
            joined(a, "alice")
            welcome = [p.data for p in a.received if p.channel == 1 and p.data[:1] == bytes([T["msgwelcome"]])][0]
            r = protocol.Reader(welcome)
            self.assertEqual((r.int(), r.int()), (T["msgwelcome"], T["msgmapchange"]))
            # The shipped map's items were read from its file: no item list is asked for.
            self.assertEqual((r.string(), r.int(), r.int()), ("havnhall", 0, 0))
            self.assertEqual((r.int(), r.int()), (T["msgtimeleft"], 600))
            self.assertEqual(r.int(), T["msgitemlist"])
            self.assertEqual(server.stop(), 0)

    def test_vote_names_keep_map_file_characters(self):
        with Server(ROTATION) as server:
            a, b = peers.Client(server.port), peers.Client(server.port)
            joined(a, "alice")
            joined(b, "bob", [a])
            a.sendmessages(("msgmapvote", "de.dust", 0))
            want = "alice suggests ffa on map de (select map to vote)"
            self.assertTrue(waitall([a, b], lambda: want in texts(b)), server.logtext())
            self.assertEqual(server.stop(), 0)

    def test_protocol_violations_drop_with_their_reasons(self):
        flood = b"".join(protocol.encode("msgtext", "x") for _ in range(200))
        cases = [
            ("a server-only message", protocol.encode("msgdamage", 1, 2, 3, 4, 5), 4),
            ("a message cut short", protocol.packint(T["msggunselect"]), 1),
            ("200 chat messages", flood, 9),
            ("an edit outside edit mode", protocol.encode("msgeditface", *([0] * 15)), 4),
        ]
        with Server(ROTATION) as server:
            watcher = peers.Client(server.port)
            joined(watcher, "watcher")
            for what, data, reason in cases:
                with self.subTest(what):
                    c = peers.Client(server.port)
                    joined(c, "mallory", [watcher])
                    c.send(1, data)
                    self.assertTrue(waitall([c, watcher], lambda: c.disconnected), server.logtext())
                    self.assertEqual(disconnectdata(c), [reason])
            self.assertFalse(watcher.disconnected)
            self.assertEqual(server.stop(), 0)

    def test_connect_followed_by_another_message_is_dropped_after_joining(self):
        with Server(ROTATION) as server:
            c = peers.Client(server.port)
            self.assertTrue(c.waitfor(lambda c: c.serverinfo() is not None, WAIT))
            c.send(1, protocol.encode("msgconnect", "eve", 0, "", "", "") + protocol.encode("msgping", 5) +
                   protocol.positionrecord(c.serverinfo()[0], 1, 2, 3))
            self.assertTrue(c.waitfor(lambda c: c.disconnected, WAIT), server.logtext())
            self.assertEqual(disconnectdata(c), [4])
            self.assertEqual(server.stop(), 0)

    def test_chat_is_filtered_and_logged(self):
        with Server(ROTATION) as server:
            a, b = peers.Client(server.port), peers.Client(server.port)
            acn, _ = joined(a, "A")
            joined(b, "B", [a])
            a.sendmessages(("msgtext", "hi\t\x0c3x"))
            self.assertTrue(waitall([a, b], lambda: ("msgtext", ["hi x"]) in relayed(b, acn)), server.logtext())
            self.assertNotIn(("msgtext", ["hi x"]), relayed(a, acn))
            self.assertTrue(server.waitforlog("A: hi x", WAIT), server.logtext())
            self.assertEqual(server.stop(), 0)

    def test_speaking_for_another_player_is_refused(self):
        with Server(ROTATION) as server:
            a, b = peers.Client(server.port), peers.Client(server.port)
            acn, alife = joined(a, "A")
            bcn, blife = joined(b, "B", [a])
            alive(a, alife, [b])
            alive(b, blife, [a])
            shot = ("msgfire", 1000, 6, 0, 0, 0, 160, 0, 0, 0)

            def shots(c):
                return [f for f in messages(c, "msgshotfx") if f[0] == acn]
            # A shot spoken for B (a player A does not run) does nothing.
            a.sendmessages(("msgfrombot", bcn), shot)
            serviceall([a, b], 1.0)
            self.assertEqual(shots(b), [])
            self.assertEqual(shots(a), [])
            # Back to itself, the same packet form fires A's pistol.
            a.sendmessages(("msgfrombot", bcn), shot, ("msgfrombot", -1), ("msgfire", 1500, 6, 0, 0, 0, 160, 0, 0, 0))
            self.assertTrue(waitall([a, b], lambda: shots(b)), server.logtext())
            self.assertEqual(shots(b)[0][1], 6)
            self.assertEqual(shots(a), [])  # not echoed to the shooter
            self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
