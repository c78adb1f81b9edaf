"""The game client's mode, map and match commands in a game joined over the
network (the headless client, -e), against a server of the protocol kit
that records what the client asks for. GLIMMERHAVN_PROGRAM names the
program."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
import protocol  # noqa: E402
from session_check import PROGRAM, HeadlessClient, messages, serve  # noqa: E402


# The client's form of these carries one value; the kit's table has only the
# server's.
REQUESTS = ("msgpausegame", "msggamespeed")


def requests(server):
    """Every (name, fields) the kit's server got on channel 1, with the
    client's speed and pause requests read as well."""
    out = []
    for _, p in server.received:
        if p.channel != 1:
            continue
        data = bytes(p.data)
        while data:
            found, data = protocol.decode(data), b""
            for name, fields in found:
                if name != "?":
                    out.append((name, fields))
                    continue
                r = protocol.Reader(fields)
                t = r.int()
                if 0 <= t < len(protocol.TYPES) and protocol.TYPES[t].name in REQUESTS:
                    out.append((protocol.TYPES[t].name, [r.int()]))
                    data = fields[r.pos:]
                else:
                    out.append(("?", fields))
    return out


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class ScriptedServer(unittest.TestCase):
    def join(self, script):
        """Starts the client with the script (%d: the port), greets and
        welcomes it; returns its peer."""
        port = peers.freeport(1)
        self.server = peers.Server(port)
        self.client = HeadlessClient(script % port)
        self.addCleanup(self.client.close)
        self.assertTrue(serve(self.server, lambda: self.server.peers), "the client never connected")
        peer = self.server.peers[0]
        self.server.send(peer, 1, protocol.encode("msgserverinfo", 0, 260, 99, 0, "kit", ""))
        self.assertTrue(serve(self.server, lambda: any(n == "msgconnect" for n, _ in messages(self.server))))
        return peer

    def sent(self, name):
        return [f for n, f in requests(self.server) if n == name]

    def test_modes_and_map_votes(self):
        peer = self.join("connect 127.0.0.1 %d")
        # A local-only mode announced by a server is replaced by ffa.
        self.server.send(peer, 1, protocol.encode("msgwelcome") + protocol.encode("msgmapchange", "arena", -3, 0))
        self.assertTrue(self.client.waitfor("game mode is ffa", server=self.server), self.client.lines())
        self.assertIn("mode SP (-3) not supported in multiplayer", self.client.lines())
        self.client.run("echo (concat refused (mode -3) (mode 23)); echo (concat chosen (mode 3)); map votedmap")
        # `map` on a remote server is only a vote in the chosen mode.
        self.assertTrue(serve(self.server, lambda: self.sent("msgmapvote")), self.client.lines())
        self.assertEqual(self.sent("msgmapvote"), [["votedmap", 3]])
        lines = self.client.lines()
        self.assertIn("refused 0 0", lines)
        self.assertIn("chosen 1", lines)
        self.assertIn("mode unknown (23) not supported in multiplayer", lines)
        self.assertEqual(self.client.quit(), 0)

    def test_speed_pause_and_server_commands(self):
        peer = self.join("connect 127.0.0.1 %d")
        self.server.send(peer, 1, protocol.encode("msgwelcome") + protocol.encode("msgmapchange", "arena", 0, 0))
        self.assertTrue(self.client.waitfor("game mode is ffa", server=self.server), self.client.lines())
        self.client.run("gamespeed 5; gamespeed 250; pausegame 1; paused 7; paused -3; servcmd give me  the map")
        # Remotely each is only asked of the server, with the value clamped.
        self.assertTrue(serve(self.server, lambda: self.sent("msgservcmd")), self.client.lines())
        self.assertEqual(self.sent("msggamespeed"), [[10], [250]])
        self.assertEqual(self.sent("msgpausegame"), [[1], [1], [0]])
        self.assertEqual(self.sent("msgservcmd"), [["give me the map"]])
        lines = self.client.lines()
        self.assertIn("valid range for gamespeed is 10..1000", lines)
        self.assertEqual(lines.count("valid range for paused is 0..1"), 2)
        # What the server announces is what the client shows.
        self.server.send(peer, 1, protocol.encode("msggamespeed", 300, -1) + protocol.encode("msgpausegame", 1, -1))
        self.assertTrue(self.client.waitfor("game is paused", server=self.server), self.client.lines())
        self.assertIn("gamespeed is 300", self.client.lines())
        self.assertEqual(self.client.quit(), 0)


if __name__ == "__main__":
    unittest.main()
