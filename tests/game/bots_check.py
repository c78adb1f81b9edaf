"""Bots on a dedicated server with two clients: an admin asks for four bots,
both clients learn of all four and each hosts two; when one client leaves,
its bots move to the other. The clients report assignments in their logs
(aidebug 1). GLIMMERHAVN_PROGRAM names the program."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net", "kit"))

import peers  # noqa: E402
from session_check import HeadlessClient  # noqa: E402

PROGRAM = os.environ.get("GLIMMERHAVN_PROGRAM", "")
# Loaded machine: generous waits, never a measured duration.
WAIT = 60.0


def count(lines, text):
    return sum(1 for line in lines if text in line)


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class Bots(unittest.TestCase):
    def test_bots_are_shared_between_hosts_and_move_when_one_leaves(self):
        server = peers.DedicatedServer(PROGRAM, options=["-pboss"])
        alice = bob = None
        try:
            server.start()
            self.assertTrue(server.waitforlog("dedicated server started", WAIT), server.logtext())
            script = "name %s; aidebug 1; connect 127.0.0.1 %d"
            alice = HeadlessClient(script % ("alice", server.port))
            self.assertTrue(alice.waitforgame(), alice.lines())
            bob = HeadlessClient(script % ("bob", server.port))
            self.assertTrue(bob.waitforgame(), bob.lines())
            self.assertTrue(alice.waitfor(lambda lines: count(lines, "join: bob")), alice.lines())

            alice.run("setmaster boss")
            self.assertTrue(alice.waitfor(lambda lines: count(lines, "alice claimed admin")), alice.lines())
            alice.run("addbot 50; addbot 50; addbot 50; addbot 50")
            for c in (alice, bob):
                self.assertTrue(c.waitfor(lambda lines: count(lines, "assigned to alice at skill 50") == 2 and
                                          count(lines, "assigned to bob at skill 50") == 2), c.lines())

            # Bob leaves: his two bots go to alice, who then runs all four.
            self.assertEqual(bob.quit(), 0, bob.lines())
            self.assertTrue(alice.waitfor(lambda lines: count(lines, "reassigned to alice") == 2), alice.lines())
            self.assertEqual(count(alice.lines(), "reassigned to bob"), 0)
            self.assertEqual(alice.quit(), 0, alice.lines())
            # With the last human gone the server removes the bots.
            self.assertEqual(server.stop(), 0, server.logtext())
        finally:
            for c in (alice, bob):
                if c:
                    c.close()
            if server.process and server.process.poll() is None:
                server.process.kill()


if __name__ == "__main__":
    unittest.main()
