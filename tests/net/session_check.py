"""The game client as users start it (headless, -e), joining the real
dedicated server and servers of the protocol kit: the greeting and the
intro, chat both ways, two clients seeing each other, a third hearing what
an ignoring one does not, the protocol mismatch, names from the server, and
illegal messages.
GLIMMERHAVN_PROGRAM names the program."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
import protocol  # noqa: E402

PROGRAM = os.environ.get("GLIMMERHAVN_PROGRAM", "")

# Loaded machine: generous waits, never a measured duration.
WAIT = 30.0


def tigerhash(text):
    """The password answer as the client must write it: rhash's Tiger digest
    with each byte's two hex digits swapped (the low nibble first)."""
    out = subprocess.run(["rhash", "--tiger", "-"], input=text.encode(), capture_output=True, check=True).stdout
    digest = out.split()[0].decode()
    return "".join(digest[i + 1] + digest[i] for i in range(0, len(digest), 2))


class HeadlessClient:
    """The program started with -e in its own folder and home, running a
    script; `lines()` reads its log. With a display it runs windowed there
    instead; cwd, when given, is the folder it reads its data from. Commands the test hands to `run` are read from the home every
    quarter second and each batch runs once: tests act when the log or the
    protocol shows the moment has come, not after a fixed time."""

    def __init__(self, script, display=None, cwd=None):
        self.folder = tempfile.mkdtemp(prefix="glimmerhavn-session-")
        self.home = os.path.join(self.folder, "home")
        os.mkdir(self.home)
        self.log = os.path.join(self.home, "log.txt")
        self.step = 0
        script = "step = 0; poll = [exec commands.cfg 0; sleep 250 poll]; poll; " + script
        env = dict(os.environ, HOME=self.home, SDL_AUDIODRIVER="dummy")
        # The offscreen driver's EGL libraries are unloaded at exit; what they
        # keep shows as leaks no suppression reaches. This checks behaviour.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        env.pop("DISPLAY", None)
        if display:
            env["DISPLAY"] = display
        args = [os.path.abspath(PROGRAM)] + ([] if display else ["-e"]) + ["-q" + self.home, "-glog.txt", "-x" + script]
        # Its error output (a sanitizer's report, a crash's frames) is kept
        # for `state`.
        self.errors = os.path.join(self.folder, "stderr.txt")
        with open(self.errors, "wb") as errors:
            self.process = subprocess.Popen(args, cwd=cwd or self.folder, env=env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=errors)

    def run(self, commands):
        """Hands the client a batch of commands; it runs them once."""
        self.step += 1
        path = os.path.join(self.home, "commands.cfg")
        with open(path + ".new", "w") as f:
            f.write("if (!= $step %d) [step = %d; %s]\n" % (self.step, self.step, commands))
        os.replace(path + ".new", path)

    def quit(self):
        """Asks the client to quit; its exit status."""
        self.run("quit")
        return self.finish()

    def lines(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def state(self):
        """For a failure's message: whether it still runs, with the end of its
        log and error output and, while it runs, its threads' frames."""
        code = self.process.poll()
        text = ["running" if code is None else "ended with %d" % code]
        text += self.lines()[-15:]
        with open(self.errors, encoding="utf-8", errors="replace") as f:
            text += f.read().splitlines()[-40:]
        if code is None and shutil.which("gdb"):
            frames = subprocess.run(["gdb", "-p", str(self.process.pid), "-batch", "-ex", "thread 1", "-ex", "bt 20",
                                     "-ex", "thread apply all bt 4"],
                                    capture_output=True, text=True, timeout=120).stdout
            text += [line for line in frames.splitlines() if line.startswith(("#", "Thread"))][:150]
        return "\n".join(text)

    def waitfor(self, text, timeout=WAIT, server=None):
        """Waits for a log line (or for a test of all lines to hold),
        servicing the kit's server meanwhile."""
        found = text if callable(text) else (lambda lines: text in lines)
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if found(self.lines()):
                return True
            if self.process.poll() is not None:
                break
            if server:
                server.service(50)
            else:
                time.sleep(0.05)
        return found(self.lines())

    def waitforgame(self, timeout=WAIT, server=None):
        """Waits for the welcome's map change: from then on the client is in
        the game and what it says reaches the server."""
        return self.waitfor(lambda lines: any(l.startswith("game mode is ") for l in lines), timeout, server)

    def finish(self):
        try:
            return self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def serve(server, test, timeout=WAIT):
    """Services the kit's server until test() holds."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if test():
            return True
        server.service(10)
    return test()


def messages(server):
    """Every (name, fields) the kit's server got on channel 1."""
    out = []
    for _, p in server.received:
        if p.channel == 1:
            out += p.messages()
    return out


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class Dedicated(unittest.TestCase):
    def test_joins_and_says_hello(self):
        with peers.DedicatedServer(PROGRAM) as server:
            self.assertTrue(server.waitforlog("dedicated server started"), server.logtext())
            client = HeadlessClient("name bob; connect 127.0.0.1 %d" % server.port)
            try:
                self.assertTrue(client.waitforgame(), client.lines())
                client.run("say hello")
                self.assertTrue(server.waitforlog("bob: hello", WAIT), server.logtext())
                self.assertEqual(client.quit(), 0)
                lines = client.lines()
                self.assertIn("client connected (127.0.0.1)", server.logtext().splitlines())
                self.assertIn("connected to server", lines)
                # The welcome's map change starts the game in the server's mode.
                self.assertTrue(any(l.startswith("game mode is ") for l in lines), lines)
                self.assertIn("bob: hello", lines)
                self.assertIn("disconnected", lines)
            finally:
                client.close()

    def test_two_clients_see_each_other(self):
        with peers.DedicatedServer(PROGRAM) as server:
            self.assertTrue(server.waitforlog("dedicated server started"), server.logtext())
            # Each speaks once both are in, and stays until it heard the other.
            script = "name %s; connect 127.0.0.1 %d"
            alice = HeadlessClient(script % ("alice", server.port))
            try:
                self.assertTrue(alice.waitforgame(), alice.lines())
                bob = HeadlessClient(script % ("bob", server.port))
                try:
                    self.assertTrue(bob.waitforgame(), bob.lines())
                    self.assertTrue(bob.waitfor("join: alice"), bob.lines())
                    self.assertTrue(alice.waitfor("join: bob"), alice.lines())
                    alice.run("say hi from alice")
                    bob.run("say hi from bob")
                    self.assertTrue(alice.waitfor("bob: hi from bob"), alice.lines())
                    self.assertTrue(bob.waitfor("alice: hi from alice"), bob.lines())
                    self.assertEqual(bob.quit(), 0)
                    self.assertEqual(alice.quit(), 0)
                    log = server.logtext().splitlines()
                    self.assertIn("alice: hi from alice", log)
                    self.assertIn("bob: hi from bob", log)
                finally:
                    bob.close()
            finally:
                alice.close()

    def test_ignored_player_is_not_heard(self):
        with peers.DedicatedServer(PROGRAM) as server:
            self.assertTrue(server.waitforlog("dedicated server started"), server.logtext())
            port = server.port
            # alice ignores bob as soon as he is there and reports when he
            # has gone; carol speaks once he has gone.
            alice = HeadlessClient(
                "name alice; connect 127.0.0.1 %d; "
                "findbob = [if (>= (getclientnum bob) 0) [bobcn = (getclientnum bob); ignore bob; "
                "echo (concat ignored (isignored bob)); sleep 100 gone] [sleep 100 findbob]]; "
                "gone = [if (< (getclientnum bob) 0) [echo (concat after (isignored $bobcn))] "
                "[sleep 100 gone]]; sleep 100 findbob" % port)
            carol = bob = None
            try:
                self.assertTrue(alice.waitforgame(), alice.lines())
                carol = HeadlessClient(
                    "name carol; connect 127.0.0.1 %d; "
                    "wait = [if (>= (getclientnum bob) 0) [sleep 100 gone] [sleep 100 wait]]; "
                    "gone = [if (< (getclientnum bob) 0) [say carol here] [sleep 100 gone]]; "
                    "sleep 100 wait" % port)
                self.assertTrue(carol.waitfor("join: alice"), carol.lines())
                bob = HeadlessClient("name bob; connect 127.0.0.1 %d" % port)
                self.assertTrue(bob.waitforgame(), bob.lines())
                # bob speaks once alice ignores him and carol hears him.
                self.assertTrue(alice.waitfor("ignoring bob"), alice.lines())
                self.assertTrue(carol.waitfor("join: bob"), carol.lines())
                bob.run("say secret from bob")
                self.assertTrue(server.waitforlog("bob: secret from bob", WAIT), server.logtext())
                self.assertTrue(carol.waitfor("bob: secret from bob"), carol.lines())
                self.assertEqual(bob.quit(), 0)
                self.assertTrue(alice.waitfor("carol: carol here"), alice.lines())
                self.assertTrue(alice.waitfor("after 0"), alice.lines())
                self.assertEqual(alice.quit(), 0)
                self.assertEqual(carol.quit(), 0)
                lines = alice.lines()
                self.assertIn("ignored 1", lines)
                # The leaving took bob's number off the list.
                self.assertIn("after 0", lines)
                self.assertNotIn("bob: secret from bob", lines)
                self.assertIn("join: bob", lines)
            finally:
                for c in (bob, carol, alice):
                    if c:
                        c.close()


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class ScriptedServer(unittest.TestCase):
    def start(self, script):
        self.port = peers.freeport(1)
        self.server = peers.Server(self.port)
        self.client = HeadlessClient(script % self.port)
        self.addCleanup(self.client.close)
        self.assertTrue(serve(self.server, lambda: self.server.peers), "the client never connected")
        return self.server.peers[0]

    def test_protocol_mismatch(self):
        peer = self.start("connect 127.0.0.1 %d")
        self.server.send(peer, 1, protocol.encode("msgserverinfo", 0, 259, 77, 0, "old", ""))
        self.assertTrue(serve(self.server, lambda: self.server.disconnects), "the client stayed")
        self.assertTrue(self.client.waitfor("disconnected"), self.client.lines())
        self.assertEqual(self.client.quit(), 0)
        lines = self.client.lines()
        self.assertIn("you are using a different game protocol (you: 260, server: 259)", lines)
        self.assertIn("disconnected", lines)
        self.assertNotIn("msgconnect", [name for name, _ in messages(self.server)])

    def test_intro_names_and_illegal_messages(self):
        peer = self.start("name bob; connect 127.0.0.1 %d secret")
        self.server.send(peer, 1, protocol.encode("msgserverinfo", 3, 260, 4321, 1, "a \x01test\f2 server", "home"))
        self.assertTrue(serve(self.server, lambda: any(n == "msgconnect" for n, _ in messages(self.server))))
        intro = [f for n, f in messages(self.server) if n == "msgconnect"][0]
        self.assertEqual(intro[0], "bob")
        # The password answer is the hash of "cn session password"; no key
        # is held for the domain.
        self.assertEqual(intro[2], tigerhash("3 4321 secret"))
        self.assertEqual(intro[3:], ["", ""])

        name = "\f3gr\teta\f1 the quick brown"
        self.server.send(peer, 1, protocol.encode("msgwelcome") +
                         protocol.encode("msginitclient", 1, name, "good", 0) +
                         protocol.encode("msginitclient", 2, name, "evil", 0))
        self.assertTrue(self.client.waitfor("join: gretathequickbr (2)", server=self.server), self.client.lines())
        lines = self.client.lines()
        self.assertIn("this server is password protected", lines)
        # Names keep printable characters only: no blanks.
        self.assertIn("join: gretathequickbr", lines)

        # An illegal type inside a block ends only that block.
        block = protocol.encode("msgtext", "one") + protocol.encode(4) + protocol.encode("msgtext", "two")
        self.server.send(peer, 1, protocol.encode("msgfromclient", 1, protocol.Uint(len(block)), protocol.Raw(block)) +
                         protocol.encode("msgservertext", "still here"))
        self.assertTrue(self.client.waitfor("still here", server=self.server), self.client.lines())
        lines = self.client.lines()
        self.assertIn("gretathequickbr (1): one", lines)
        self.assertIn("illegal network message (type)", lines)
        self.assertNotIn("gretathequickbr (1): two", lines)
        self.assertNotIn("disconnected", lines)

        # At the top level the same type ends the connection.
        self.server.send(peer, 1, protocol.encode(4) + protocol.encode("msgservertext", "never"))
        self.assertTrue(serve(self.server, lambda: self.server.disconnects), "the client stayed")
        self.assertTrue(self.client.waitfor("disconnected"), self.client.lines())
        self.assertEqual(self.client.quit(), 0)
        lines = self.client.lines()
        self.assertEqual(lines.count("illegal network message (type)"), 2)
        self.assertIn("disconnected", lines)
        self.assertNotIn("never", lines)

    def test_respawn_requests_once_per_second(self):
        # Made dead by the server (a spectator let back in), the player asks
        # to spawn: twice at once gives one request, a second later (on the
        # client's own clock) another.
        peer = self.start("connect 127.0.0.1 %d")
        self.server.send(peer, 1, protocol.encode("msgserverinfo", 4, 260, 99, 0, "", ""))
        self.assertTrue(serve(self.server, lambda: any(n == "msgconnect" for n, _ in messages(self.server))))
        self.server.send(peer, 1, protocol.encode("msgwelcome") + protocol.encode("msgspectator", 4, 1) +
                         protocol.encode("msgspectator", 4, 0) + protocol.encode("msgservertext", "let back in"))
        self.assertTrue(self.client.waitfor("let back in", server=self.server), self.client.lines())
        tries = lambda: [n for n, _ in messages(self.server)].count("msgtryspawn")
        self.client.run("respawn; respawn; echo asked twice; sleep 1100 [respawn; echo asked again]")
        self.assertTrue(self.client.waitfor("asked twice", server=self.server), self.client.lines())
        self.assertTrue(serve(self.server, lambda: tries() >= 1))
        self.assertTrue(self.client.waitfor("asked again", server=self.server), self.client.lines())
        self.assertTrue(serve(self.server, lambda: tries() >= 2))
        self.client.run("quit")
        self.assertTrue(serve(self.server, lambda: self.server.disconnects), "the client stayed")
        self.assertEqual(self.client.finish(), 0)
        self.assertEqual(tries(), 2)

    def test_spawn_death_and_intermission(self):
        # The server's spawn state is confirmed with the life and gun; a
        # frag and the end of the match print their lines.
        peer = self.start("name bob; connect 127.0.0.1 %d")
        self.server.send(peer, 1, protocol.encode("msgserverinfo", 4, 260, 99, 0, "", ""))
        self.assertTrue(serve(self.server, lambda: any(n == "msgconnect" for n, _ in messages(self.server))))
        self.server.send(peer, 1, protocol.encode("msgwelcome") + protocol.encode("msginitclient", 1, "eve", "", 0) +
                         protocol.encode("msgspawnstate", 4, 7, 100, 100, 25, 0, 9, 0, 0, 0, 0, 0, 40))
        spawns = lambda: [f for n, f in messages(self.server) if n == "msgspawn"]
        self.assertTrue(serve(self.server, lambda: spawns()), messages(self.server))
        self.assertEqual(spawns()[0], [7, 6])
        self.server.send(peer, 1, protocol.encode("msgdamage", 4, 1, 200, 0, -100) +
                         protocol.encode("msgdied", 4, 1, 1, 0) + protocol.encode("msgtimeleft", 0))
        self.assertTrue(self.client.waitfor("game has ended!", server=self.server), self.client.lines())
        lines = self.client.lines()
        self.assertIn("you got fragged by eve", lines)
        self.assertIn("intermission:", lines)
        self.assertIn("player frags: 0, deaths: 1", lines)
        self.assertIn("player total damage dealt: 0, damage wasted: 0, accuracy(%): 0", lines)
        self.assertEqual(self.client.quit(), 0)


if __name__ == "__main__":
    unittest.main()
