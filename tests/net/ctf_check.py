"""Capture-the-flag end to end on the dedicated server: a protocol peer joins
the shipped team map in ctf, finds the map's two flags in its welcome, runs
to the enemy flag and takes it, runs home and scores: it receives the take
and the score as every client would. GLIMMERHAVN_PROGRAM names the program."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
import protocol  # noqa: E402
from peers import messages  # noqa: E402
from gameserver_check import PROGRAM, Server, alive, joined  # noqa: E402
from session_check import serve  # noqa: E402

T = {t.name: t.number for t in protocol.TYPES}


def parseflaglist(data):
    """The flag list that fills data to its end, or None."""
    r = protocol.Reader(data)
    if r.int() != T["msgflaglist"]:
        return None
    good, evil, count = r.int(), r.int(), r.int()
    if not 0 <= count <= 20:
        return None
    flags = []
    for _ in range(count):
        version, spawn, owner, hidden = r.int(), r.int(), r.int(), r.int()
        if owner < 0 and r.int():
            r.int(), r.int(), r.int()
        flags.append((version, spawn, owner, hidden))
    return (good, evil, flags) if not r.overread and r.remaining() == 0 else None


def flaglist(client):
    """(good score, evil score, [(version, spawn, owner, hidden)]) of the
    welcome's flag list, or None. The mode's state closes the welcome; the
    kit cannot delimit the lists before it, so the list is the tail of the
    packet that reads whole."""
    for p in client.received:
        if p.channel != 1 or p.data[:1] != bytes([T["msgwelcome"]]):
            continue
        for start in range(1, len(p.data)):
            found = parseflaglist(p.data[start:])
            if found is not None:
                return found
    return None


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class CaptureTheFlag(unittest.TestCase):
    def test_take_the_enemy_flag_and_score_at_home(self):
        with Server('maprotation "ctf" "twinbastion"\n') as server:
            alice = peers.Client(server.port)
            cn, seq = joined(alice, "alice")
            self.assertTrue(serve(alice, lambda: flaglist(alice) is not None), "no flag list in the welcome")
            good, evil, flags = flaglist(alice)
            self.assertEqual((good, evil), (0, 0))
            self.assertEqual(flags, [(0, -1, -1, 0), (0, -1, -1, 0)])
            alice.sendmessages(("msgswitchteam", "good"))
            self.assertTrue(serve(alice, lambda: any(f[:2] == [cn, "good"] for f in messages(alice, "msgsetteam"))),
                            server.logtext())
            alive(alice, seq)
            # Twin Bastion: the good flag stands at (128, 512), the evil one
            # at (896, 512), both on their daises at 517.
            alice.send(0, protocol.positionrecord(cn, 896, 512, 517 + 14), False)
            alice.sendmessages(("msgtakeflag", 1, 0))
            self.assertTrue(serve(alice, lambda: messages(alice, "msgtakeflag")), server.logtext())
            self.assertEqual(messages(alice, "msgtakeflag")[0], [cn, 1, 1])
            alice.send(0, protocol.positionrecord(cn, 128, 512, 517 + 14), False)
            alice.sendmessages(("msgtakeflag", 0, 0))
            self.assertTrue(serve(alice, lambda: messages(alice, "msgflagscore")), server.logtext())
            # taker, relay flag and its version, goal and its version, spawn
            # index, team, team score, the taker's flags
            self.assertEqual(messages(alice, "msgflagscore")[0], [cn, 1, 2, 0, 1, -1, 1, 1, 1])
            self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
