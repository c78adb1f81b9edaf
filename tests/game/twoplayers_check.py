"""Two players in one game, as a user sees them: the program joins a
dedicated server on havnhall, a second player of the protocol kit joins and
steps in front of it. The program's screenshots before and after differ
where the second player stands, and nothing the game asks for is missing.
GLIMMERHAVN_PROGRAM names the program; GLIMMERHAVN_SOURCE the source tree
(the client reads data/ and packages/ there)."""

import math
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net", "kit"))

import peers  # noqa: E402
import protocol  # noqa: E402
from session_check import HeadlessClient  # noqa: E402

PROGRAM = os.environ.get("GLIMMERHAVN_PROGRAM", "")
SOURCE = os.environ.get("GLIMMERHAVN_SOURCE", "")
T = {t.name: t.number for t in protocol.TYPES}
# Loaded machine: generous waits, never a measured duration.
WAIT = 30.0


def differing(a, b, region, fuzz="10%"):
    """Pixels of the region (w, h, x, y) that differ by more than fuzz (10%)
    between the two images, as ImageMagick counts them."""
    crop = "%dx%d+%d+%d" % region
    out = subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, "-extract", crop, a, b, "null:"],
                         capture_output=True, text=True)
    return int(float(out.stderr.split()[0]))


@peers.needs(PROGRAM and SOURCE, "GLIMMERHAVN_PROGRAM and GLIMMERHAVN_SOURCE name the program and its data")
class TwoPlayers(unittest.TestCase):
    def test_second_player_shows_in_front_of_the_first(self):
        server = peers.DedicatedServer(PROGRAM)
        with open(os.path.join(server.home, "server-init.cfg"), "w") as f:
            f.write('maprotation "ffa" "havnhall"\n')
        client = None
        try:
            server.start()
            self.assertTrue(server.waitforlog("dedicated server started", WAIT), server.logtext())
            client = HeadlessClient("connect 127.0.0.1 %d" % server.port, os.environ.get("DISPLAY"), SOURCE)
            self.assertTrue(server.waitforlog("connected", WAIT), server.logtext())

            # Joined but not yet spawned: the program does not draw it.
            bob = peers.Client(server.port)
            info = bob.join("bob")
            self.assertIsNotNone(info)
            mycn = info[0]
            seen = {}

            def watch():
                for p in bob.service(5):
                    if p.channel == 0:
                        for record in protocol.positions(p.data):
                            if record.cn != mycn:
                                view = (record.pos, record.yaw)
                                # How many records in a row showed the same
                                # place and view.
                                same = seen.get("first") == view and record.pitch == seen.get("pitch")
                                seen["still"] = seen.get("still", 0) + 1 if same else 0
                                seen["first"], seen["pitch"] = view, record.pitch
                    elif p.channel == 1:
                        r = protocol.Reader(p.data)
                        while r.remaining() > 0:
                            try:
                                t = r.int()
                            except (ValueError, IndexError):
                                break
                            if t == T["msgspawnstate"] and r.int() == mycn:
                                seen["life"] = r.int()
                                break

            def until(test):
                end = time.monotonic() + WAIT
                while not test() and time.monotonic() < end and client.process.poll() is None:
                    watch()
                return test()

            def screenshot(name):
                """A shot of the program's view, written whole once its line
                shows."""
                client.run("screenshot %s; echo shot %s" % (name, name))
                self.assertTrue(until(lambda: "shot " + name in client.lines()), client.lines()[-20:])
                return os.path.join(client.home, name + ".png")

            # The first player is in the game and its view at rest (ten
            # records alike): a shot while it still moves would not match the
            # later ones; bob may spawn.
            self.assertTrue(until(lambda: "first" in seen and "life" in seen and seen["still"] >= 10),
                            (seen, client.lines()[-20:]))
            rest = seen["first"]
            empty = screenshot("empty")

            # Spawn and stand 14 units ahead of the first player: clear of its
            # body, nearer than any wall a player start faces. Shots follow
            # until one shows him: each one waits for the one before.
            bob.sendmessages(("msgspawn", seen["life"], 6))
            w = h = 0
            shots, middle, corner = 0, None, None
            end = time.monotonic() + WAIT
            while time.monotonic() < end and client.process.poll() is None:
                (x, y, z), yaw = seen["first"]
                a = math.radians(yaw)
                record = protocol.positionrecord(mycn, x - math.sin(a) * 14, y + math.cos(a) * 14, z,
                                                 lifebit=seen["life"] & 1, physstate=4)
                bob.send(0, record, reliable=False)
                for _ in range(6):
                    watch()
                name = "two%d" % shots
                if shots == 0 or "shot two%d" % (shots - 1) in client.lines():
                    if shots:
                        two = os.path.join(client.home, "two%d.png" % (shots - 1))
                        if not w:
                            size = subprocess.run(["identify", "-format", "%w %h", two], capture_output=True,
                                                  text=True).stdout.split()
                            w, h = int(size[0]), int(size[1])
                            middle = (w // 8, h // 4, w // 2 - w // 16, h // 2 - h // 8)
                            # Above the status icons, which are not the view.
                            corner = (w // 8, h // 8, 0, h - h // 4)
                        if differing(empty, two, middle) > middle[0] * middle[1] // 10:
                            break
                    client.run("screenshot %s; echo shot %s" % (name, name))
                    shots += 1
            self.assertTrue(w and shots, client.lines()[-20:])

            # The middle of the screen shows the second player; the floor at
            # the bottom left, above the status icons, stays as it was.
            self.assertGreater(differing(empty, two, middle), middle[0] * middle[1] // 10, shots)
            self.assertLess(differing(empty, two, corner), corner[0] * corner[1] // 100, (rest, seen["first"]))
            self.assertEqual(client.quit(), 0)
            text = "\n".join(client.lines())
            self.assertNotIn("could not load model", text)
            self.assertIn("read map packages/base/havnhall.ogz", text)
        finally:
            if client:
                client.close()
            server.stop()
            shutil.rmtree(server.folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
