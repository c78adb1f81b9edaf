"""The dedicated server's master-server link, checked from the outside with
the protocol kit's fake master, the log file and `ps`. GLIMMERHAVN_PROGRAM
names the program."""

import os
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402

PROGRAM = os.environ.get("GLIMMERHAVN_PROGRAM", "")


class Master(peers.FakeMaster):
    """A fake master that can answer a registration in pieces and notes the
    connections the server closed."""

    def __init__(self, pieces=None):
        super().__init__()
        self.pieces = pieces
        self.closed = threading.Event()

    def _send(self, conn, lines):
        if self.pieces is not None and lines == [self.register]:
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for i, piece in enumerate(self.pieces):
                if i:
                    time.sleep(0.5)
                conn.sendall(piece)
            return
        super()._send(conn, lines)

    def _serve(self, conn, number):
        super()._serve(conn, number)
        self.closed.set()


def closedport():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((peers.LOOPBACK, 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Server(peers.DedicatedServer):
    """A dedicated server listed with the master on 127.0.0.1 at `masterport`."""

    def __init__(self, masterport):
        super().__init__(PROGRAM, master="127.0.0.1")
        with open(os.path.join(self.home, "server-init.cfg"), "w") as f:
            f.write("masterport %d\n" % masterport)

    def rss(self):
        out = subprocess.run(["ps", "-o", "rss=", "-p", str(self.process.pid)], capture_output=True, text=True)
        return int(out.stdout.strip()) * 1024


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class Registration(unittest.TestCase):
    def test_succeeds_and_fails_with_the_masters_text(self):
        for answer, logged in (("succreg", "master server registration succeeded"),
                               ("failreg too many", "master server registration failed: too many")):
            with Master() as master:
                master.register = answer
                with Server(master.port) as server:
                    self.assertTrue(master.waitforline(lambda l: l == "regserv %d" % server.port), master.lines)
                    self.assertTrue(server.waitforlog(logged), server.logtext())
                    self.assertIn("looking up 127.0.0.1...", server.logtext())
                    self.assertEqual(server.stop(), 0)

    def test_reply_over_two_segments_handled_once_complete(self):
        with Master(pieces=[b"failreg to", b"o many\nsuccreg\n"]) as master:
            with Server(master.port) as server:
                self.assertTrue(server.waitforlog("master server registration succeeded"), server.logtext())
                log = server.logtext()
                self.assertEqual(log.count("master server registration failed: "), 1, log)
                self.assertIn("master server registration failed: too many\n", log)
                self.assertEqual(server.stop(), 0)

    def test_no_master_logged_and_not_retried(self):
        with Server(closedport()) as server:
            self.assertTrue(server.waitforlog("could not connect to master server"), server.logtext())
            time.sleep(3)
            log = server.logtext()
            self.assertEqual(log.count("could not connect to master server"), 1, log)
            self.assertEqual(log.count("looking up 127.0.0.1..."), 1, log)
            self.assertIsNone(server.process.poll())
            self.assertEqual(server.stop(), 0)

    def test_endless_line_drops_the_link_with_memory_bounded(self):
        with Master() as master:
            with Server(master.port) as server:
                self.assertTrue(server.waitforlog("master server registration succeeded"), server.logtext())
                before = server.rss()
                with master.lock:
                    conn = master.connections[0]
                chunk = b"x" * 65536
                sent = 0
                try:
                    while sent < 256 * 1024 * 1024 and not master.closed.is_set():
                        conn.sendall(chunk)
                        sent += len(chunk)
                except OSError:
                    pass
                self.assertTrue(master.closed.wait(10), "the server kept the link")
                self.assertGreater(sent, 64 * 1024)
                self.assertTrue(server.waitforlog("master server sent a line longer than 4096 bytes"), server.logtext())
                self.assertLess(server.rss() - before, 4 * 1024 * 1024)
                self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
