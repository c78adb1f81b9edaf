"""The headless client (-e) as a user starts it, connecting to an ENet server
of the protocol kit that then drops it. GLIMMERHAVN_PROGRAM names the
program."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
import session_check  # noqa: E402
from session_check import PROGRAM, serve  # noqa: E402


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class HeadlessClient(unittest.TestCase):
    def test_connects_and_reports_the_drop(self):
        port = peers.freeport(1)
        server = peers.Server(port)
        client = session_check.HeadlessClient("connect 127.0.0.1 %d" % port)
        self.addCleanup(client.close)
        self.assertTrue(serve(server, lambda: server.peers), "the client never connected")
        self.assertEqual(len(server.peers), 1)
        self.assertEqual(server.peers[0].channelCount, 3)
        self.assertTrue(client.waitfor("connected to server", server=server), client.lines())
        client.run("echo (concat ip (connectedip) (connectedport))")
        self.assertTrue(client.waitfor("ip 127.0.0.1 %d" % port, server=server), client.lines())
        server.peers[0].disconnect(7)
        self.assertTrue(client.waitfor("disconnected", server=server), client.lines())
        self.assertEqual(client.quit(), 0)
        lines = client.lines()
        self.assertIn("attempting to connect to 127.0.0.1:%d" % port, lines)
        self.assertIn("server network error, disconnecting (server FULL) ...", lines)


if __name__ == "__main__":
    unittest.main()
