"""The headless client (-e) as a user starts it, connecting to an ENet server
of the protocol kit that then drops it. GLIMMERHAVN_PROGRAM names the
program."""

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


@unittest.skipUnless(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class HeadlessClient(unittest.TestCase):
    def test_connects_and_reports_the_drop(self):
        port = peers.freeport(1)
        server = peers.Server(port)
        folder = tempfile.mkdtemp(prefix="glimmerhavn-client-")
        try:
            home = os.path.join(folder, "home")
            os.mkdir(home)
            log = os.path.join(home, "log.txt")
            script = ("connect 127.0.0.1 %d; sleep 1000 [echo (concat ip (connectedip) (connectedport))]; "
                      "sleep 4000 [quit]" % port)
            env = dict(os.environ, HOME=home, SDL_AUDIODRIVER="dummy")
            # In the sanitizer build: the offscreen driver's EGL libraries are
            # unloaded at exit, so what they keep shows as leaks in unknown
            # modules that no suppression reaches; this checks behaviour only.
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
            env.pop("DISPLAY", None)
            process = subprocess.Popen([os.path.abspath(PROGRAM), "-e", "-q" + home, "-glog.txt", "-x" + script],
                                       cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            end = time.monotonic() + 10
            while not server.peers and time.monotonic() < end:
                server.service(10)
            self.assertEqual(len(server.peers), 1)
            self.assertEqual(server.peers[0].channelCount, 3)
            end = time.monotonic() + 2
            while time.monotonic() < end:
                server.service(10)
            server.peers[0].disconnect(7)
            end = time.monotonic() + 2
            while time.monotonic() < end:
                server.service(10)
            self.assertEqual(process.wait(20), 0)
            with open(log, encoding="utf-8") as f:
                lines = f.read().splitlines()
            self.assertIn("attempting to connect to 127.0.0.1:%d" % port, lines)
            self.assertIn("connected to server", lines)
            self.assertIn("ip 127.0.0.1 %d" % port, lines)
            self.assertIn("server network error, disconnecting (server FULL) ...", lines)
            self.assertIn("disconnected", lines)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
