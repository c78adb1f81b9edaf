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
from session_check import PROGRAM, WAIT, HeadlessClient, messages, serve  # noqa: E402


@unittest.skipUnless(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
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
        return [f for n, f in messages(self.server) if n == name]

    def test_modes_and_map_votes(self):
        peer = self.join("connect 127.0.0.1 %d; sleep 3000 [echo (concat refused (mode -3) (mode 23)); "
                         "echo (concat chosen (mode 3)); map votedmap]; sleep 12000 [quit]")
        # A local-only mode announced by a server is replaced by ffa.
        self.server.send(peer, 1, protocol.encode("msgwelcome") + protocol.encode("msgmapchange", "arena", -3, 0))
        self.assertTrue(self.client.waitfor("game mode is ffa", server=self.server), self.client.lines())
        self.assertIn("mode SP (-3) not supported in multiplayer", self.client.lines())
        # `map` on a remote server is only a vote in the chosen mode.
        self.assertTrue(serve(self.server, lambda: self.sent("msgmapvote")), self.client.lines())
        self.assertEqual(self.sent("msgmapvote"), [["votedmap", 3]])
        lines = self.client.lines()
        self.assertIn("refused 0 0", lines)
        self.assertIn("chosen 1", lines)
        self.assertIn("mode unknown (23) not supported in multiplayer", lines)
        self.assertEqual(self.client.finish(), 0)


if __name__ == "__main__":
    unittest.main()
