"""The dedicated server as a user starts it, checked from the outside with
ENet peers of the protocol kit, `ss` and the log file. GLIMMERHAVN_PROGRAM
names the program."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402

PROGRAM = os.environ.get("GLIMMERHAVN_PROGRAM", "")


def udpports(pid):
    """The UDP ports the process has open, as `ss` lists them."""
    out = subprocess.run(["ss", "-H", "-ulnp"], capture_output=True, text=True).stdout
    ports = set()
    for line in out.splitlines():
        if "pid=%d," % pid not in line:
            continue
        local = line.split()[3]
        ports.add(int(local.rsplit(":", 1)[1]))
    return ports


class Server(peers.DedicatedServer):
    """A dedicated server whose home holds a server-init.cfg."""

    def __init__(self, init="", options=()):
        super().__init__(PROGRAM, options=options)
        if init:
            with open(os.path.join(self.home, "server-init.cfg"), "wb") as f:
                f.write(init)


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class Dedicated(unittest.TestCase):
    def test_ports_log_rules_and_interrupt(self):
        init = (b'echo "' + b"x" * 600 + b'"\n'
                b'echo "^f3error"\n'
                b'echo "caf\xc3\xa9 \xd0\x96"\n')
        with Server(init) as server:
            self.assertTrue(server.waitforlog("dedicated server started, waiting for clients..."), server.logtext())
            ports = udpports(server.process.pid)
            self.assertTrue({server.port, server.port + 1} <= ports, ports)
            # The LAN port is shared (address reuse); another server on this
            # machine may hold it too, but ours has it open.
            self.assertIn(28784, ports)
            self.assertEqual(server.stop(), 0)
            with open(server.log, "rb") as f:
                raw = f.read()
        raw.decode("utf-8")  # valid UTF-8 throughout
        lines = raw.split(b"\n")
        # The console cuts its own lines first; the log never holds more
        # than 511 characters of one.
        xs = [l for l in lines if l.startswith(b"xxxx")]
        self.assertEqual(len(xs), 1)
        self.assertGreaterEqual(len(xs[0]), 500)
        self.assertLessEqual(max(len(l) for l in lines), 511)
        self.assertIn(b"error", lines)
        self.assertNotIn(b"\x0c", raw)
        self.assertIn("café Ж".encode("utf-8"), lines)

    def test_cut_packed_integer_drops_the_sender(self):
        with Server() as server:
            self.assertTrue(server.waitforlog("dedicated server started"), server.logtext())
            client = peers.Client(server.port)
            self.assertTrue(client.waitfor(lambda c: c.connected), "no connection")
            self.assertTrue(server.waitforlog("client connected (127.0.0.1)"), server.logtext())
            client.send(1, bytes.fromhex("0081"))  # a connect whose 0x81 announces four more bytes
            self.assertTrue(client.waitfor(lambda c: c.disconnected))
            self.assertIn(("disconnect", 1), client.events)
            self.assertTrue(server.waitforlog("client (127.0.0.1) disconnected because: end of packet"), server.logtext())
            self.assertEqual(server.stop(), 0)

    def test_peer_limit_is_maxclients_plus_three(self):
        with Server(options=["-c2"]) as server:
            self.assertTrue(server.waitforlog("dedicated server started"), server.logtext())
            clients = [peers.Client(server.port) for _ in range(5)]
            end = time.monotonic() + 5
            while time.monotonic() < end and not all(c.connected for c in clients):
                for c in clients:
                    c.service(2)
            self.assertTrue(all(c.connected for c in clients))
            sixth = peers.Client(server.port)
            end = time.monotonic() + 2
            while time.monotonic() < end:
                for c in clients + [sixth]:
                    c.service(2)
            self.assertFalse(sixth.connected)
            self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
