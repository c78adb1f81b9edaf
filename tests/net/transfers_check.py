"""Map and demo transfers as protocol peers meet them on the dedicated
server: the map upload of cooperative editing with its size limit and its
download (many downloads of one map sharing one copy of it), a demo an
admin had recorded, listed and downloaded (checked with
gzip and zcat); and a demo file played by the game client
(headless) in the demo mode, while its listen server turns peers away.
GLIMMERHAVN_PROGRAM names the program."""

import gzip
import hashlib
import os
import re
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
from peers import messages, serviceall, waitall  # noqa: E402
import protocol  # noqa: E402
from joining_check import tigerhash  # noqa: E402
from session_check import HeadlessClient  # noqa: E402

PROGRAM = os.environ.get("GLIMMERHAVN_PROGRAM", "")
T = {t.name: t.number for t in protocol.TYPES}

# Loaded machine: generous waits, never a measured duration.
WAIT = 30.0


def texts(client):
    return [f[0] for f in messages(client, "msgservertext")]


def files(client, kind):
    """The bytes after the type of every channel-2 packet of that type."""
    head = protocol.packint(T[kind])
    return [p.data[len(head):] for p in client.received if p.channel == 2 and p.data.startswith(head)]


def demolists(client):
    """Every msgdemolist received: its descriptions."""
    out = []
    for p in client.received:
        if p.channel != 1 or p.data[:1] != bytes([T["msgdemolist"]]):
            continue
        r = protocol.Reader(p.data)
        r.int()
        out.append([r.string() for _ in range(r.int())])
    return out


class Server(peers.DedicatedServer):
    def __init__(self, init=()):
        super().__init__(PROGRAM)
        with open(os.path.join(self.home, "server-init.cfg"), "w") as f:
            f.write("".join(line + "\n" for line in init))

    def __enter__(self):
        super().__enter__()
        assert self.waitforlog("dedicated server started", WAIT), self.logtext()
        return self


def resident(server):
    """The server's resident memory in bytes."""
    with open("/proc/%d/status" % server.process.pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmRSS")


def join(client, name, others=()):
    """Joins; returns the client number and session id."""
    info = client.join(name)
    assert info is not None, "no server info"
    assert waitall([client] + list(others), lambda: any(p.channel == 1 and p.data[:1] == bytes([T["msgwelcome"]])
                                                        for p in client.received), WAIT), "no welcome"
    return info[0], info[2]


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class Transfers(unittest.TestCase):
    def test_map_upload_limits_and_download(self):
        with Server() as server:
            a, b = peers.Client(server.port), peers.Client(server.port)
            both = [a, b]
            join(a, "alice")
            # Outside cooperative editing an upload is ignored.
            a.sendmessages(("msgmapvote", "m1", 0))
            self.assertTrue(waitall(both, lambda: ["m1", 0, 1] in messages(a, "msgmapchange"), WAIT), server.logtext())
            join(b, "bob", [a])
            announced = '[alice sent a map to server, "/getmap" to receive it]'
            a.send(2, b"x" * 1000)
            serviceall(both, 1.0)
            self.assertNotIn(announced, texts(b))
            a.sendmessages(("msgmapvote", "", 1))
            b.sendmessages(("msgmapvote", "", 1))
            self.assertTrue(waitall(both, lambda: ["", 1, 1] in messages(b, "msgmapchange"), WAIT), server.logtext())

            largest = bytes(range(256)) * (4194304 // 256)
            a.send(2, largest)
            self.assertTrue(waitall(both, lambda: announced in texts(b), WAIT), server.logtext())
            a.send(2, b"y" * 4194305)
            serviceall(both, 2.0)
            self.assertEqual(texts(b).count(announced), 1)
            self.assertTrue(a.connected and not a.disconnected)

            b.sendmessages(("msggetmap",))
            self.assertTrue(waitall(both, lambda: files(b, "msgsendmap"), WAIT), server.logtext())
            self.assertIn("[bob is getting the map]", texts(a))
            got = files(b, "msgsendmap")[0]
            self.assertEqual(hashlib.sha256(got).hexdigest(), hashlib.sha256(largest).hexdigest())
            self.assertEqual(server.stop(), 0)

    def test_many_downloads_of_one_map_share_its_memory(self):
        with Server(["maxclients 24"]) as server:
            a = peers.Client(server.port)
            join(a, "alice")
            a.sendmessages(("msgmapvote", "", 1))
            self.assertTrue(waitall([a], lambda: ["", 1, 1] in messages(a, "msgmapchange"), WAIT), server.logtext())
            getters = []
            for i in range(16):
                c = peers.Client(server.port)
                join(c, "g%d" % i, [a] + getters)
                getters.append(c)
            everyone = [a] + getters
            upload = bytes(range(256)) * (4194304 // 256)
            a.send(2, upload)
            self.assertTrue(waitall(everyone, lambda: any("sent a map" in t for t in texts(a)), WAIT), server.logtext())
            before = resident(server)
            # Every getter asks at once and then stops reading, so that all
            # sixteen transfers are on their way together.
            for c in getters:
                c.sendmessages(("msggetmap",))
            self.assertTrue(waitall([a], lambda: sum("is getting the map]" in t for t in texts(a)) == 16, WAIT),
                            server.logtext())
            grown = resident(server) - before
            # One copy of 4 MiB and ENet's bookkeeping of each transfer; a
            # copy for each getter would be 64 MiB.
            self.assertLess(grown, 24 << 20, "%d bytes more" % grown)
            # Two getters read on and get the whole map; the others leave.
            peers.disconnectall(getters[2:], [a] + getters[:2])
            reading = [a] + getters[:2]
            self.assertTrue(waitall(reading, lambda: all(files(c, "msgsendmap") for c in getters[:2]), WAIT * 2),
                            server.logtext())
            for c in getters[:2]:
                self.assertEqual(files(c, "msgsendmap")[0], upload)
            self.assertEqual(server.stop(), 0)

    def test_no_map_to_send_and_an_empty_demo_list(self):
        with Server() as server:
            a = peers.Client(server.port)
            join(a, "alice")
            a.sendmessages(("msggetmap",), ("msglistdemos",), ("msggetdemo", 0))
            self.assertTrue(waitall([a], lambda: demolists(a), WAIT), server.logtext())
            self.assertIn("no map to send", texts(a))
            self.assertEqual(demolists(a), [[]])
            serviceall([a], 1.0)
            self.assertEqual(files(a, "msgsenddemo"), [])
            self.assertEqual(server.stop(), 0)


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class Demos(unittest.TestCase):
    def test_an_admin_records_a_match_that_a_peer_downloads(self):
        with Server(['maprotation "ffa" "m1 m2"', "adminpass boss"]) as server:
            a, b = peers.Client(server.port), peers.Client(server.port)
            both = [a, b]
            acn, asid = join(a, "alice")
            join(b, "bob", [a])
            # Without a privilege the request is ignored.
            b.sendmessages(("msgrecorddemo", 1))
            serviceall(both, 1.0)
            self.assertFalse(any("for next match" in t for t in texts(b)))
            a.sendmessages(("msgsetmaster", acn, 1, tigerhash("%d %d boss" % (acn, asid))))
            self.assertTrue(waitall(both, lambda: "alice claimed admin" in texts(b), WAIT), server.logtext())
            a.sendmessages(("msgrecorddemo", 1))
            self.assertTrue(waitall(both, lambda: "demo recording is enabled for next match" in texts(b), WAIT))
            for c in both:
                c.sendmessages(("msgmapvote", "m1", 0))
            self.assertTrue(waitall(both, lambda: "recording demo" in texts(b), WAIT), server.logtext())
            serviceall(both, 1.0)
            for c in both:
                c.sendmessages(("msgmapvote", "m2", 0))
            recorded = re.compile(r'demo "(.*: ffa, m1, [0-9]+\.[0-9]{2}kB)" recorded')
            self.assertTrue(waitall(both, lambda: any(recorded.fullmatch(t) for t in texts(b)), WAIT), server.logtext())
            info = [recorded.fullmatch(t).group(1) for t in texts(b) if recorded.fullmatch(t)][0]

            b.sendmessages(("msglistdemos",))
            self.assertTrue(waitall(both, lambda: demolists(b), WAIT), server.logtext())
            self.assertEqual(demolists(b), [[info]])
            b.sendmessages(("msggetdemo", 1))
            self.assertTrue(waitall(both, lambda: files(b, "msgsenddemo"), WAIT), server.logtext())
            path = os.path.join(server.folder, "download.dmo")
            with open(path, "wb") as f:
                f.write(files(b, "msgsenddemo")[0])
            self.assertEqual(subprocess.run(["gzip", "-t", path]).returncode, 0)
            head = subprocess.run("zcat '%s' | head -c 24 | xxd -p" % path, shell=True, capture_output=True,
                                  text=True).stdout
            self.assertEqual(head.strip(), "474c494d4d45524841564e5f44454d4f0100000004010000")
            self.assertEqual(server.stop(), 0)


def demofile(records):
    """A demo: the header, then (time, channel, packet) records, compressed by
    Python's gzip."""
    raw = b"GLIMMERHAVN_DEMO" + struct.pack("<ii", 1, 260)
    for t, channel, data in records:
        raw += struct.pack("<iii", t, channel, len(data)) + data
    return gzip.compress(raw)


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class Playback(unittest.TestCase):
    def test_the_demo_mode_plays_a_file_to_the_local_client(self):
        port = peers.freeport(2)
        texts = ["first record", "half a second in", "two seconds in"]
        records = [(t, 1, protocol.encode("msgservertext", s)) for t, s in zip((0, 500, 2000), texts)]
        # The client plays the file once the test has written it to its home.
        client = HeadlessClient("serverport %d; startlistenserver 0" % port)
        try:
            with open(os.path.join(client.home, "replay1.dmo"), "wb") as f:
                f.write(demofile(records))
            client.run("mode -1; map replay1")
            self.assertTrue(client.waitfor('playing demo "replay1.dmo"'), client.lines())
            # A peer is turned away: the demo mode is local only.
            peer = peers.Client(port)
            self.assertTrue(peer.waitfor(lambda c: c.disconnected, WAIT), peer.events)
            self.assertIn(("disconnect", 2), peer.events)
            self.assertTrue(client.waitfor("demo playback finished"), client.lines())
            lines = client.lines()
            shown = [l for l in lines if l in texts + ['playing demo "replay1.dmo"', "demo playback finished"]]
            self.assertEqual(shown, ['playing demo "replay1.dmo"'] + texts + ["demo playback finished"])
            self.assertEqual(client.quit(), 0)
        finally:
            client.close()


if __name__ == "__main__":
    unittest.main()
