"""The dedicated server's info replies as server browsers and other tools
read them: raw UDP datagrams to the info port (game port + 1), decoded with
the protocol kit's reader; the ordinary reply, the extended info and the
reply budget under a flood from one source, and player listings of up to
16 players with their amplification under a flood. Each case asks from an address
of its own on 127.0.0.0/8, since the budget is kept per source address.
GLIMMERHAVN_PROGRAM names the program."""

import os
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
import protocol  # noqa: E402
from gameserver_check import PROGRAM, Server, joined  # noqa: E402
from peers import serviceall  # noqa: E402

INIT = 'maprotation "ffa" "havnhall"\nserverdesc "Harbour night"\n'


def asker(source):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((source, 0))
    s.settimeout(2.0)
    return s


def replies(s, request, port, count=1, quiet=0.5):
    """Sends one request; the datagrams that came back (at least `count` are
    waited for, then any more until `quiet` seconds pass without one)."""
    s.sendto(bytes(request), (peers.LOOPBACK, port + 1))
    got = []
    while True:
        s.settimeout(2.0 if len(got) < count else quiet)
        try:
            got.append(s.recvfrom(65536)[0])
        except socket.timeout:
            return got


def ints(r, n):
    return [r.int() for _ in range(n)]


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class InfoReplies(unittest.TestCase):
    def test_ordinary_and_extended_replies(self):
        with Server(INIT) as server:
            alice = peers.Client(server.port)
            cn, _ = joined(alice, "alice")

            s = asker("127.0.0.2")
            got = replies(s, b"\x07", server.port)
            self.assertEqual(len(got), 1)
            data = got[0]
            # 07, one player, five attributes, 260 as 80 04 01.
            self.assertEqual(data[:6], bytes.fromhex("0701058004" "01"))
            r = protocol.Reader(data)
            self.assertEqual(ints(r, 3), [7, 1, 5])
            version, mode, seconds, slots, mastermode = ints(r, 5)
            self.assertEqual((version, mode, slots, mastermode), (260, 0, 8, 0))
            self.assertTrue(550 <= seconds <= 600, seconds)
            self.assertEqual(r.string(), "havnhall")
            self.assertEqual(r.string(), "Harbour night")
            self.assertEqual(r.remaining(), 0)

            # All players: the list, then alice's record ending in three
            # zero bytes (the address stays hidden by default).
            s = asker("127.0.0.3")
            got = replies(s, bytes.fromhex("0001ff"), server.port, count=2)
            self.assertEqual(len(got), 2)
            self.assertEqual(got[0], bytes.fromhex("0001ff" "ff69" "00" "f6") + bytes([cn]))
            r = protocol.Reader(got[1])
            self.assertEqual(ints(r, 8), [0, 1, -1, -1, 105, 0, -11, cn])
            r.int()  # ping
            self.assertEqual(r.string(), "alice")
            r.string()  # team
            frags, flags, deaths, teamkills, accuracy, health, armour, gun, privilege, state = ints(r, 10)
            self.assertEqual((frags, deaths, health, gun), (0, 0, 100, 6))
            self.assertEqual(r.bytes(3), b"\0\0\0")
            self.assertEqual(r.remaining(), 0)

            for request, answer in [("000105", "000105ff6901"),     # no client 5
                                    ("0007", "0007ff6901")]:       # no such command
                self.assertEqual(replies(s, bytes.fromhex(request), server.port), [bytes.fromhex(answer)])
            # Teams in free-for-all: none, the mode, the seconds left.
            got = replies(asker("127.0.0.4"), bytes.fromhex("0002"), server.port)
            r = protocol.Reader(got[0])
            self.assertEqual(ints(r, 6), [0, 2, -1, 105, 1, 0])
            self.assertTrue(550 <= r.int() <= 600)
            self.assertEqual(r.remaining(), 0)
            # Uptime in seconds.
            r = protocol.Reader(replies(asker("127.0.0.5"), bytes.fromhex("0000"), server.port)[0])
            self.assertEqual(ints(r, 4), [0, 0, -1, 105])
            self.assertTrue(0 <= r.int() < 300)
            self.assertEqual(server.stop(), 0)

    def test_flood_from_one_source_gets_no_more_than_its_budget(self):
        with Server(INIT) as server:
            alice = peers.Client(server.port)
            joined(alice, "alice")
            s = asker("127.0.0.6")
            s.setblocking(False)
            target = (peers.LOOPBACK, server.port + 1)
            # 1000 requests a second for 3 seconds, ordinary ones and player
            # listings (two datagrams each here) in turn.
            start = time.monotonic()
            received = 0
            for i in range(3000):
                s.sendto(b"\x07" if i % 2 else bytes.fromhex("0001ff"), target)
                while True:
                    try:
                        s.recvfrom(65536)
                        received += 1
                    except BlockingIOError:
                        break
                delay = start + (i + 1) / 1000.0 - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
            s.settimeout(0.5)
            try:
                while True:
                    s.recvfrom(65536)
                    received += 1
            except socket.timeout:
                pass
            elapsed = time.monotonic() - start
            # Burst 8 and 4 a second by default; a listing goes whole or not
            # at all, so a refill may stay unused.
            self.assertGreaterEqual(received, 8)
            self.assertLessEqual(received, 8 + int(4 * elapsed) + 1, elapsed)
            # Another source is still answered.
            self.assertEqual(len(replies(asker("127.0.0.7"), b"\x07", server.port)), 1)
            self.assertEqual(server.stop(), 0)

    def test_player_listing_of_any_size_and_its_amplification(self):
        with Server(INIT + "maxclients 16\n") as server:
            clients = []
            for n, source in ((0, 20), (1, 21), (7, 22), (8, 23), (16, 24)):
                while len(clients) < n:
                    c = peers.Client(server.port)
                    joined(c, "p%d" % len(clients), clients)
                    clients.append(c)
                # A source of its own each time: a full bucket.
                got = replies(asker("127.0.0.%d" % source), bytes.fromhex("0001ff"), server.port, n + 1)
                serviceall(clients, 0.1)
                self.assertEqual(len(got), n + 1, "players %d" % n)
                r = protocol.Reader(got[0])
                self.assertEqual(ints(r, 7), [0, 1, -1, -1, 105, 0, -10])
                listed = ints(r, n)
                self.assertEqual(r.remaining(), 0)
                records = []
                for d in got[1:]:
                    r = protocol.Reader(d)
                    self.assertEqual(ints(r, 7), [0, 1, -1, -1, 105, 0, -11])
                    records.append(r.int())
                self.assertEqual(sorted(records), sorted(listed))
                self.assertEqual(len(set(listed)), n)

            # A flood of listings at 1000 requests a second for 3 seconds
            # from one (perhaps forged) source with 16 players on: no more
            # bytes go back than came in.
            s = asker("127.0.0.30")
            s.setblocking(False)
            target = (peers.LOOPBACK, server.port + 1)
            request = bytes.fromhex("0001ff")
            sent = received = 0
            start = time.monotonic()
            for i in range(3000):
                s.sendto(request, target)
                sent += len(request)
                while True:
                    try:
                        received += len(s.recvfrom(65536)[0])
                    except BlockingIOError:
                        break
                if i % 50 == 0:
                    for c in clients:
                        c.service(0)
                delay = start + (i + 1) / 1000.0 - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
            s.settimeout(0.5)
            try:
                while True:
                    received += len(s.recvfrom(65536)[0])
            except socket.timeout:
                pass
            self.assertGreater(received, 0)
            self.assertLessEqual(received, sent, "%d bytes out for %d in" % (received, sent))
            for c in clients:
                self.assertFalse(c.disconnected)
            self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
