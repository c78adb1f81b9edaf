"""The dedicated server as a user starts it, checked from the outside with
ENet peers of the protocol kit, `ss` and the log file; among them hostile
peers that connect and are dropped over and over, which the players do not
hear of and the log notes once a second, and a flood of random packets
that leaves a playing pair be. GLIMMERHAVN_PROGRAM names the program."""

import os
import random
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
import protocol  # noqa: E402
from gameserver_check import alive, joined, texts  # noqa: E402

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


    def test_peers_dropped_before_joining_are_logged_once_a_second_not_told(self):
        with Server() as server:
            self.assertTrue(server.waitforlog("dedicated server started"), server.logtext())
            watcher = peers.Client(server.port)
            joined(watcher, "watcher")
            start = time.monotonic()
            # 20 peers at a time, each dropped for a cut packet before it
            # joins and then back again (a few hundred a second), for three
            # seconds.
            hostile = []
            drops = 0
            while time.monotonic() - start < 3.0:
                for _ in range(min(5, 20 - len(hostile))):
                    hostile.append(peers.Client(server.port))
                for c in hostile:
                    c.service(0)
                    if c.connected and not c.disconnected and not getattr(c, "sent", False):
                        c.send(1, bytes.fromhex("0081"))
                        c.sent = True
                watcher.service(5)
                gone = [c for c in hostile if c.disconnected]
                drops += len(gone)
                hostile = [c for c in hostile if not c.disconnected]
            self.assertGreater(drops, 20)
            # The last held line comes out once its second has passed.
            left = "more lines of this address left out)"
            self.assertTrue(peers.waitall([watcher], lambda: left in server.logtext().splitlines()[-1], 10.0),
                            server.logtext()[-2000:])
            elapsed = time.monotonic() - start
            lines = [l for l in server.logtext().splitlines() if "(127.0.0.1)" in l]
            # One a second (and the first at once), however many came.
            self.assertLessEqual(len(lines), int(elapsed) + 2, "\n".join(lines))
            self.assertTrue(any(left in l for l in lines))
            self.assertEqual([t for t in texts(watcher) if "disconnected" in t], [])

            # A joined player's drop is still told.
            peers.disconnectall(hostile, [watcher])
            self.assertFalse(watcher.disconnected, watcher.events)
            rude = peers.Client(server.port)
            joined(rude, "rude", [watcher])
            rude.send(1, bytes.fromhex("0081"))  # a second connect: a message error
            told = "client (127.0.0.1) disconnected because: message error"
            self.assertTrue(peers.waitall([watcher, rude], lambda: told in texts(watcher), 10.0), server.logtext()[-2000:])
            self.assertEqual(server.stop(), 0)

    def test_a_flood_of_random_packets_leaves_the_memory_flat_and_a_pair_playing(self):
        # Under the address sanitizer freed memory waits in its quarantine,
        # which would read as growth; the server keeps none here.
        saved = os.environ.get("ASAN_OPTIONS")
        os.environ["ASAN_OPTIONS"] = ((saved + ":") if saved else "") + "quarantine_size_mb=0"
        try:
            self.flood_beside_a_pair()
        finally:
            if saved is None:
                del os.environ["ASAN_OPTIONS"]
            else:
                os.environ["ASAN_OPTIONS"] = saved

    def flood_beside_a_pair(self):
        with Server(b'maprotation "ffa" "havnhall"\nmaxclients 40\n') as server:
            self.assertTrue(server.waitforlog("dedicated server started"), server.logtext())
            a, b = peers.Client(server.port), peers.Client(server.port)
            acn, alife = joined(a, "wellA")
            bcn, blife = joined(b, "wellB", [a])
            alive(a, alife, [b])
            alive(b, blife, [a])
            pair = [a, b]
            rnd = random.Random(20261227)

            def noise():
                kind = rnd.randrange(4)
                if kind == 0:
                    return 0, bytes(rnd.randrange(256) for _ in range(rnd.randint(1, 100)))
                if kind == 1:
                    return 2, bytes(rnd.randrange(256) for _ in range(rnd.randint(1, 3000)))
                ints = [rnd.choice([0, 1, -1, 127, 128, -128, 65535, 2**31 - 1, -2**31, rnd.randint(-300, 300)])
                        for _ in range(rnd.randint(0, 40))]
                return 1, protocol.packint(rnd.randrange(-5, 130)) + b"".join(protocol.packint(v) for v in ints)

            def resident():
                with open("/proc/%d/status" % server.process.pid) as f:
                    return int(next(l for l in f if l.startswith("VmRSS:")).split()[1]) * 1024

            def seen(client, cn):
                return sum(1 for p in client.received if p.channel == 0
                           for r in protocol.positions(p.data) if r.cn == cn)

            hostile = []
            samples = []
            start = time.monotonic()
            stage = 0
            # 24 hostile peers for 12 seconds, half of them joined first.
            while time.monotonic() - start < 12.0:
                while len(hostile) < 24:
                    c = peers.Client(server.port)
                    c.joining = rnd.random() < 0.5
                    hostile.append(c)
                for c in hostile:
                    c.service(0)
                    if not c.connected or c.disconnected:
                        continue
                    if c.joining and c.serverinfo() is not None:
                        c.join("h")
                        c.joining = False
                    elif not c.joining:
                        c.send(*noise(), reliable=rnd.random() < 0.5)
                hostile = [c for c in hostile if not c.disconnected]
                a.send(0, protocol.positionrecord(acn, 500, 500, 500), False)
                b.send(0, protocol.positionrecord(bcn, 500, 540, 500), False)
                peers.serviceall(pair, 0.02)
                if int(time.monotonic() - start) // 4 > stage:
                    stage += 1
                    samples.append((resident(), seen(b, acn), seen(a, bcn)))
            peers.disconnectall(hostile, pair)
            self.assertFalse(a.disconnected or b.disconnected)
            # Each peer went on seeing the other's positions in every stretch.
            for earlier, later in zip(samples, samples[1:]):
                self.assertGreater(later[1], earlier[1], samples)
                self.assertGreater(later[2], earlier[2], samples)
            # The memory of the last stretch is that of the first, give or
            # take what ENet and the allocator keep.
            self.assertLess(samples[-1][0] - samples[0][0], 8 << 20, samples)
            self.assertLess(len(server.logtext()), 1 << 20)
            self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
