"""A frag between two real players on havnhall: a dedicated server, alice
(the program in a window on a display of her own, turned and fired with X
input as a user's mouse does it) and bob (the program headless). A protocol
peer watches without ever spawning: it reads both players' positions, steers
alice into bob's room and onto him, and sees the server's damage and death.
Both programs print the frag from their side, and alice's screenshots show bob
at the crosshair while he stands there and not once he has gone.
GLIMMERHAVN_PROGRAM names the program."""

import collections
import contextlib
import math
import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "net"))
sys.path.insert(0, os.path.join(HERE, "..", "net", "kit"))

import peers  # noqa: E402
from peers import messages  # noqa: E402
import protocol  # noqa: E402
from gameserver_check import PROGRAM, Server  # noqa: E402
from session_check import HeadlessClient  # noqa: E402
from twoplayers_check import differing  # noqa: E402

# Loaded machine (and the sanitizer build): generous waits, never a measured
# duration.
WAIT = 60.0

# The arena's rooms (x0, y0, x1, y1) and the way into each from the middle
# of the hall: clear of the jump pad, the teleports and the ramp's sides.
ROOMS = {
    "hall": (384, 384, 640, 640),
    "west": (128, 416, 320, 608),
    "south": (416, 128, 608, 320),
    "east": (768, 416, 928, 608),
    "north": (416, 704, 608, 896),
}
HUB = (512, 490)
WAYIN = {
    "hall": [(512, 440)],
    "west": [(440, 512), (360, 512), (290, 512)],
    "south": [(512, 400), (512, 350), (512, 300)],
    "east": [(600, 505), (660, 512), (720, 512), (790, 512)],
    "north": [(512, 600), (512, 680), (512, 740)],
}
# The eye stands 14 above the feet; a body's middle some 8.
EYE, MIDDLE = 14, 8


def room(pos):
    for name, (x0, y0, x1, y1) in ROOMS.items():
        if x0 <= pos[0] <= x1 and y0 <= pos[1] <= y1:
            return name
    return None


def route(start, goal):
    """Waypoints from a room to another: out to the hall, into the other."""
    out = list(reversed(WAYIN[start]))
    return out + [HUB] + (WAYIN[goal] if goal != "hall" else [])


def bearing(eye, target):
    """Yaw and pitch that look from eye at target, in the game's angles."""
    dx, dy, dz = (t - e for t, e in zip(target, eye))
    yaw = math.degrees(-math.atan2(dx, dy)) % 360
    return yaw, math.degrees(math.atan2(dz, math.hypot(dx, dy)))


def why(*parts):
    """A failure's message, one part a line."""
    return "\n".join(str(p) for p in parts)


def turnby(want, have):
    return (want - have + 180) % 360 - 180


class PrivateDisplay:
    """An Xvfb of its own: the pointer and keyboard alice is driven with are
    not shared with other tests' windows."""

    def __enter__(self):
        r, w = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x720x24", "-nolisten",
                                         "tcp"], pass_fds=(w,), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            c = os.read(r, 1)
            if not c:
                break
            number += c
        os.close(r)
        self.name = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


class Player(HeadlessClient):
    """A game client running the commands the test hands it."""

    def __init__(self, name, port, display=None):
        # At 30 frames a second the window leaves the shared machine's cores
        # to the other tests.
        super().__init__("name %s; maxfps 30; connect 127.0.0.1 %d" % (name, port), display)


class Observer(peers.Client):
    """A protocol peer that joins and never spawns; keeps the newest position
    of each player and a count of the records seen."""

    def __init__(self, port):
        super().__init__(port)
        self.latest, self.records = {}, 0
        assert self.join("observer") is not None, "no server info"

    def pump(self, seconds=0.05):
        end = time.monotonic() + seconds
        while True:
            for p in self.service(5):
                if p.channel == 0:
                    for record in protocol.positions(p.data):
                        self.latest[record.cn] = record
                        self.records += 1
            if time.monotonic() >= end:
                return

    def until(self, test, timeout=WAIT):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if test():
                return True
            self.pump()
        return test()

    def number(self, name):
        for f in messages(self, "msginitclient"):
            if f[1] == name:
                return f[0]
        return None

    def fresh(self, cn, count=3):
        """Waits for count further records of cn; its newest record."""
        seen = []
        start = self.records

        def enough():
            record = self.latest.get(cn)
            if record is not None and (not seen or seen[-1] is not record):
                seen.append(record)
            return len(seen) > count or self.records - start > 60 * count
        self.until(enough, WAIT / 4)
        return self.latest.get(cn)


class Hand:
    """X input into alice's window: the mouse turns her view, its left button
    fires, W walks."""

    def __init__(self, display, pid):
        self.env = dict(os.environ, DISPLAY=display)
        self.held = False
        self.window = None
        end = time.monotonic() + WAIT
        while time.monotonic() < end and not self.window:
            found = self.xdotool("search", "--onlyvisible", "--pid", str(pid)).stdout.split()
            self.window = found[-1] if found else None
            if not self.window:
                time.sleep(0.2)
        assert self.window, "alice's window never showed"
        # The pointer comes into the window from outside: that grabs it.
        self.xdotool("mousemove", "--sync", "5", "5")
        self.xdotool("mousemove", "--sync", "600", "300")
        self.xdotool("windowfocus", self.window)

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True, text=True)

    def move(self, dx, dy):
        self.xdotool("mousemove_relative", "--", str(dx), str(dy))

    def walk(self, on):
        if on != self.held:
            self.xdotool("keydown" if on else "keyup", "w")
            self.held = on

    def backoff(self, observer, moved):
        """Holds S (a step back from whatever stopped the walk) until
        `moved()` says she has, or for WAIT / 10 seconds: a key pressed and
        released within one slow frame does nothing."""
        self.walk(False)
        self.xdotool("keydown", "s")
        observer.until(moved, WAIT / 10)
        self.xdotool("keyup", "s")

    def fire(self, on):
        self.xdotool("mousedown" if on else "mouseup", "1")


class Steering:
    """Closed-loop control of alice's view from the positions she sends. The
    degrees per pixel of the mouse start at the built-in sensitivity's and
    follow what the turns show, within a factor of four of it."""

    BASE = 3 / 33.0

    def __init__(self, observer, hand, cn):
        self.observer, self.hand, self.cn = observer, hand, cn
        self.gain = self.BASE
        # The last steps, for the message of a walk or turn that failed.
        self.steps = collections.deque(maxlen=30)

    def now(self):
        return self.observer.fresh(self.cn)

    def story(self):
        return "\n".join(self.steps)

    def note(self, text):
        self.steps.append("%.1f %s" % (time.monotonic(), text))

    def turn(self, yaw, pitch=None, tolerance=2.0, me=None):
        """Turns to yaw (and pitch); False when it never settles. `me`, when
        given, is a fresh record to start from. Each record waited for shows
        the view after the last move: waiting is what takes the time when
        the window draws few frames a second, so none is waited for twice."""
        me = me or self.now()
        for _ in range(40):
            # Records carry the degrees cut down to whole ones.
            dyaw = turnby(yaw, me.yaw + 0.5)
            dpitch = 0 if pitch is None else pitch - (me.pitch + 0.5)
            if abs(dyaw) <= tolerance and abs(dpitch) <= tolerance:
                return True
            dx, dy = int(round(dyaw / self.gain)), int(round(-dpitch / self.gain))
            dx, dy = max(-400, min(400, dx)), max(-200, min(200, dy))
            self.hand.move(dx, dy)
            after = self.now()
            moved = turnby(after.yaw, me.yaw)
            self.note("turn to %.1f from %d: %d px, turned %d, gain %.3f" % (yaw, me.yaw, dx, moved, self.gain))
            # A large turn tells the gain; halfway there, against a record
            # that may lag behind, and never far from the built-in one (a
            # record that lagged a whole move must not stall the turns).
            if abs(dx) * self.gain > 8 and abs(moved) > 4 and (moved > 0) == (dx > 0):
                seen = moved / dx
                if self.BASE / 4 <= seen <= self.BASE * 4:
                    self.gain = (self.gain + seen) / 2
            me = after
        # The next turn starts from what the sensitivity says.
        self.gain = self.BASE
        self.note("turn to %.1f did not settle" % yaw)
        return False

    def walkto(self, target, patience=WAIT):
        """Walks to within a few units of target (x, y); gives up only when
        the walk has come no closer for `patience` seconds (slow frames walk
        slowly, a wall stops it). Every quarter of that without coming closer
        she steps back and comes at it again: sliding along a wall's edge or
        a door's frame can hold her in place. She stops to turn once her
        heading is 10 degrees off: walking on with more takes her off a ramp
        as wide as the one to the north room."""
        end = time.monotonic() + patience
        closest, stuck = None, time.monotonic() + patience / 4
        while time.monotonic() < end:
            me = self.observer.latest[self.cn]
            dx, dy = target[0] - me.pos[0], target[1] - me.pos[1]
            left = math.hypot(dx, dy)
            if left < 12:
                return True
            if closest is None or left < closest - 1:
                closest = left
                end = time.monotonic() + patience
                stuck = time.monotonic() + patience / 4
            yaw = bearing(me.pos, (target[0], target[1], me.pos[2]))[0]
            if time.monotonic() > stuck:
                self.note("walk to %s stuck at %s yaw %d (bearing %.1f), stepping back" %
                          (target, tuple(round(c, 1) for c in me.pos), me.yaw, yaw))
                self.hand.backoff(self.observer, lambda: math.dist(self.observer.latest[self.cn].pos, me.pos) > 4)
                stuck = time.monotonic() + patience / 4
                continue
            if abs(turnby(yaw, me.yaw + 0.5)) > 10:
                self.hand.walk(False)
                # Standing to turn is no lack of progress.
                began = time.monotonic()
                self.turn(yaw, tolerance=3)
                end += time.monotonic() - began
                stuck += time.monotonic() - began
            self.hand.walk(True)
            self.observer.pump(0.05)
        self.note("walk to %s gave up at %s yaw %d" % (target, tuple(round(c, 1) for c in me.pos), me.yaw))
        return False

    def follow(self, waypoints):
        """Walks the waypoints in turn. A waypoint she cannot reach (off the
        ramp's edge she stands against its side) sends her back to the one
        before, from where she tries again, up to three times."""
        i, tries = 0, 0
        while i < len(waypoints):
            if self.walkto(waypoints[i], WAIT / 2):
                i += 1
                continue
            tries += 1
            if i == 0 or tries > 3:
                return False
            self.note("back to %s" % (waypoints[i - 1],))
            if not self.walkto(waypoints[i - 1], WAIT / 2):
                return False
        self.hand.walk(False)
        return True


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class Frag(unittest.TestCase):
    def test_alice_sees_and_frags_bob(self):
        with contextlib.ExitStack() as stack:
            server = stack.enter_context(Server('maprotation "ffa" "havnhall"\n'))
            display = stack.enter_context(PrivateDisplay())
            observer = Observer(server.port)
            alice = Player("alice", server.port, display.name)
            stack.callback(alice.close)
            bob = Player("bob", server.port)
            stack.callback(bob.close)
            self.assertTrue(observer.until(lambda: observer.number("alice") is not None and
                                           observer.number("bob") is not None), server.logtext())
            acn, bcn = observer.number("alice"), observer.number("bob")
            self.assertTrue(observer.until(lambda: acn in observer.latest and bcn in observer.latest),
                            "\n".join(alice.lines() + bob.lines()))
            hand = Hand(display.name, alice.process.pid)
            steer = Steering(observer, hand, acn)

            def deaths(attacker=None):
                return [f for f in messages(observer, "msgdied") if f[0] == bcn and attacker in (None, f[1])]

            def respawnbob():
                """Bob dies by his own hand and comes back elsewhere."""
                gone, last = len(deaths()), observer.latest[bcn].pos
                bob.run("suicide; sleep 1000 [respawn]; sleep 2500 [respawn]")
                self.assertTrue(observer.until(lambda: len(deaths()) > gone))
                self.assertTrue(observer.until(lambda: observer.fresh(bcn).pos != last))

            def meet():
                """Alice walks into bob's room and looks at his middle."""
                # Started together the two may share a start: bob tries again.
                while math.dist(observer.fresh(acn).pos, observer.fresh(bcn).pos) < 48:
                    respawnbob()
                here, there = room(observer.latest[acn].pos), room(observer.latest[bcn].pos)
                self.assertIsNotNone(here, observer.latest[acn])
                self.assertIsNotNone(there, observer.latest[bcn])
                if here != there:
                    self.assertTrue(steer.follow(route(here, there)), why(observer.latest[acn], steer.story(), alice.state()))
                # Again once the view has settled.
                for _ in range(3):
                    a, b = observer.fresh(acn), observer.fresh(bcn)
                    yaw, pitch = bearing((a.pos[0], a.pos[1], a.pos[2] + EYE), (b.pos[0], b.pos[1], b.pos[2] + MIDDLE))
                    self.assertTrue(steer.turn(yaw, pitch, tolerance=1.0), why(observer.latest[acn], yaw, pitch, steer.story(), alice.state()))
                return math.dist((a.pos[0], a.pos[1], a.pos[2] + EYE), (b.pos[0], b.pos[1], b.pos[2] + MIDDLE))

            def screenshot(name):
                # The shot is written whole when the line after it shows.
                alice.run("screenshot %s; echo shot %s" % (name, name))
                self.assertTrue(observer.until(lambda: "shot " + name in alice.lines()), alice.lines()[-20:])
                return os.path.join(alice.home, name)

            # Alice sees bob: her view with him at the crosshair, and the same
            # view once he has gone elsewhere and his body has faded.
            distance = meet()
            aimed = screenshot("aimed.png")
            respawnbob()
            while room(observer.latest[bcn].pos) == room(observer.latest[acn].pos):
                respawnbob()
            observer.pump(12)
            empty = screenshot("empty.png")
            size = subprocess.run(["identify", "-format", "%w %h", aimed], capture_output=True, text=True).stdout.split()
            w, h = int(size[0]), int(size[1])
            # Bob's body, 8.2 wide and 15.5 tall, as the built-in field of
            # view of 100 across shows it at that distance: a fifth of its
            # box at least is him; the floor to the left stays as it was.
            # The map is lit: in its darker rooms bob is dim against a dim
            # wall, so his pixels count from a smaller difference.
            scale = w / 2 / math.tan(math.radians(50)) / distance
            bw, bh = 8.2 * scale, 15.5 * scale
            body = (int(bw * 1.5), int(bh * 1.3), int(w / 2 - bw * 0.75), int(h / 2 - bh * 0.65))
            floor = (w // 8, h // 8, w // 16, h - h // 4)
            self.assertGreater(differing(aimed, empty, body, "4%"), bw * bh / 5, (distance, body))
            self.assertLess(differing(aimed, empty, floor), floor[0] * floor[1] // 100)

            # Alice holds the trigger on him until he falls: pistol hits by
            # the rules (35 each, the spawn armour taking its part) down to
            # none left, then the frag as her first.
            meet()
            hand.fire(True)
            try:
                self.assertTrue(observer.until(lambda: deaths(acn)), (messages(observer, "msgdamage"), alice.lines()[-20:]))
            finally:
                hand.fire(False)
            hits = [f for f in messages(observer, "msgdamage") if f[0] == bcn]
            self.assertEqual(hits[:2], [[bcn, acn, 35, 17, 73], [bcn, acn, 35, 9, 46]])
            self.assertTrue(all(f[1] == acn and f[2] == 35 for f in hits), hits)
            self.assertLessEqual(hits[-1][4], 0)
            self.assertEqual(deaths(acn)[0][:3], [bcn, acn, 1])
            self.assertTrue(observer.until(lambda: "you fragged bob" in alice.lines()), alice.lines()[-20:])
            self.assertTrue(observer.until(lambda: "you got fragged by alice" in bob.lines()), bob.lines()[-20:])
            self.assertNotIn("you fragged bob", bob.lines())
            self.assertFalse(observer.disconnected)
            self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
