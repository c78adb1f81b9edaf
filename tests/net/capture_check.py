"""Capture end to end on the dedicated server: two protocol peers of opposite
teams join the shipped team map in capture and find its two neutral bases in
their welcome; bob (evil) stands at the base on the good side until it is
his team's: both receive every change of the base and the point it scores
10 s later, and the welcome of a third peer lists the base with its owner
and the team's score. GLIMMERHAVN_PROGRAM names the program."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
import protocol  # noqa: E402
from peers import messages, waitall  # noqa: E402
from gameserver_check import PROGRAM, Server, alive, joined  # noqa: E402

T = {t.name: t.number for t in protocol.TYPES}
# A conversion takes 7 s of game time and a point 10 s more; generous for a
# loaded machine, and never a measured duration.
WAIT = 90.0


def parsebaselist(data):
    """[(ammo type, owner, enemy, converted, ammo)] of a base list that fills
    data to its end, or None."""
    r = protocol.Reader(data)
    if r.int() != T["msgbaselist"]:
        return None
    count = r.int()
    if not 0 <= count <= 100:
        return None
    bases = []
    for _ in range(count):
        ammotype, owner, enemy = r.int(), r.string(), r.string()
        bases.append((ammotype, owner, enemy, r.int(), r.int()))
    return bases if not r.overread and r.remaining() == 0 else None


def welcome(client):
    """(team scores, bases) of the welcome: the mode's state closes it, the
    scores first, then the base list, which the kit finds as the tail that
    reads whole."""
    for p in client.received:
        if p.channel != 1 or p.data[:1] != bytes([T["msgwelcome"]]):
            continue
        for start in range(1, len(p.data)):
            bases = parsebaselist(p.data[start:])
            if bases is None:
                continue
            scores = []
            # The score messages stand right before the list.
            for first in range(1, start):
                try:
                    found = protocol.decode(p.data[first:start])
                except (ValueError, IndexError):
                    continue
                if found and all(n == "msgbasescore" for n, _ in found):
                    scores = [f for _, f in found]
                    break
            return scores, bases
    return None


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class Capture(unittest.TestCase):
    def test_a_base_converts_scores_and_reaches_a_late_welcome(self):
        with Server('maprotation "capture" "twinbastion"\n') as server:
            alice, bob = peers.Client(server.port), peers.Client(server.port)
            acn, aseq = joined(alice, "alice")
            bcn, bseq = joined(bob, "bob", [alice])
            both = [alice, bob]
            self.assertTrue(waitall(both, lambda: welcome(alice) is not None), "no base list in the welcome")
            # Twin Bastion: one base in each team's hall, rockets at both.
            self.assertEqual(welcome(alice), ([], [(3, "", "", 0, 0), (3, "", "", 0, 0)]))
            alice.sendmessages(("msgswitchteam", "good"))
            bob.sendmessages(("msgswitchteam", "evil"))
            for cn, team in ((acn, "good"), (bcn, "evil")):
                self.assertTrue(waitall(both, lambda: any(f[:2] == [cn, team] for f in messages(alice, "msgsetteam"))),
                                server.logtext())
            alive(alice, aseq, [bob])
            alive(bob, bseq, [alice])
            # The good team's base stands at (224, 512) on the floor at 512.
            bob.send(0, protocol.positionrecord(bcn, 224, 512, 512 + 14), False)
            for c in both:
                self.assertTrue(waitall(both, lambda: [0, "", "evil", 0, 0] in messages(c, "msgbaseinfo")),
                                server.logtext())
            for c in both:
                self.assertTrue(waitall(both, lambda: [0, "evil", "", 0, 0] in messages(c, "msgbaseinfo"), WAIT),
                                server.logtext())
                # The conversion was announced on its way up.
                converting = [f[3] for f in messages(c, "msgbaseinfo") if f[:3] == [0, "", "evil"]]
                self.assertGreater(len(converting), 2)
                self.assertEqual(converting, sorted(set(converting)))
            for c in both:
                self.assertTrue(waitall(both, lambda: [0, "evil", 1] in messages(c, "msgbasescore"), WAIT),
                                server.logtext())
            carol = peers.Client(server.port)
            joined(carol, "carol", both)
            everyone = both + [carol]
            self.assertTrue(waitall(everyone, lambda: welcome(carol) is not None), "no base list in the welcome")
            scores, bases = welcome(carol)
            self.assertTrue(any(f[:2] == [-1, "evil"] and f[2] >= 1 for f in scores), scores)
            self.assertEqual(bases[0][:3], (3, "evil", ""))
            self.assertEqual(bases[1][:3], (3, "", ""))
            self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
