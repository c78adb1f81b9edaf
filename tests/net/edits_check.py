"""Cooperative editing through the real dedicated server as users meet it:
a new map, an entity and a map variable made by one headless client reach
another, and both save byte-identical map files (compared with cmp); and a
protocol peer relays a clipboard and an undo step with huge declared
lengths and random bytes, which the headless client reads past without a
large allocation and stays in step; a variant colour one client gives a
face reads back on the other; and in a mode without cooperative editing
the edit toggle is refused. GLIMMERHAVN_PROGRAM names the program."""

import gzip
import os
import random
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "kit"))

import peers  # noqa: E402
from peers import waitall  # noqa: E402
import protocol  # noqa: E402
from session_check import HeadlessClient  # noqa: E402

PROGRAM = os.environ.get("GLIMMERHAVN_PROGRAM", "")
T = {t.name: t.number for t in protocol.TYPES}

# Loaded machine: generous waits, never a measured duration.
WAIT = 60.0
SELECTION = (0, 0, 0, 1, 1, 1, 16, 0, 0, 2, 0, 2, 0)


def peakrss(pid):
    """The process's peak resident size in KiB (VmHWM)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def savedmap(client, name="t"):
    return os.path.join(client.home, "packages", "base", name + ".ogz")


def mapbytes(client, name):
    with gzip.open(savedmap(client, name)) as f:
        return f.read()


def saidvar(name, colour):
    v = int(colour, 16)
    return '%s set map var "minimapcolour" to %s (%d, %d, %d)' % (name, colour, v >> 16, (v >> 8) & 255, v & 255)


class Server(peers.DedicatedServer):
    def __init__(self, init=b""):
        super().__init__(PROGRAM)
        if init:
            with open(os.path.join(self.home, "server-init.cfg"), "wb") as f:
                f.write(init)

    def __enter__(self):
        super().__enter__()
        assert self.waitforlog("dedicated server started", WAIT), self.logtext()
        return self


@peers.needs(PROGRAM, "GLIMMERHAVN_PROGRAM names the program")
def underci():
    # Under CI the test command gives a display: its absence is a failure.
    ci = os.environ.get("CI", "")
    return ci not in ("", "0", "false")


class Editing(unittest.TestCase):
    def test_edits_of_one_client_reach_another_and_both_save_the_same_map(self):
        with Server() as server:
            # The first join starts cooperative editing. The edits wait
            # until both have joined; the saves until the edits arrived.
            a = HeadlessClient("name alice; connect 127.0.0.1 %d" % server.port)
            b = HeadlessClient("name bob; connect 127.0.0.1 %d" % server.port)
            try:
                self.assertTrue(a.waitforgame() and a.waitfor("join: bob"), a.lines())
                self.assertTrue(b.waitforgame() and b.waitfor("join: alice"), b.lines())
                a.run("edittoggle; newmap 10; newent light 64 255 128 0 0; minimapcolour 0x102030")
                said = 'alice set map var "minimapcolour" to 0x102030 (16, 32, 48)'
                self.assertTrue(a.waitfor(said), a.lines())
                self.assertTrue(b.waitfor(said), b.lines())
                for c in (a, b):
                    c.run("savemap t; echo saved")
                self.assertTrue(a.waitfor("saved", WAIT), a.lines())
                self.assertTrue(b.waitfor("saved", WAIT), b.lines())
                self.assertEqual(a.quit(), 0)
                self.assertEqual(b.quit(), 0)
                lines = b.lines()
                self.assertIn("join: alice", lines)
                self.assertIn("alice started a new map of size 10", lines)
                self.assertIn('alice set map var "minimapcolour" to 0x102030 (16, 32, 48)', lines)
                self.assertIn('alice set map var "minimapcolour" to 0x102030 (16, 32, 48)', a.lines())
                self.assertTrue(os.path.getsize(savedmap(a)) > 0)
                same = subprocess.run(["cmp", savedmap(a), savedmap(b)], capture_output=True, text=True)
                self.assertEqual(same.returncode, 0, same.stdout + same.stderr)
                # The entity is in the file: one entity after the header.
                header = subprocess.run(["zcat", savedmap(b)], capture_output=True, check=True).stdout
                self.assertEqual(header[:4], b"OCTA")
                self.assertEqual(int.from_bytes(header[16:20], "little"), 1, header[:40].hex())
            finally:
                a.close()
                b.close()

    def test_entity_edits_and_their_undo_reach_another_client(self):
        with Server() as server:
            a = HeadlessClient("name alice; connect 127.0.0.1 %d" % server.port)
            b = HeadlessClient("name bob; connect 127.0.0.1 %d" % server.port)
            try:
                self.assertTrue(a.waitforgame() and a.waitfor("join: bob"), a.lines())
                self.assertTrue(b.waitforgame() and b.waitfor("join: alice"), b.lines())

                def editandsave(commands, colour, name):
                    # A map variable after the edits: once it is seen the
                    # edits sent before it on the same channel have arrived.
                    a.run("%s; minimapcolour %s" % (commands, colour))
                    v = int(colour, 16)
                    said = 'alice set map var "minimapcolour" to %s (%d, %d, %d)' % (colour, v >> 16, (v >> 8) & 255, v & 255)
                    self.assertTrue(b.waitfor(said, WAIT), b.lines())
                    for c in (a, b):
                        c.run("savemap %s; echo saved %s" % (name, name))
                        self.assertTrue(c.waitfor("saved " + name, WAIT), c.lines())
                    paths = [os.path.join(c.home, "packages", "base", name + ".ogz") for c in (a, b)]
                    same = subprocess.run(["cmp"] + paths, capture_output=True, text=True)
                    self.assertEqual(same.returncode, 0, same.stdout + same.stderr)
                    header = subprocess.run(["zcat", paths[1]], capture_output=True, check=True).stdout
                    return int.from_bytes(header[16:20], "little")

                # A light, then in a later frame (a step of its own) a sound
                # changed twice: the sound's edits of one selection are one
                # undo entry; undo takes the sound away, redo brings it back.
                edits = ("edittoggle; newmap 10; entdrop 0; newent light 64 255 128 0 0; sleep 100 [entcancel; "
                         "newent sound 0 10; entset sound 0 20; entattr 1 30; echo edited]")
                a.run(edits)
                self.assertTrue(a.waitfor("edited", WAIT), a.lines())
                self.assertEqual(editandsave("echo", "0x102030", "u1"), 2)
                self.assertEqual(editandsave("undo", "0x203040", "u2"), 1)
                self.assertEqual(editandsave("redo", "0x304050", "u3"), 2)
            finally:
                a.close()
                b.close()

    def test_a_variant_colour_made_by_one_client_reads_back_on_another(self):
        # A selection takes its size from the edit cursor, which only a
        # client with a window picks: both run windowed on the display.
        display = os.environ.get("DISPLAY")
        self.assertTrue(display, "a display is needed (the test command runs under xvfb-run)")
        with Server() as server:
            a = HeadlessClient("name alice; connect 127.0.0.1 %d" % server.port, display)
            b = HeadlessClient("name bob; connect 127.0.0.1 %d" % server.port, display)
            try:
                self.assertTrue(a.waitforgame() and a.waitfor("join: bob"), a.lines())
                self.assertTrue(b.waitforgame() and b.waitfor("join: alice"), b.lines())
                a.run("edittoggle; newmap 10")
                self.assertTrue(b.waitfor("alice started a new map of size 10", WAIT), b.lines())
                # Every face of the floor cube at the middle: whatever face
                # each client's cursor gave its selection, both read it.
                b.run("edittoggle; editinview 0; setselpos 512 512 504; "
                      "waitcolour = [if (=s (getvcolor (getseltex)) \"0.5 0.5 0.5\") "
                      "[echo (concat theirs (getvcolor (getseltex)))] [sleep 100 waitcolour]]; waitcolour")
                a.run("editinview 0; allfaces 1; setselpos 512 512 504; vcolor 0.5 0.5 0.5; "
                      "echo (concat mine (getvcolor (getseltex)))")
                self.assertTrue(a.waitfor("mine 0.5 0.5 0.5", WAIT), a.lines())
                self.assertTrue(b.waitfor("theirs 0.5 0.5 0.5", WAIT), b.lines())
                self.assertEqual(a.quit(), 0)
                self.assertEqual(b.quit(), 0)
            finally:
                a.close()
                b.close()

    # Copy, paste, delete and undo need a selection with a size, which only
    # the edit cursor of a windowed client makes: the editor runs on the
    # test's display (xvfb-run), the other clients headless.
    @unittest.skipUnless(os.environ.get("DISPLAY") or underci(), "the editing client needs a display (xvfb-run)")
    def test_copy_paste_delete_and_undo_give_both_clients_the_same_map(self):
        with Server() as server:
            a = HeadlessClient("name alice; connect 127.0.0.1 %d" % server.port, display=os.environ["DISPLAY"])
            b = HeadlessClient("name bob; connect 127.0.0.1 %d" % server.port)
            try:
                self.assertTrue(a.waitforgame() and a.waitfor("join: bob"), a.lines())
                self.assertTrue(b.waitforgame() and b.waitfor("join: alice"), b.lines())

                def editandsave(commands, colour, name):
                    # The variable follows the edits on the same channel.
                    a.run("%s; minimapcolour %s" % (commands, colour))
                    self.assertTrue(b.waitfor(saidvar("alice", colour), WAIT), b.lines())
                    for c in (a, b):
                        c.run("savemap %s; echo saved %s" % (name, name))
                        self.assertTrue(c.waitfor("saved " + name, WAIT), c.lines())
                    return mapbytes(a, name), mapbytes(b, name)

                a.run("edittoggle; newmap 10; editinview 0; echo (concat editing $editing)")
                self.assertTrue(a.waitfor("editing 1", WAIT), a.lines())
                # A ground cube copied into the air; a later frame deletes a
                # ground cube and a third undoes the delete alone.
                a1, b1 = editandsave("setselpos 512 512 504; copy; setselpos 256 256 600; paste", "0x102030", "p1")
                a2, b2 = editandsave("setselpos 512 512 504; delcube", "0x203040", "p2")
                a3, b3 = editandsave("undo", "0x304050", "p3")
                self.assertEqual(a1, b1)
                self.assertEqual(a2, b2)
                self.assertEqual(a3, b3)
                # The delete changed the world and its undo changed it again
                # (the files differ in their map variable too, so the
                # pasted state is not compared).
                self.assertNotEqual(a1[300:], a2[300:])
                self.assertNotEqual(a2[300:], a3[300:])
                self.assertEqual(a.quit(), 0)
                self.assertEqual(b.quit(), 0)
            finally:
                a.close()
                b.close()

    @unittest.skipUnless(os.environ.get("DISPLAY") or underci(), "the editing client needs a display (xvfb-run)")
    def test_a_client_joining_after_a_copy_gets_the_clipboard_before_the_next_paste(self):
        with Server() as server:
            a = HeadlessClient("name alice; connect 127.0.0.1 %d" % server.port, display=os.environ["DISPLAY"])
            c = None
            try:
                self.assertTrue(a.waitforgame(), a.lines())
                a.run("edittoggle; newmap 10; editinview 0; echo (concat editing $editing)")
                self.assertTrue(a.waitfor("editing 1", WAIT), a.lines())
                a.run("setselpos 512 512 504; copy; echo copied")
                self.assertTrue(a.waitfor("copied", WAIT), a.lines())
                c = HeadlessClient("name carol; connect 127.0.0.1 %d" % server.port)
                self.assertTrue(c.waitforgame() and c.waitfor("join: alice"), c.lines())
                self.assertTrue(a.waitfor("join: carol", WAIT), a.lines())
                # Carol takes Alice's world; she never saw the copy.
                a.run("sendmap")
                self.assertTrue(c.waitfor(lambda ls: any("alice sent a map to server" in l for l in ls), WAIT), c.lines())
                # Both take the uploaded map, so that they start alike (a
                # world read from a file is built as the reader builds it).
                for k in (a, c):
                    k.run("getmap")
                    self.assertTrue(k.waitfor("received map", WAIT), k.lines())
                a.run("setselpos 256 256 600; paste; minimapcolour 0x405060")
                self.assertTrue(c.waitfor(saidvar("alice", "0x405060"), WAIT), c.lines())
                for k in (a, c):
                    k.run("savemap q; echo saved q")
                    self.assertTrue(k.waitfor("saved q", WAIT), k.lines())
                self.assertEqual(mapbytes(a, "q"), mapbytes(c, "q"))
                # The paste changed Alice's map: without the clipboard Carol's
                # would lack the cube.
                a.run("undo; savemap r; echo saved r")
                self.assertTrue(a.waitfor("saved r", WAIT), a.lines())
                self.assertNotEqual(mapbytes(a, "q"), mapbytes(a, "r"))
                self.assertEqual(a.quit(), 0)
                self.assertEqual(c.quit(), 0)
            finally:
                a.close()
                if c:
                    c.close()

    def test_hostile_relayed_blocks_are_read_past(self):
        rng = random.Random(88)
        noise = bytes(rng.randrange(256) for _ in range(30000))
        with Server() as server:
            peer = peers.Client(server.port)
            self.assertIsNotNone(peer.join("tester"))
            self.assertTrue(waitall([peer], lambda: any(p.channel == 1 and p.data[:1] == bytes([T["msgwelcome"]])
                                                        for p in peer.received), WAIT))
            # A copy with a clipboard that claims 2 GiB unpacked.
            peer.send(1, protocol.encode("msgcopy", *SELECTION) + protocol.encode("msgclipboard", 2**31 - 1, len(noise))
                      + noise)
            b = HeadlessClient("name bob; connect 127.0.0.1 %d" % server.port)
            try:
                # Bob arrived after the copy: the paste brings him the clipboard.
                self.assertTrue(b.waitfor("join: tester", WAIT, server=peer), b.lines())
                peer.send(1, protocol.encode("msgpaste", *SELECTION))
                peer.send(1, protocol.encode("msgundo", 2**31 - 1, len(noise)) + noise)
                peer.send(1, protocol.encode("msgundo", 0x100000, len(noise)) + noise)
                peer.sendmessages(("msgeditvar", 0, "minimapcolour", 0x405060))
                said = 'tester set map var "minimapcolour" to 0x405060 (64, 80, 96)'
                self.assertTrue(b.waitfor(said, WAIT, server=peer), b.lines())
                # Far below the 2 GiB the blocks claim.
                self.assertLess(peakrss(b.process.pid), 1024 * 1024)
                self.assertEqual(b.quit(), 0, b.lines())
                self.assertTrue(peer.connected and not peer.disconnected)
            finally:
                b.close()

    def test_edit_mode_is_refused_outside_cooperative_editing(self):
        with Server(b'maprotation "ffa" "havnhall"\n') as server:
            a = HeadlessClient("name alice; connect 127.0.0.1 %d" % server.port)
            try:
                self.assertTrue(a.waitfor("game mode is ffa", WAIT), a.lines())
                a.run("edittoggle; echo (concat editing $editing)")
                self.assertTrue(a.waitfor("editing 0", WAIT), a.lines())
                self.assertIn("editing in multiplayer requires coop edit mode (1)", a.lines())
                self.assertEqual(a.quit(), 0)
            finally:
                a.close()


if __name__ == "__main__":
    unittest.main()
