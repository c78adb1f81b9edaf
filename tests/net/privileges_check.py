"""Privileges, master modes, kicks and bans on the dedicated server, met by
protocol peers: claiming and releasing master, admin by password (hashes from
rhash), a kick's ban and its clearing, `ipban` in server-init.cfg,
`publicserver 1`, and the fake master's global bans.
GLIMMERHAVN_PROGRAM names the program."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
from peers import messages, waitall  # noqa: E402
import protocol  # noqa: E402
from joining_check import tigerhash  # noqa: E402

PROGRAM = os.environ.get("GLIMMERHAVN_PROGRAM", "")
T = {t.name: t.number for t in protocol.TYPES}

# Loaded machine: generous waits, never a measured duration.
WAIT = 20.0


def texts(client):
    return [f[0] for f in messages(client, "msgservertext")]


def disconnectdata(client):
    return [e[1] for e in client.events if isinstance(e, tuple)]


def privilegelists(client):
    """Every msgprivileges received: (master mode, {client number: privilege})."""
    out = []
    for p in client.received:
        if p.channel != 1:
            continue
        r = protocol.Reader(p.data)
        while r.remaining() > 0:
            n = r.int()
            name = protocol.TYPES[n].name if 0 <= n < len(protocol.TYPES) else "?"
            if name == "msgservertext":
                r.string()
            elif name == "msgprivileges":
                mode, held = r.int(), {}
                while True:
                    cn = r.int()
                    if cn < 0 or r.overread:
                        break
                    held[cn] = r.int()
                out.append((mode, held))
            else:
                break
    return out


class Server(peers.DedicatedServer):
    def __init__(self, init="", options=(), master=None):
        super().__init__(PROGRAM, options=options, master=master)
        with open(os.path.join(self.home, "server-init.cfg"), "w") as f:
            f.write('maprotation "ffa" "m1"\n' + init)

    def __enter__(self):
        super().__enter__()
        assert self.waitforlog("dedicated server started", WAIT), self.logtext()
        return self


def welcomed(client):
    return any(p.channel == 1 and p.data[:1] == bytes([T["msgwelcome"]]) for p in client.received)


def join(server, name, others=(), password=""):
    """A new peer that joins; returns (client, number, session id) once it is
    welcomed or dropped."""
    c = peers.Client(server.port)
    assert c.waitfor(lambda c: c.serverinfo() is not None or c.disconnected, WAIT), server.logtext()
    info = c.serverinfo()
    if info is None:
        return c, None, None
    cn, sid = info[0], info[2]
    hashed = tigerhash("%d %d %s" % (cn, sid, password)) if password else ""
    c.sendmessages(("msgconnect", name, 0, hashed, "", ""))
    waitall([c] + list(others), lambda: welcomed(c) or c.disconnected)
    return c, cn, sid


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
class Privileges(unittest.TestCase):
    def test_claims_admin_kick_ban_and_clearing(self):
        with Server(options=["-pboss"]) as server:
            a, acn, _ = join(server, "A")
            b, bcn, bsid = join(server, "B", [a])
            both = [a, b]
            self.assertTrue(welcomed(a) and welcomed(b), server.logtext())

            a.sendmessages(("msgsetmaster", acn, 1, ""))
            for c in both:
                self.assertTrue(waitall(both, lambda: "A claimed master" in texts(c)), server.logtext())
                self.assertTrue(waitall(both, lambda: (0, {acn: 1}) in privilegelists(c)))
            b.sendmessages(("msgsetmaster", bcn, 1, ""))
            self.assertTrue(waitall(both, lambda: "Master is already claimed." in texts(b)), server.logtext())
            self.assertNotIn("Master is already claimed.", texts(a))

            # Releasing the last privilege opens the server.
            a.sendmessages(("msgmastermode", 2))
            self.assertTrue(waitall(both, lambda: [2] in messages(b, "msgmastermode")), server.logtext())
            a.sendmessages(("msgsetmaster", acn, 0, ""))
            self.assertTrue(waitall(both, lambda: "A relinquished master" in texts(b)), server.logtext())
            self.assertEqual(privilegelists(b)[-1], (0, {}))

            # The admin password's hash gives admin; the admin kicks A.
            b.sendmessages(("msgsetmaster", bcn, 1, tigerhash("%d %d boss" % (bcn, bsid))))
            self.assertTrue(waitall(both, lambda: "B claimed admin" in texts(a)), server.logtext())
            self.assertEqual(privilegelists(a)[-1], (0, {bcn: 3}))
            b.sendmessages(("msgkick", acn, "for \x0c3testing"))
            self.assertTrue(waitall(both, lambda: a.disconnected), server.logtext())
            self.assertEqual(disconnectdata(a), [3])
            self.assertTrue(waitall([b], lambda: "B kicked A because: for testing" in texts(b)), server.logtext())

            # The kicked address is banned until the bans are cleared.
            again, _, _ = join(server, "A", [b])
            self.assertEqual(disconnectdata(again), [5], server.logtext())
            b.sendmessages(("msgclearbans",))
            self.assertTrue(waitall([b], lambda: "cleared all bans" in texts(b)), server.logtext())
            back, _, _ = join(server, "A", [b])
            self.assertTrue(welcomed(back), server.logtext())
            self.assertEqual(server.stop(), 0)

    def test_ipban_in_server_init(self):
        # (init line, disconnect data of a new client or None when welcomed)
        cases = [
            ("ipban 127.0.0.0/8\n", 5),
            ("ipban 127.0.0.2\n", None),
            ("ipban x\n", None),        # no octet: refused instead of banning everyone
            ("ipban \"\"\n", None),
        ]
        for init, expect in cases:
            with self.subTest(init=init), Server(init) as server:
                c, _, _ = join(server, "carol")
                if expect is None:
                    self.assertTrue(welcomed(c), server.logtext())
                else:
                    self.assertEqual(disconnectdata(c), [expect], server.logtext())
                if "x" in init or '""' in init:
                    self.assertIn("ipban: not an address", server.logtext())
                self.assertEqual(server.stop(), 0)

    def test_publicserver_needs_auth_and_limits_modes(self):
        with Server("publicserver 1\n", options=["-pboss"]) as server:
            a, acn, asid = join(server, "A")
            b, bcn, _ = join(server, "B", [a])
            both = [a, b]
            b.sendmessages(("msgsetmaster", bcn, 1, ""))
            want = "This server requires you to use the \"/auth\" command to claim master."
            self.assertTrue(waitall(both, lambda: want in texts(b)), server.logtext())
            # An admin may give master; that master may not lock the server.
            a.sendmessages(("msgsetmaster", acn, 1, tigerhash("%d %d boss" % (acn, asid))))
            self.assertTrue(waitall(both, lambda: "A claimed admin" in texts(b)), server.logtext())
            a.sendmessages(("msgsetmaster", bcn, 1, ""))
            self.assertTrue(waitall(both, lambda: "B claimed master" in texts(b)), server.logtext())
            b.sendmessages(("msgmastermode", 2))
            self.assertTrue(waitall(both, lambda: "mastermode 2 is disabled on this server" in texts(b)),
                            server.logtext())
            b.sendmessages(("msgmastermode", 1))
            self.assertTrue(waitall(both, lambda: [1] in messages(a, "msgmastermode")), server.logtext())
            self.assertEqual(server.stop(), 0)

    def test_global_bans_from_the_master(self):
        with peers.FakeMaster() as master:
            with Server("masterport %d\n" % master.port, master="127.0.0.1") as server:
                self.assertTrue(master.waitforline(lambda l: l.startswith("regserv")), server.logtext())
                a, _, _ = join(server, "A")
                self.assertTrue(welcomed(a), server.logtext())
                master.push("addgban garbage")
                master.push("addgban 127.0.0.1")
                self.assertTrue(waitall([a], lambda: a.disconnected), server.logtext())
                self.assertEqual(disconnectdata(a), [5])
                refused, _, _ = join(server, "A")
                self.assertEqual(disconnectdata(refused), [5], server.logtext())
                master.push("cleargbans")
                # The line travels on its own connection: try until it arrived.
                for _ in range(20):
                    back, _, _ = join(server, "A")
                    if welcomed(back):
                        break
                self.assertTrue(welcomed(back), server.logtext())
                self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
