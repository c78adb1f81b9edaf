"""Authentication checked from outside: the client's keys against Debian's
python3-cryptography on the P-192 curve (the public key of `genauthkey`,
"auth.cfg" and its mode, the private key kept out of the log), and the
dedicated server's challenges answered by protocol peers with that library's
ECDH: local users, the master domain through the fake master, a client let
past a full server, and challenges that differ between servers started
together. GLIMMERHAVN_PROGRAM names the program."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from cryptography.hazmat.primitives.asymmetric import ec

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
from peers import messages, waitall  # noqa: E402
import protocol  # noqa: E402
from joining_check import tigerhash  # noqa: E402
from privileges_check import Server, disconnectdata, join, privilegelists, texts, welcomed  # noqa: E402
from session_check import HeadlessClient, serve  # noqa: E402

PROGRAM = os.environ.get("GLIMMERHAVN_PROGRAM", "")
CURVE = ec.SECP192R1()
WAIT = 20.0


def hextext(n):
    """A number as the program writes keys: lowercase hex in groups of four."""
    h = format(n, "x")
    return "0" * (-len(h) % 4) + h


def pubkeytext(scalar):
    """'-' for an odd y, '+' for an even one, then x."""
    pub = ec.derive_private_key(scalar, CURVE).public_key().public_numbers()
    return ("-" if pub.y & 1 else "+") + hextext(pub.x)


def answer(scalar, challenge):
    """x of the private scalar times the challenge point, by ECDH."""
    prefix = b"\x03" if challenge[0] == "-" else b"\x02"
    point = ec.EllipticCurvePublicKey.from_encoded_point(CURVE, prefix + int(challenge[1:], 16).to_bytes(24, "big"))
    return ec.derive_private_key(scalar, CURVE).exchange(ec.ECDH(), point).hex()


BOB = 0x1F2E3D4C5B6A79881726354453627180A0B0C0D0E0F01
OTHER = 0x7777


def runclient(home, script):
    """The headless client in a home of its own, running the script to its
    quit; returns its log lines."""
    env = dict(os.environ, HOME=home, SDL_AUDIODRIVER="dummy")
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    env.pop("DISPLAY", None)
    subprocess.run([os.path.abspath(PROGRAM), "-e", "-q" + home, "-glog.txt", "-x" + script], cwd=home, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    with open(os.path.join(home, "log.txt"), encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def challenges(client):
    return messages(client, "msgauthchallenge")


def users(domain="dom"):
    return "serverauth %s\nadduser bob %s %s a\n" % (domain, domain, pubkeytext(BOB))


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class ClientKeys(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="glimmerhavn-keys-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def test_genauthkey_matches_the_curve_and_auth_cfg_restores_it(self):
        # An older, world-readable file is narrowed when written.
        cfg = os.path.join(self.home, "auth.cfg")
        with open(cfg, "w") as f:
            f.write("// old\n")
        os.chmod(cfg, 0o644)
        lines = runclient(self.home, "authkey bob (genauthkey mysecret) dom; saveauthkeys; quit")
        self.assertIn("saved authkeys to auth.cfg", lines)
        self.assertEqual(stat.S_IMODE(os.stat(cfg).st_mode), 0o600)
        with open(cfg) as f:
            saved = f.read().split()
        self.assertEqual((saved[0], saved[1], saved[3]), ("authkey", '"bob"', '"dom"'), saved)
        private = saved[2].strip('"')
        public = pubkeytext(int(private, 16))
        self.assertIn("public key: " + public, lines)
        # Shown on the console, never written to the log.
        self.assertFalse(any(private in l for l in lines), lines)

        lines = runclient(self.home, "echo (concat has (hasauthkey bob dom) (hasauthkey bob other) "
                                     "(getpubkey dom)); genauthkey \"\"; quit")
        self.assertIn("has 1 0 " + public, lines)
        self.assertIn("you must specify a secret password", lines)


# Client requests the kit does not delimit by itself.
FORMATS = dict(protocol.FORMATS, msgsetteam="is")


def requests(server):
    """The (name, fields) of every channel-1 message the kit's server got,
    up to the first it cannot delimit in each packet."""
    out = []
    for _, p in server.received:
        if p.channel != 1:
            continue
        r = protocol.Reader(p.data)
        while r.remaining() > 0:
            t = protocol.TYPES[r.int()]
            if t.size:
                out.append((t.name, [r.int() for _ in range(t.size - 1)]))
            elif t.name in FORMATS:
                readers = {"i": r.int, "s": r.string}
                out.append((t.name, [readers[c]() for c in FORMATS[t.name]]))
            else:
                break
    return out


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class ClientRequests(unittest.TestCase):
    ASKED = ("msgsetmaster", "msgkick", "msgspectator", "msgsetteam", "msgmastermode", "msgclearbans",
             "msgauthtry", "msgauthkick")

    def test_master_and_admin_commands(self):
        key = hextext(BOB)
        commands = ("setmaster 1; setmaster 0; setmaster hunter2; "
                    "setmaster hunter2 5; setmaster 1 5; setmaster \"\"; kick 0 self; kick 5 bye; spectator 1 \"\"; "
                    "spectator 0 5; setteam 5 evil; mastermode 2; clearbans; authkey bob %s dom; authkey bob %s \"\"; "
                    "auth nokey; dauth dom; auth \"\"; sauth; authkick 5 spam; authkick 0 self; "
                    "echo (concat hash (hashpwd hunter2) (getservauth))")
        port = peers.freeport(1)
        server = peers.Server(port)
        client = HeadlessClient("connect 127.0.0.1 %d" % port)
        self.addCleanup(client.close)
        self.assertTrue(serve(server, lambda: server.peers), "the client never connected")
        peer = server.peers[0]
        server.send(peer, 1, protocol.encode("msgserverinfo", 0, 260, 99, 0, "kit", "dom"))
        self.assertTrue(serve(server, lambda: any(n == "msgconnect" for n, _ in requests(server))))
        # Client 5 is in the game, so the commands can name it.
        server.send(peer, 1, protocol.encode("msgwelcome") + protocol.encode("msgmapchange", "arena", 0, 0) +
                    protocol.encode("msginitclient", 5, "eve", "good", 0))
        self.assertTrue(client.waitfor("join: eve", server=server), client.lines())
        client.run(commands % (key, key))
        self.assertTrue(serve(server, lambda: any(n == "msgauthkick" for n, _ in requests(server))), client.lines())
        asked = [(n, f) for n, f in requests(server) if n in self.ASKED]
        self.assertEqual(asked, [
            ("msgsetmaster", [0, 1, ""]),
            ("msgsetmaster", [0, 0, ""]),
            ("msgsetmaster", [0, 1, tigerhash("0 99 hunter2")]),
            ("msgsetmaster", [5, 1, ""]),
            ("msgkick", [5, "bye"]),
            ("msgspectator", [0, 1]),
            ("msgspectator", [5, 0]),
            ("msgsetteam", [5, "evil"]),
            ("msgmastermode", [2]),
            ("msgclearbans", []),
            ("msgauthtry", ["dom", "bob"]),
            ("msgauthtry", ["", "bob"]),
            ("msgauthtry", ["dom", "bob"]),
            ("msgauthkick", ["", "bob", 5, "spam"]),
        ])
        self.assertTrue(client.waitfor("hash %s dom" % tigerhash("0 99 hunter2"), server=server), client.lines())
        self.assertEqual(client.quit(), 0)
        # Neither the password nor the private key reached the log.
        log = "\n".join(client.lines())
        self.assertNotIn("hunter2", log)
        self.assertNotIn(key, log)


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class ServerAuth(unittest.TestCase):
    def test_local_user_answered_by_ecdh(self):
        with Server(users()) as server:
            a, acn, _ = join(server, "A")
            b, bcn, _ = join(server, "B", [a])
            both = [a, b]
            # Unknown users get no challenge.
            a.sendmessages(("msgauthtry", "dom", "zed"), ("msgauthtry", "dom", "bob"))
            self.assertTrue(waitall(both, lambda: challenges(a)), server.logtext())
            self.assertEqual(len(challenges(a)), 1)
            domain, rid, challenge = challenges(a)[0]
            self.assertEqual(domain, "dom")
            # A wrong answer gives nothing.
            b.sendmessages(("msgauthtry", "dom", "bob"))
            self.assertTrue(waitall(both, lambda: challenges(b)), server.logtext())
            _, brid, bchallenge = challenges(b)[0]
            b.sendmessages(("msgauthanswer", "dom", brid, answer(OTHER, bchallenge)))
            a.sendmessages(("msgauthanswer", "dom", rid, answer(BOB, challenge)))
            want = "A claimed admin as '\x0cs\x0c5bob\x0cr' [\x0cs\x0c0dom\x0cr]"
            self.assertTrue(waitall(both, lambda: want in texts(b)), server.logtext())
            self.assertEqual(privilegelists(b)[-1], (0, {acn: 3}))
            self.assertEqual(len(privilegelists(b)), 1)
            self.assertEqual(server.stop(), 0)

    def test_master_domain_through_the_fake_master(self):
        with peers.FakeMaster() as master:
            init = "masterport %d\n" % master.port
            with Server(init, master="127.0.0.1") as server:
                a, acn, _ = join(server, "A")
                a.sendmessages(("msgauthtry", "", "bob"))
                self.assertTrue(master.waitforline(lambda l: l == "reqauth 1 bob"), master.lines)
                self.assertTrue(waitall([a], lambda: challenges(a)), server.logtext())
                self.assertEqual(challenges(a)[0], ["", 1, "challenge1"])
                a.sendmessages(("msgauthanswer", "", 1, "00ab12"))
                self.assertTrue(master.waitforline(lambda l: l == "confauth 1 00ab12"), master.lines)
                want = "A claimed auth as '\x0cs\x0c5bob\x0cr'"
                self.assertTrue(waitall([a], lambda: want in texts(a)), server.logtext())
                self.assertEqual(privilegelists(a)[-1], (0, {acn: 2}))
                self.assertEqual(server.stop(), 0)

    def test_full_server_admits_a_user_of_its_domain(self):
        with Server(users(), options=["-c1"]) as server:
            first, _, _ = join(server, "first")
            self.assertTrue(welcomed(first))
            # (key answering, admitted)
            for scalar, admitted in ((OTHER, False), (BOB, True)):
                with self.subTest(admitted=admitted):
                    c = peers.Client(server.port)
                    self.assertTrue(waitall([c, first], lambda: c.serverinfo() is not None), server.logtext())
                    c.sendmessages(("msgconnect", "bob", 0, "", "dom", "bob"))
                    self.assertTrue(waitall([c, first], lambda: challenges(c) or c.disconnected), server.logtext())
                    self.assertFalse(c.disconnected, disconnectdata(c))
                    _, rid, challenge = challenges(c)[0]
                    c.sendmessages(("msgauthanswer", "dom", rid, answer(scalar, challenge)))
                    self.assertTrue(waitall([c, first], lambda: welcomed(c) or c.disconnected), server.logtext())
                    if admitted:
                        self.assertTrue(welcomed(c))
                        cn = c.serverinfo()[0]
                        self.assertTrue(waitall([c, first], lambda: privilegelists(first) and
                                                privilegelists(first)[-1] == (0, {cn: 3})), server.logtext())
                    else:
                        self.assertEqual(disconnectdata(c), [7])
            self.assertEqual(server.stop(), 0)

    def test_servers_started_together_issue_different_challenges(self):
        with Server(users()) as one, Server(users()) as two:
            got = []
            for server in (one, two):
                a, _, _ = join(server, "A")
                a.sendmessages(("msgauthtry", "dom", "bob"))
                self.assertTrue(waitall([a], lambda: challenges(a)), server.logtext())
                got.append(challenges(a)[0])
            # The same request on the same user list, asked of each.
            self.assertEqual(got[0][:2], got[1][:2])
            self.assertNotEqual(got[0][2], got[1][2])
            self.assertEqual(one.stop(), 0)
            self.assertEqual(two.stop(), 0)


if __name__ == "__main__":
    unittest.main()
