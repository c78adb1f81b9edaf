"""Cooperative editing through the real dedicated server as users meet it:
a new map, an entity and a map variable made by one headless client reach
another, and both save byte-identical map files (compared with cmp); and a
protocol peer relays a clipboard and an undo step with huge declared
lengths and random bytes, which the headless client reads past without a
large allocation and stays in step. GLIMMERHAVN_PROGRAM names the program."""

import os
import random
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
from peers import waitall  # noqa: E402
import protocol  # noqa: E402
from session_check import HeadlessClient  # noqa: E402

PROGRAM = os.environ.get("GLIMMERHAVN_PROGRAM", "")
T = {t.name: t.number for t in protocol.TYPES}

# Loaded machine: generous waits, never a measured duration.
WAIT = 60.0
SELECTION = (0, 0, 0, 1, 1, 1, 16, 0, 0, 2, 0, 2, 0)


def peakrss(pid):
    """The process's peak resident size in KiB (VmHWM)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def savedmap(client):
    return os.path.join(client.home, "packages", "base", "t.ogz")


class Server(peers.DedicatedServer):
    def __init__(self):
        super().__init__(PROGRAM)

    def __enter__(self):
        super().__enter__()
        assert self.waitforlog("dedicated server started", WAIT), self.logtext()
        return self


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class Editing(unittest.TestCase):
    def test_edits_of_one_client_reach_another_and_both_save_the_same_map(self):
        with Server() as server:
            # The first join starts cooperative editing. The edits wait
            # until both have joined; the saves until the edits arrived.
            a = HeadlessClient("name alice; connect 127.0.0.1 %d" % server.port)
            b = HeadlessClient("name bob; connect 127.0.0.1 %d" % server.port)
            try:
                self.assertTrue(a.waitforgame() and a.waitfor("join: bob"), a.lines())
                self.assertTrue(b.waitforgame() and b.waitfor("join: alice"), b.lines())
                a.run("edittoggle; newmap 10; newent light 64 255 128 0 0; minimapcolour 0x102030")
                said = 'alice set map var "minimapcolour" to 0x102030 (16, 32, 48)'
                self.assertTrue(a.waitfor(said), a.lines())
                self.assertTrue(b.waitfor(said), b.lines())
                for c in (a, b):
                    c.run("savemap t; echo saved")
                self.assertTrue(a.waitfor("saved", WAIT), a.lines())
                self.assertTrue(b.waitfor("saved", WAIT), b.lines())
                self.assertEqual(a.quit(), 0)
                self.assertEqual(b.quit(), 0)
                lines = b.lines()
                self.assertIn("join: alice", lines)
                self.assertIn("alice started a new map of size 10", lines)
                self.assertIn('alice set map var "minimapcolour" to 0x102030 (16, 32, 48)', lines)
                self.assertIn('alice set map var "minimapcolour" to 0x102030 (16, 32, 48)', a.lines())
                self.assertTrue(os.path.getsize(savedmap(a)) > 0)
                same = subprocess.run(["cmp", savedmap(a), savedmap(b)], capture_output=True, text=True)
                self.assertEqual(same.returncode, 0, same.stdout + same.stderr)
                # The entity is in the file: one entity after the header.
                header = subprocess.run(["zcat", savedmap(b)], capture_output=True, check=True).stdout
                self.assertEqual(header[:4], b"OCTA")
                self.assertEqual(int.from_bytes(header[16:20], "little"), 1, header[:40].hex())
            finally:
                a.close()
                b.close()

    def test_hostile_relayed_blocks_are_read_past(self):
        rng = random.Random(88)
        noise = bytes(rng.randrange(256) for _ in range(30000))
        with Server() as server:
            peer = peers.Client(server.port)
            self.assertIsNotNone(peer.join("tester"))
            self.assertTrue(waitall([peer], lambda: any(p.channel == 1 and p.data[:1] == bytes([T["msgwelcome"]])
                                                        for p in peer.received), WAIT))
            # A copy with a clipboard that claims 2 GiB unpacked.
            peer.send(1, protocol.encode("msgcopy", *SELECTION) + protocol.encode("msgclipboard", 2**31 - 1, len(noise))
                      + noise)
            b = HeadlessClient("name bob; connect 127.0.0.1 %d" % server.port)
            try:
                # Bob arrived after the copy: the paste brings him the clipboard.
                self.assertTrue(b.waitfor("join: tester", WAIT, server=peer), b.lines())
                peer.send(1, protocol.encode("msgpaste", *SELECTION))
                peer.send(1, protocol.encode("msgundo", 2**31 - 1, len(noise)) + noise)
                peer.send(1, protocol.encode("msgundo", 0x100000, len(noise)) + noise)
                peer.sendmessages(("msgeditvar", 0, "minimapcolour", 0x405060))
                said = 'tester set map var "minimapcolour" to 0x405060 (64, 80, 96)'
                self.assertTrue(b.waitfor(said, WAIT, server=peer), b.lines())
                # Far below the 2 GiB the blocks claim.
                self.assertLess(peakrss(b.process.pid), 1024 * 1024)
                self.assertEqual(b.quit(), 0, b.lines())
                self.assertTrue(peer.connected and not peer.disconnected)
            finally:
                b.close()


if __name__ == "__main__":
    unittest.main()
