"""Whole bot matches on the shipped maps with their waypoint files: a
dedicated server, alice (the program, headless) hosting four bots, and a
protocol peer that watches the bots' positions. In ffa on havnhall the bots
walk and frag (the server log names the frags by bots). In ctf on
twinbastion, with alice in the stands, a bot takes a flag and a bot scores
one; in capture a team of bots takes a base. Each match ends with the
server stopping cleanly. The tests wait for these events, never for a
fixed time. GLIMMERHAVN_PROGRAM names the program."""

import contextlib
import math
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "net"))
sys.path.insert(0, os.path.join(HERE, "..", "net", "kit"))

import peers  # noqa: E402
from frag_check import Observer, Player  # noqa: E402
from gameserver_check import PROGRAM  # noqa: E402

# Loaded machine and the sanitizer build: generous limits, never a measured
# duration. A match is watched for at most this long; a flag brought home
# takes longer (two against two, most runs end at a guard), so that wait
# is twice as long.
MATCH = 300.0
SCORE = 600.0
WAIT = 60.0
BOTBASE = 128


class Server(peers.DedicatedServer):
    def __init__(self, rotation):
        super().__init__(PROGRAM)
        with open(os.path.join(self.home, "server-init.cfg"), "w") as f:
            f.write('adminpass "boss"\n' + rotation)

    def __enter__(self):
        super().__enter__()
        assert self.waitforlog("dedicated server started", WAIT), self.logtext()
        return self


class Match:
    """A server in the rotation's mode with alice hosting four bots."""

    def __init__(self, stack, rotation, watching=False):
        self.server = stack.enter_context(Server(rotation))
        self.observer = Observer(self.server.port)
        self.alice = Player("alice", self.server.port)
        stack.callback(self.alice.close)
        ob = self.observer
        # The observer is serviced while alice is waited for.
        assert self.alice.waitforgame(server=ob), self.alice.lines()
        self.alice.run("aidebug 1; setmaster boss")
        assert self.alice.waitfor(lambda lines: any("alice claimed admin" in l for l in lines), server=ob), \
            self.alice.lines()
        assert ob.until(lambda: ob.number("alice") is not None), self.log()
        numbers = {"alice": ob.number("alice"), "observer": ob.serverinfo()[0]}
        # The observer never plays nor hosts bots; when watching, alice hosts
        # them from the stands (an admin may) and only the bots play.
        watchers = ["observer"] + (["alice"] if watching else [])
        self.alice.run("; ".join("spectator 1 " + name for name in watchers))
        for name in watchers:
            cn = numbers[name]
            assert ob.until(lambda: [cn, 1] in peers.messages(ob, "msgspectator"), WAIT), self.log()
        self.alice.run("addbot 90; addbot 90; addbot 90; addbot 90")
        assert self.alice.waitfor(lambda lines: sum("assigned to alice" in l for l in lines) == 4, server=ob), \
            self.alice.lines()

    def until(self, test, timeout=MATCH):
        return self.observer.until(test, timeout)

    def log(self):
        return self.server.logtext()

    def finish(self, test):
        """Alice quits and the observer leaves, which empties the server of
        its bots; the server then stops cleanly (under the sanitizer: with
        no error and nothing leaked)."""
        test.assertEqual(self.alice.quit(), 0, self.alice.lines())
        self.observer.disconnect()
        test.assertTrue(self.server.waitforlog("disconnected client", WAIT), self.log())
        test.assertEqual(self.server.stop(), 0, self.log())

    def bots(self):
        return {cn: r.pos for cn, r in self.observer.latest.items() if cn >= BOTBASE}


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class BotMatch(unittest.TestCase):
    def test_ffa_bots_walk_and_frag(self):
        with contextlib.ExitStack() as stack:
            m = Match(stack, 'maprotation "ffa" "havnhall"\n')
            self.assertTrue(m.until(lambda: len(m.bots()) == 4, WAIT), m.bots())
            first = dict(m.bots())

            def walked():
                now = m.bots()
                return sum(1 for cn, p in first.items() if cn in now and math.dist(p, now[cn]) > 64) >= 3
            self.assertTrue(m.until(walked), (first, m.bots()))
            self.assertTrue(m.until(lambda: re.search(r"\(bot\) fragged ", m.log())), m.log())
            m.finish(self)

    def test_ctf_bots_take_and_score_a_flag(self):
        with contextlib.ExitStack() as stack:
            m = Match(stack, 'maprotation "ctf" "twinbastion"\n', watching=True)
            self.assertTrue(m.until(lambda: re.search(r"\(bot\) \((good|evil)\) took flag", m.log())), m.log())
            self.assertTrue(m.until(lambda: re.search(r"\(bot\) \((good|evil)\) scored a flag", m.log()), SCORE),
                            m.log())
            m.finish(self)

    def test_capture_bots_take_a_base(self):
        with contextlib.ExitStack() as stack:
            m = Match(stack, 'maprotation "capture" "twinbastion"\n', watching=True)
            self.assertTrue(m.until(lambda: re.search(r"team (good|evil) took base", m.log())), m.log())
            m.finish(self)


if __name__ == "__main__":
    unittest.main()
