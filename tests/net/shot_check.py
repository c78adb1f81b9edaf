"""A pistol shot end to end on the dedicated server: a protocol peer fires at
the game client as users start it (headless, -e) and reports one hit; the
server's damage message reaches the peer with the numbers of the game's
rules (35 damage, the spawn armour of 25 taking 8: armour 17, health 73), and
the game client takes the hit as its own (its pain sound plays).
GLIMMERHAVN_PROGRAM names the program."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
from peers import messages  # noqa: E402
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
                # 50 units apart (800 sixteenths), one ray, straight along y.
                alice.sendmessages(("msgfire", 1000, 6, 0, 0, 0, 0, 800, 0, 1, bcn, bobspawn(), 800, 1, 0, 100, 0))
                self.assertTrue(serve(alice, lambda: messages(alice, "msgdamage")), "no damage")
                self.assertEqual(messages(alice, "msgdamage")[0], [bcn, acn, 35, 17, 73])
                self.assertTrue(bob.waitfor("sound: game/pain6", WAIT, server=alice), "\n".join(bob.lines()))
            finally:
                bob.close()
            self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
