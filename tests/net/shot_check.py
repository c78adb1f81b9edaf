"""Shots on the dedicated server. A pistol shot end to end: a protocol peer
stands beside the game client as users start it (headless, -e), fires at it
and reports one hit; the server's damage message reaches the peer with the
numbers of the game's rules (35 damage, the spawn armour of 25 taking 8:
armour 17, health 73), and the game client takes the hit as its own (its pain
sound plays). Hostile reports between two peers: the server measures a shot
by the positions it was sent, so a shot from where the shooter is not, or a
hit on a player out of the gun's reach, deals nothing, while a shot from a
position a little behind (lag) still counts.
GLIMMERHAVN_PROGRAM names the program."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
from peers import messages, serviceall, waitall  # noqa: E402
import protocol  # noqa: E402
from gameserver_check import PROGRAM, WAIT, Server, alive, joined, relayed  # noqa: E402
from session_check import HeadlessClient, serve  # noqa: E402


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class PistolShot(unittest.TestCase):
    def test_pistol_hit_reaches_the_game_client(self):
        with Server('maprotation "ffa" "havnhall"\n') as server:
            alice = peers.Client(server.port)
            acn, aseq = joined(alice, "alice")
            alive(alice, aseq)
            bob = HeadlessClient("name bob; dbgsound 1; minimizedsounds 1; connect 127.0.0.1 %d"
                                 % server.port)
            try:
                def bobnumber():
                    for f in messages(alice, "msginitclient"):
                        if f[1] == "bob":
                            return f[0]
                    return None
                self.assertTrue(serve(alice, lambda: bobnumber() is not None), "bob never arrived")
                bcn = bobnumber()

                def bobspawn():
                    for name, fields in relayed(alice, bcn):
                        if name == "msgspawn":
                            return fields[0]
                    return None
                self.assertTrue(serve(alice, lambda: bobspawn() is not None), "bob never spawned")

                def bobplace():
                    for p in alice.received:
                        if p.channel == 0:
                            for record in protocol.positions(p.data):
                                if record.cn == bcn:
                                    return record.pos
                    return None
                self.assertTrue(serve(alice, lambda: bobplace() is not None), "bob never moved")
                x, y, z = bobplace()
                # Alice stands 50 units south of bob (the server measures
                # shots by where it saw the shooter) and fires one ray north,
                # eye to eye.
                alice.send(0, protocol.positionrecord(acn, x, y - 50, z), False)
                serve(alice, lambda: False, 0.3)
                eye = [int(v * 16) for v in (x, y - 50, z + 14)]
                alice.sendmessages(("msgfire", 1000, 6, *eye, eye[0], eye[1] + 800, eye[2],
                                    1, bcn, bobspawn(), 800, 1, 0, 100, 0))
                self.assertTrue(serve(alice, lambda: messages(alice, "msgdamage")), "no damage")
                self.assertEqual(messages(alice, "msgdamage")[0], [bcn, acn, 35, 17, 73])
                self.assertTrue(bob.waitfor("sound: game/pain6", WAIT, server=alice), "\n".join(bob.lines()))
            finally:
                bob.close()
            self.assertEqual(server.stop(), 0)



def pos16(v):
    return [int(c * 16) for c in v]


@unittest.skipUnless(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class MeasuredShots(unittest.TestCase):
    def test_hostile_hit_reports_deal_nothing_and_lagged_shots_count(self):
        with Server('maprotation "ffa" "havnhall"\n') as server:
            a, b = peers.Client(server.port), peers.Client(server.port)
            acn, alife = joined(a, "alice")
            bcn, blife = joined(b, "bob", [a])
            alive(a, alife, [b])
            alive(b, blife, [a])
            both = [a, b]

            def place(c, cn, pos):
                """Sends the position until the other peer has it relayed."""
                record = protocol.positionrecord(cn, *pos)
                other = b if c is a else a
                end = time.monotonic() + WAIT
                while time.monotonic() < end:
                    c.send(0, record, False)
                    serviceall(both, 0.1)
                    if any(record in p.data for p in other.received if p.channel == 0):
                        return
                self.fail("position never relayed")

            def damage():
                return [f for f in messages(a, "msgdamage") if f[1] == acn]

            stamp = [1000]

            def fire(gun, origin, to, target, distance):
                stamp[0] += 1000
                a.sendmessages(("msgfire", stamp[0], gun, *pos16(origin), *pos16(to),
                                1, target, blife, int(distance * 16), 1, 0, 100, 0))

            def honest():
                """A pistol shot from alice's eye at bob; its damage shows the
                shots before it have all been run."""
                before = len(damage())
                fire(6, (500, 500, 514), (500, 540, 514), bcn, 40)
                self.assertTrue(waitall(both, lambda: len(damage()) > before, WAIT), server.logtext())
                return damage()[before:]

            place(a, acn, (500, 500, 500))
            place(b, bcn, (500, 540, 500))
            # A fist shot claimed from the map's corner, with distance 0, at
            # a bob who stands far from there; then a fair one.
            fire(0, (0, 0, 0), (1, 0, 0), bcn, 0)
            self.assertEqual([f[2] for f in honest()], [35])

            # Alice moves 50 units on but fires from where she was (her shot
            # left before her newer position came): it still counts.
            place(a, acn, (450, 500, 500))
            self.assertEqual([f[2] for f in honest()], [35])

            # Bob far away: a hit claimed at 10 units deals nothing, though
            # the shot itself is within the pistol's range.
            place(a, acn, (500, 500, 500))
            place(b, bcn, (500, 1700, 500))
            fire(6, (500, 500, 514), (500, 1500, 514), bcn, 10)
            place(b, bcn, (500, 540, 500))
            self.assertEqual([f[2] for f in honest()], [35])
            self.assertEqual(len(damage()), 3)
            self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
