"""The flags of capture-the-flag in a real player's view on the team map
twinbastion: a dedicated server in ctf, alice (the program in a window on a
display of her own, turned with X input) and a protocol peer that watches.
Alice looks from her start at her base's flag dais; in ffa, where the
starts lie in the courtyard, she walks to that same start and takes the same
view, which shows the dais without the flag.
In a second match alice walks over the enemy flag and back to her own with
bob, headless, on the other team: her HUD shows the carried flag, the server
announces her take and her capture, her console prints both and her
scoreboard shows her team's point.
GLIMMERHAVN_PROGRAM names the program."""

import contextlib
import math
import os
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "net"))
sys.path.insert(0, os.path.join(HERE, "..", "net", "kit"))

from peers import messages  # noqa: E402
from frag_check import EYE, Hand, Observer, Player, PrivateDisplay, Steering, bearing, why  # noqa: E402
from gameserver_check import PROGRAM, Server  # noqa: E402
from twoplayers_check import differing  # noqa: E402

# The flags stand on their daises 517 up, at x 128 (west base) and 896
# (east), y 512; as drawn they are 15 tall, the cloth in the upper third.
FLAGS = [(128, 512, 517), (896, 512, 517)]
FLAGMIDDLE = 8
KEEP = os.environ.get("CTFFLAGS_KEEP", "")


def darkblue(image, region):
    """Pixels of the region (w, h, x, y) in the dark blue of the own team's
    flag cloth: neither the bricks, the tiles nor the metal of the bases.
    The map is lit: under the west base's warm lamp the cloth comes out as
    dark as about (10, 15, 36) and darker in its folds, so the rule asks for
    blue well above red and green in proportion rather than by a fixed
    margin, which only a bright cloth would clear."""
    out = subprocess.run(["convert", image, "-crop", "%dx%d+%d+%d" % region, "+repage", "-fx",
                          "(b>0.06 && b>2*r && b>1.8*g) ? 1 : 0", "-format", "%[fx:mean*w*h]", "info:"],
                         capture_output=True, text=True)
    return int(round(float(out.stdout)))


def redcloth(image, region):
    """Pixels of the region in the red of the enemy flag's HUD icon."""
    out = subprocess.run(["convert", image, "-crop", "%dx%d+%d+%d" % region, "+repage", "-fx",
                          "(r-b>0.3 && r-g>0.3 && r>0.6) ? 1 : 0", "-format", "%[fx:mean*w*h]", "info:"],
                         capture_output=True, text=True)
    return int(round(float(out.stdout)))


def across(start, goal):
    """Waypoints from a base's start to the other base's flag: out through
    the main door, round the courtyard's middle block on the side of
    neither pillar, in through the other door."""
    out = list(reversed(wayinto(start)))
    middle = (512, 440) if start[0] < 512 else (512, 584)
    return out + [middle] + wayinto(goal) + [goal[:2]]


def nearestflag(pos):
    return min(FLAGS, key=lambda f: math.dist(f[:2], pos[:2]))


def wayinto(target):
    """Waypoints from the courtyard into the base of a start: in front of
    the main door, in it, and beside the start's half of the room clear of
    the item in the doorway. The east base is the west one turned about
    the map's centre."""
    east = target[0] > 512
    t = (1024 - target[0], 1024 - target[1]) if east else target[:2]
    west = [(400, 512), (330, 512), (300, 470 if t[1] < 512 else 554)]
    return [(1024 - x, 1024 - y) for x, y in west] if east else west


class View:
    """One server in a mode with alice in it and the observer."""

    def __init__(self, stack, mode):
        server = stack.enter_context(Server('maprotation "%s" "twinbastion"\n' % mode))
        display = stack.enter_context(PrivateDisplay())
        self.server = server
        self.observer = Observer(server.port)
        self.alice = Player("alice", server.port, display.name)
        stack.callback(self.alice.close)
        ob = self.observer
        assert ob.until(lambda: ob.number("alice") is not None), server.logtext()
        self.cn = ob.number("alice")
        assert ob.until(lambda: self.cn in ob.latest), "\n".join(self.alice.lines())
        self.hand = Hand(display.name, self.alice.process.pid)
        self.steer = Steering(ob, self.hand, self.cn)

    def position(self):
        return self.observer.fresh(self.cn).pos

    def walkalong(self, waypoints):
        assert self.steer.follow(waypoints), why(self.position(), self.steer.story())

    def walkexactly(self, target, within=1):
        """Walks to target (x, y), at the end in short steps, to within
        `within` units. A step lasts at least a frame of the player's
        program, however short the key is held, so on slow frames it cannot
        come closer than about a frame's walk."""
        assert self.steer.follow(wayinto(target) + [target[:2]]), why(self.position(), self.steer.story())
        for _ in range(60):
            me = self.observer.fresh(self.cn)
            p = me.pos
            left = math.dist(p[:2], target[:2])
            if left < within:
                return True
            yaw = bearing(p, (target[0], target[1], p[2]))[0]
            self.steer.turn(yaw, tolerance=2, me=me)
            self.hand.walk(True)
            time.sleep(max(0.02, min(0.2, left / 300)))
            self.hand.walk(False)
            self.observer.pump(0.4)
        return False

    def look(self, flag):
        for _ in range(3):
            me = self.observer.fresh(self.cn)
            p = me.pos
            yaw, pitch = bearing((p[0], p[1], p[2] + EYE), (flag[0], flag[1], flag[2] + FLAGMIDDLE))
            assert self.steer.turn(yaw, pitch, tolerance=0.5, me=me), why(p, yaw, pitch, self.steer.story())

    def screenshot(self, name, settle=0):
        """The view as alice's next frames show it, `settle` milliseconds of
        her own clock on. The file is whole once her log says so: a file that
        merely exists may still be written."""
        path = os.path.join(self.alice.home, name)
        said = "shot " + name
        # Two frames on, the frame read back is one drawn after everything
        # the test did before (a key held, a turn), however slow the frames.
        shot = "sleep 1 [sleep 1 [screenshot %s; echo %s]]" % (name, said)
        self.alice.run("sleep %d [%s]" % (settle, shot) if settle else shot)
        assert self.observer.until(lambda: said in self.alice.lines()), "\n".join(self.alice.lines())
        return path


@unittest.skipUnless(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class FlagsInView(unittest.TestCase):
    def test_flag_shows_in_ctf_and_not_in_ffa(self):
        with contextlib.ExitStack() as stack:
            ctf = View(stack, "ctf")
            start = ctf.position()
            flag = nearestflag(start)
            self.assertLess(math.dist(flag[:2], start[:2]), 160, start)
            ctf.look(flag)
            withflag = ctf.screenshot("ctf.png")
            if KEEP:
                shutil.copy(withflag, os.path.join(KEEP, "ctf.png"))

            ffa = View(stack, "ffa")
            # The flag is looked at from wherever the walk ends, and its box
            # holds no flag without one: a few units off change neither.
            self.assertTrue(ffa.walkexactly(start, within=8), (ffa.position(), start))
            ffa.look(flag)
            without = ffa.screenshot("ffa.png")
            if KEEP:
                shutil.copy(without, os.path.join(KEEP, "ffa.png"))

            # 1280 x 720 at the built-in field of view of 100 across: the
            # flag's cloth and pole fill a box around the middle, and the
            # cloth of the own flag is blue. The view is the same to within
            # a degree (positions carry whole degrees), so the wall behind
            # may shift by a few pixels.
            w, h = 1280, 720
            p = ctf.position()
            distance = math.dist((p[0], p[1], p[2] + EYE), (flag[0], flag[1], flag[2] + FLAGMIDDLE))
            scale = w / 2 / math.tan(math.radians(50)) / distance
            fw, fh = int(8 * scale), int(16 * scale)
            box = (fw, fh, w // 2 - fw // 2, h // 2 - fh // 2)
            self.assertGreater(differing(withflag, without, box), fw * fh // 10, (distance, box))
            self.assertGreater(darkblue(withflag, box), fw * fh // 20, (distance, box))
            self.assertLess(darkblue(without, box), fw * fh // 200, (distance, box))


    def test_alice_captures_the_enemy_flag(self):
        with contextlib.ExitStack() as stack:
            match = View(stack, "ctf")
            bob = Player("bob", match.server.port)
            stack.callback(bob.close)
            ob = match.observer
            self.assertTrue(ob.until(lambda: ob.number("bob") is not None), match.server.logtext())
            start = match.position()
            own = nearestflag(start)
            enemy = [f for f in FLAGS if f != own][0]
            # The carried flag's icon: 120 of the HUD's 1800 units high at
            # (1490, 1650) without quad damage.
            k = 720 / 1800
            icon = (int(120 * k), int(120 * k), int(1490 * k), int(1650 * k))
            before = match.screenshot("before.png")
            self.assertLess(redcloth(before, icon), 20)

            def announced(name, cn):
                return [f for f in messages(ob, name) if f[0] == cn]

            match.walkalong(across(start, enemy))
            self.assertTrue(ob.until(lambda: announced("msgtakeflag", match.cn)), (match.position(), enemy))
            carrying = match.screenshot("carrying.png")
            if KEEP:
                shutil.copy(carrying, os.path.join(KEEP, "carrying.png"))
            self.assertGreater(redcloth(carrying, icon), icon[0] * icon[1] // 10)

            match.walkalong(across(enemy, own))
            self.assertTrue(ob.until(lambda: announced("msgflagscore", match.cn)), (match.position(), own))
            score = announced("msgflagscore", match.cn)[0]
            # team index, its score, alice's flags
            self.assertEqual((score[7], score[8]), (1, 1), score)
            lines = match.alice.lines()
            self.assertIn("you stole the enemy flag", lines)
            self.assertIn("you scored for your team", lines)
            # The scoreboard heads her team's group with its score.
            team = "good" if score[6] == 1 else "evil"
            # TAB, held, shows the scoreboard.
            match.hand.xdotool("keydown", "Tab")
            # The scoreboard grows to its size over 300 ms of the clock.
            board = match.screenshot("scores.png", settle=400)
            match.hand.xdotool("keyup", "Tab")
            if KEEP:
                shutil.copy(board, os.path.join(KEEP, "scores.png"))
            # Its light text, black on white, from the middle of the screen.
            plain = os.path.join(match.alice.home, "scores_plain.png")
            subprocess.run(["convert", board, "-crop", "850x250+215+250", "+repage", "-colorspace", "gray",
                            "-threshold", "70%", "-negate", "-scale", "200%", plain], check=True)
            # One thread: tesseract's OpenMP threads spin for each other, which
            # on a machine busy with other work took it many minutes.
            text = subprocess.run(["tesseract", plain, "stdout", "--psm", "6"], capture_output=True, text=True,
                                  env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout
            self.assertIn("%s: 1" % team, text)


if __name__ == "__main__":
    unittest.main()
