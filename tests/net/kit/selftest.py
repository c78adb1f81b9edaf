"""Checks of the protocol test kit itself: the codec against hand-computed
bytes, the catalogue, and the peers talking to each other on 127.0.0.1."""

import os
import socket
import time
import unittest

import peers
import protocol


class Codec(unittest.TestCase):
    def test_known_bytes(self):
        cases = [
            (0, "00"), (127, "7f"), (-126, "82"), (-127, "8081ff"), (128, "808000"),
            (-128, "8080ff"), (32767, "80ff7f"), (-32768, "800080"), (32768, "8100800000"),
            (70000, "8170110100"), (-70000, "8190eefeff"),
        ]
        for value, hexbytes in cases:
            self.assertEqual(protocol.packint(value).hex(), hexbytes, value)
            self.assertEqual(protocol.Reader(bytes.fromhex(hexbytes)).int(), value)
        # Characters 128 and 129 are the signed values -128 and -127: three bytes each.
        self.assertEqual(protocol.packstring(b"\x80\x81A").hex(), "8080ff" + "8081ff" + "41" + "00")
        self.assertEqual(protocol.Reader(bytes.fromhex("8080ff8081ff4100")).string(), "\x80\x81A")

    def test_uint(self):
        for value, hexbytes in [(0, "00"), (127, "7f"), (128, "8001"), (16383, "ff7f"), (16384, "808001"),
                                (1 << 21, "80808001"), ((1 << 28) - 1, "ffffff7f")]:
            self.assertEqual(protocol.packuint(value).hex(), hexbytes, value)
            self.assertEqual(protocol.Reader(bytes.fromhex(hexbytes)).uint(), value)
        # Bit 28 and above: the reader sign-extends from bit 28.
        self.assertEqual(protocol.Reader(protocol.packuint(1 << 28)).uint(), -(1 << 28))
        self.assertEqual(protocol.Reader(protocol.packuint(-1)).uint(), -1)

    def test_overread(self):
        r = protocol.Reader(b"\x80\x01")
        self.assertEqual(r.int(), 1)
        self.assertTrue(r.overread)

    def test_catalogue(self):
        self.assertEqual(len(protocol.TYPES), 115)
        self.assertEqual(protocol.msgconnect, 0)
        self.assertEqual(protocol.msgdemopacket, 114)
        self.assertEqual(protocol.BYNAME["msgwelcome"].size, 1)
        self.assertIsNone(protocol.BYNAME["msgclipboard"].size)
        self.assertEqual(protocol.BYNAME["msgedittex"].size, 16)
        self.assertEqual(protocol.BYNAME["msgposition"].channel, 0)
        self.assertIsNone(protocol.BYNAME["msgdemopacket"].channel)
        with self.assertRaises(ValueError):
            protocol.encode("msgwelcome", 1)

    def test_position_records(self):
        # A falling one with a 24-bit x (5000.5 units), yaw 270 and pitch -6,
        # a still one looking straight up, then one cut short.
        first = "04" "02" "01" "51" "883801" "0020" "0022" "2e77" "5a" "03" "0000" "05" "0000"
        second = "04" "03" "00" "00" "1000" "2000" "3000" "20fd" "5a" "00" "0000"
        got = protocol.positions(bytes.fromhex(first + second + "04" "04" "00" "00" "1000"))
        self.assertEqual([(p.cn, p.pos, p.yaw, p.pitch) for p in got],
                         [(2, (5000.5, 512.0, 544.0), 270, -6), (3, (1.0, 2.0, 3.0), 0, 90)])

    def test_messages_round_trip(self):
        data = (protocol.encode("msgconnect", "name\x80", 3, "", "dom", "user")
                + protocol.encode("msgdied", 1, 2, -300, 70000)
                + protocol.encode("msgtext", "hello"))
        self.assertEqual(protocol.decode(data), [
            ("msgconnect", ["name\x80", 3, "", "dom", "user"]),
            ("msgdied", [1, 2, -300, 70000]),
            ("msgtext", ["hello"]),
        ])
        rest = protocol.encode("msgitemlist", 3, 8, -1)
        self.assertEqual(protocol.decode(protocol.encode("msgwelcome") + rest), [("msgwelcome", []), ("?", rest)])
        with self.assertRaises(ValueError):
            protocol.decode(protocol.packint(protocol.msgdied) + protocol.packint(1))


class Peers(unittest.TestCase):
    def test_freeport(self):
        p = peers.freeport(2)
        self.assertGreater(p, 30000)
        for q in (p, p + 1):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind(("127.0.0.1", q))
            s.close()

    def test_only_loopback(self):
        with self.assertRaises(ValueError):
            peers.Client(40000, host="192.0.2.1")
        with self.assertRaises(ValueError):
            peers.DedicatedServer("/bin/true", master="192.0.2.1")

    def test_client_joins_a_server(self):
        port = peers.freeport(1)
        server = peers.Server(port)
        client = peers.Client(port)
        end = time.monotonic() + 5
        while not (server.peers and client.connected) and time.monotonic() < end:
            server.service(5)
            client.service(5)
        self.assertTrue(client.connected)
        info = protocol.encode("msgserverinfo", 0, protocol.PROTOCOL_VERSION, 1234, 0, "desc", "")
        server.send(server.peers[0], 1, info)
        self.assertEqual(client.join(name="kit", model=2), [0, 260, 1234, 0, "desc", ""])
        end = time.monotonic() + 5
        while not server.received and time.monotonic() < end:
            server.service(5)
            client.service(5)
        self.assertEqual(len(server.received), 1)
        _, packet = server.received[0]
        self.assertEqual(packet.channel, 1)
        self.assertEqual(packet.messages(), [("msgconnect", ["kit", 2, "", "", ""])])
        client.send(0, protocol.encode("msgposition", 0), reliable=False)
        end = time.monotonic() + 5
        while len(server.received) < 2 and time.monotonic() < end:
            server.service(5)
        self.assertEqual(server.received[1][1].channel, 0)
        client.peer.disconnect()
        end = time.monotonic() + 5
        while not server.disconnects and time.monotonic() < end:
            server.service(5)
            client.service(5)
        self.assertEqual(len(server.disconnects), 1)


class Master(unittest.TestCase):
    def lines(self, sock):
        buf = b""
        sock.settimeout(5)
        while True:
            data = sock.recv(4096)
            if not data:
                return buf.decode().splitlines()
            buf += data
            if buf.endswith(b"\n") and not buf.startswith(b"addserver"):
                return buf.decode().splitlines()

    def test_registration_auth_and_list(self):
        with peers.FakeMaster() as master:
            master.servers = ["addserver 127.0.0.1 40000", "addserver 127.0.0.2 40010"]
            s = socket.create_connection(("127.0.0.1", master.port))
            s.sendall(b"regserv 40000\n")
            self.assertEqual(self.lines(s), ["succreg"])
            s.sendall(b"reqauth 7 alice\n")
            self.assertEqual(self.lines(s), ["chalauth 7 challenge7"])
            s.sendall(b"confauth 7 answer\n")
            self.assertEqual(self.lines(s), ["succauth 7"])
            master.push("cleargbans")
            self.assertEqual(self.lines(s), ["cleargbans"])
            s.close()
            c = socket.create_connection(("127.0.0.1", master.port))
            c.sendall(b"list\n")
            self.assertEqual(self.lines(c), master.servers)
            c.close()
            self.assertTrue(master.waitforline(lambda l: l == "list"))
            self.assertIn((0, "regserv 40000"), master.lines)


@peers.needs(os.environ.get("GLIMMERHAVN_PROGRAM"), "GLIMMERHAVN_PROGRAM names the program")
class Dedicated(unittest.TestCase):
    def test_starts_in_a_fresh_home_and_stops_on_interrupt(self):
        with peers.DedicatedServer(os.environ["GLIMMERHAVN_PROGRAM"]) as server:
            self.assertGreater(server.port, 30000)
            self.assertIn("-m", server.args)
            self.assertTrue(server.waitforlog("dedicated server started, waiting for clients..."), server.logtext())
            self.assertIn("Using home directory: " + server.home, server.logtext())
            self.assertEqual(server.stop(), 0)
            folder = server.folder
        self.assertFalse(os.path.exists(folder))


if __name__ == "__main__":
    unittest.main()
