"""LAN discovery between two network namespaces that this test makes and
joins with a veth pair: the dedicated server in one, the game (under its own
Xvfb, with the server list open and `searchlan` on) in the other. The
browser's broadcast reaches the server's LAN port, the reply comes from its
info port, and the game lists the server under its game port, as the
"servers.cfg" written at exit shows. Nothing leaves the two namespaces.
Prints "skipped: ..." and passes when namespaces cannot be made here.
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

PROGRAM = os.environ.get("GLIMMERHAVN_PROGRAM", "")
WAIT = 30.0
SUBNET = "10.231.%d" % (os.getpid() % 200 + 20)
SERVERIP, CLIENTIP = SUBNET + ".1", SUBNET + ".2"


def ip(*args):
    return subprocess.run(["ip"] + list(args), capture_output=True, text=True)


def waitforfile(path, text):
    end = time.monotonic() + WAIT
    while time.monotonic() < end:
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                if text in f.read():
                    return True
        time.sleep(0.1)
    return False


class Namespaces:
    """Two namespaces joined by veth: the server's and the client's. The
    client's default route leads into the veth, so that its limited
    broadcast goes there."""

    def __init__(self):
        tag = "%d" % os.getpid()
        self.server, self.client = "ghlans" + tag, "ghlanc" + tag
        self.made = []
        self.error = ""

    def make(self):
        steps = [
            ("netns", "add", self.server), ("netns", "add", self.client),
            ("link", "add", "ghs" + self.server[6:], "type", "veth", "peer", "name", "ghc" + self.server[6:]),
            ("link", "set", "ghs" + self.server[6:], "netns", self.server),
            ("link", "set", "ghc" + self.server[6:], "netns", self.client),
            ("-n", self.server, "addr", "add", SERVERIP + "/24", "dev", "ghs" + self.server[6:]),
            ("-n", self.client, "addr", "add", CLIENTIP + "/24", "dev", "ghc" + self.server[6:]),
            ("-n", self.server, "link", "set", "lo", "up"), ("-n", self.client, "link", "set", "lo", "up"),
            ("-n", self.server, "link", "set", "ghs" + self.server[6:], "up"),
            ("-n", self.client, "link", "set", "ghc" + self.server[6:], "up"),
            ("-n", self.client, "route", "add", "default", "dev", "ghc" + self.server[6:]),
        ]
        for step in steps:
            r = ip(*step)
            if r.returncode:
                self.error = "ip %s: %s" % (" ".join(step), r.stderr.strip())
                return False
            if step[:2] == ("netns", "add"):
                self.made.append(step[2])
        return True

    def remove(self):
        for ns in self.made:
            ip("netns", "del", ns)


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class LanDiscovery(unittest.TestCase):
    def test_browser_finds_the_server_by_broadcast(self):
        if not shutil.which("ip") or not shutil.which("xvfb-run"):
            # The test command installs both.
            self.assertFalse(peers.underci(), "ip or xvfb-run missing (CI is set)")
            print("skipped: ip or xvfb-run missing")
            return
        ns = Namespaces()
        try:
            if not ns.make():
                print("skipped: cannot make network namespaces here (%s)" % ns.error)
                return
            folder = tempfile.mkdtemp(prefix="glimmerhavn-lan-")
            try:
                self.discover(ns, folder)
            finally:
                shutil.rmtree(folder, ignore_errors=True)
        finally:
            ns.remove()

    def discover(self, ns, folder):
        program = os.path.abspath(PROGRAM)
        port = peers.freeport(2)
        shome, chome = os.path.join(folder, "server"), os.path.join(folder, "client")
        os.mkdir(shome)
        os.mkdir(chome)
        with open(os.path.join(shome, "server-init.cfg"), "w") as f:
            f.write('serverdesc "across the veth"\n')
        slog = os.path.join(shome, "log.txt")
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        env.pop("DISPLAY", None)
        server = subprocess.Popen(["ip", "netns", "exec", ns.server, program, "-d", "-q" + shome, "-g" + slog,
                                   "-j%d" % port, "-m"], cwd=shome, env=dict(env, HOME=shome),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.assertTrue(waitforfile(slog, "dedicated server started"), "the server did not start")
            client = subprocess.run(["ip", "netns", "exec", ns.client, "xvfb-run", "-a", "-s", "-screen 0 800x600x24",
                                     program, "-q" + chome, "-glog.txt", "-t0", "-w640", "-h480",
                                     "-xsearchlan 1; servpingrate 1000; showgui servers; sleep 8000 [quit]"],
                                    cwd=chome, env=dict(env, HOME=chome), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
            self.assertEqual(client.returncode, 0)
        finally:
            server.send_signal(2)
            try:
                server.wait(10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        with open(os.path.join(chome, "servers.cfg")) as f:
            saved = f.read()
        self.assertIn("addserver %s %d\n" % (SERVERIP, port), saved)


if __name__ == "__main__":
    unittest.main()
