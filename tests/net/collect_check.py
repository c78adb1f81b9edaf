"""Collect end to end on the dedicated server: on the shipped team map alice
(good) shoots bob (evil) with the pistol until he dies; his skull falls where
he stood, alice takes it and delivers it at the evil team's base: every
client sees the take and the delivery with the good team's score raised by
one, and the server log tells of it. GLIMMERHAVN_PROGRAM names the program."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
import protocol  # noqa: E402
from peers import messages, serviceall, waitall  # noqa: E402
from gameserver_check import PROGRAM, WAIT, Server, alive, joined  # noqa: E402

T = {t.name: t.number for t in protocol.TYPES}


def drops(client):
    """(dropper, [(id, team, yaw)]) of every skull drop received."""
    out = []
    for p in client.received:
        if p.channel != 1:
            continue
        r = protocol.Reader(p.data)
        while r.remaining() > 0 and not r.overread:
            n = r.int()
            if n == T["msgexpiretokens"]:
                while r.int() >= 0 and not r.overread:
                    pass
                continue
            if n != T["msgdroptokens"]:
                break
            cn = r.int()
            r.int(), r.int(), r.int()
            skulls = []
            while not r.overread:
                skull = r.int()
                if skull < 0:
                    break
                skulls.append((skull, r.int(), r.int()))
            out.append((cn, skulls))
    return out


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class Collect(unittest.TestCase):
    def test_a_kill_drops_a_skull_that_scores_at_the_enemy_base(self):
        with Server('maprotation "collect" "twinbastion"\n') as server:
            alice, bob = peers.Client(server.port), peers.Client(server.port)
            acn, alife = joined(alice, "alice")
            bcn, blife = joined(bob, "bob", [alice])
            both = [alice, bob]
            alice.sendmessages(("msgswitchteam", "good"))
            bob.sendmessages(("msgswitchteam", "evil"))
            for cn, team in ((acn, "good"), (bcn, "evil")):
                self.assertTrue(waitall(both, lambda: any(f[:2] == [cn, team] for f in messages(alice, "msgsetteam"))),
                                server.logtext())
            alive(alice, alife, [bob])
            alive(bob, blife, [alice])

            def place(c, cn, pos):
                """Sends the position until the other peer has it relayed."""
                record = protocol.positionrecord(cn, *pos)
                other = bob if c is alice else alice
                end = time.monotonic() + WAIT
                while time.monotonic() < end:
                    c.send(0, record, False)
                    serviceall(both, 0.1)
                    if any(record in p.data for p in other.received if p.channel == 0):
                        return
                self.fail("position never relayed")

            # In the courtyard, clear of its pillars: bob 40 units north of
            # alice, on the floor at 512.
            place(alice, acn, (420, 600, 512))
            place(bob, bcn, (420, 640, 512))
            stamp = 1000
            for _ in range(12):
                if any(f[0] == bcn for f in messages(alice, "msgdied")):
                    break
                before = len(messages(alice, "msgdamage"))
                stamp += 1000
                eye = [int(v * 16) for v in (420, 600, 526)]
                alice.sendmessages(("msgfire", stamp, 6, *eye, eye[0], eye[1] + 640, eye[2],
                                    1, bcn, blife, 40 * 16, 1, 0, 100, 0))
                self.assertTrue(waitall(both, lambda: len(messages(alice, "msgdamage")) > before, WAIT),
                                server.logtext())
            self.assertTrue(waitall(both, lambda: any(f[:2] == [bcn, acn] for f in messages(alice, "msgdied"))),
                            server.logtext())
            # Killed by an enemy with nothing carried: his own skull alone.
            self.assertTrue(waitall(both, lambda: drops(alice)), server.logtext())
            dropper, skulls = drops(alice)[0]
            self.assertEqual(dropper, bcn)
            self.assertEqual(len(skulls), 1)
            skull, team, _ = skulls[0]
            self.assertEqual(team, 2)

            alice.sendmessages(("msgtaketoken", skull))
            for c in both:
                self.assertTrue(waitall(both, lambda: [acn, skull, 1] in messages(c, "msgtaketoken")),
                                server.logtext())
            # The evil base: the evil flag's dais at (896, 512).
            place(alice, acn, (896, 512, 517))
            alice.sendmessages(("msgdeposittokens", 1))
            # client, base, skulls, team, team score, the client's count
            for c in both:
                self.assertTrue(waitall(both, lambda: [acn, 1, 1, 1, 1, 1] in messages(c, "msgdeposittokens")),
                                server.logtext())
            self.assertTrue(waitall(both, lambda: "alice (good) delivered 1 skull, team score 1" in server.logtext()),
                            server.logtext())
            self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
