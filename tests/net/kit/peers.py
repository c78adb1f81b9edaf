"""Test peers for the game protocol, built on Debian's python3-enet (the real
ENet library, not our code), and helpers around them:

  Client          an ENet client with 3 channels that logs every packet by
                  channel and can answer msgserverinfo with msgconnect
  Server          an ENet host that accepts clients and logs their packets
  freeport        a UDP port above 30000 free on 127.0.0.1 (with the next one,
                  the info port, free as well)
  DedicatedServer runs the game's dedicated server in a fresh home folder
  FakeMaster      a master server on 127.0.0.1 that speaks the master's lines
  needs           skips a check for want of something, or fails it under CI

Everything binds to 127.0.0.1; nothing is sent anywhere else.
"""

import functools
import os
import random
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

import enet

import protocol

LOOPBACK = "127.0.0.1"


def underci():
    """Under CI the test command has installed every tool the checks use and
    names the program: what would skip for want of one fails instead."""
    return os.environ.get("CI", "") not in ("", "0", "false")


def needs(present, why):
    """Decorates a test or a test class that needs what `why` names: runs it
    when present is true, else skips it, or under CI fails it."""
    if present:
        return lambda thing: thing
    if not underci():
        return unittest.skip(why)

    def fail(self, *args, **kwargs):
        self.fail(why + " (CI is set: the test command provides it)")

    def failing(thing):
        if isinstance(thing, type):
            thing.setUp = fail
            return thing
        return functools.wraps(thing)(fail)
    return failing


def _address(port, host=LOOPBACK):
    if not host.startswith("127."):
        raise ValueError("test peers stay on 127.0.0.0/8")
    return enet.Address(host.encode(), port)


def _ephemeralstart():
    """The first port the system hands out to unbound sockets (every client
    host of the kit takes one), or None when it cannot be read."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def freeport(count=2, low=30001, high=None):
    """A port p above 30000 such that p .. p + count - 1 are free for UDP (and
    TCP) on 127.0.0.1 right now. Below the system's ephemeral ports where
    there is room, so that the many client hosts of a test cannot take it
    between this check and the server's bind."""
    if high is None:
        start = _ephemeralstart()
        high = start if start is not None and start - low >= 1000 else 60000
    for _ in range(200):
        p = random.randint(low, high - count)
        socks = []
        try:
            for q in range(p, p + count):
                for kind in (socket.SOCK_DGRAM, socket.SOCK_STREAM):
                    s = socket.socket(socket.AF_INET, kind)
                    socks.append(s)
                    s.bind((LOOPBACK, q))
            return p
        except OSError:
            continue
        finally:
            for s in socks:
                s.close()
    raise RuntimeError("no free port")


class Packet:
    def __init__(self, channel, data, flags=0):
        self.channel = channel
        self.data = bytes(data)
        self.flags = flags

    def messages(self):
        return protocol.decode(self.data)

    def __repr__(self):
        return "<ch%d %s>" % (self.channel, self.data.hex())


class Client:
    """One connection to a server. `received` logs every packet in arrival
    order; `events` logs connects and disconnects."""

    def __init__(self, port, host=LOOPBACK, channels=3):
        self.host = enet.Host(None, 1, channels, 0, 0)
        self.peer = self.host.connect(_address(port, host), channels, 0)
        self.connected = False
        self.disconnected = False
        self.received = []
        self.events = []

    def service(self, millis=10):
        """Handles what has arrived within millis; returns the new packets."""
        new = []
        e = self.host.service(millis)
        while e.type != enet.EVENT_TYPE_NONE:
            if e.type == enet.EVENT_TYPE_CONNECT:
                self.connected = True
                self.events.append("connect")
            elif e.type == enet.EVENT_TYPE_DISCONNECT:
                self.disconnected = True
                self.events.append(("disconnect", e.data))
            elif e.type == enet.EVENT_TYPE_RECEIVE:
                p = Packet(e.channelID, e.packet.data, e.packet.flags)
                self.received.append(p)
                new.append(p)
            e = self.host.service(0)
        return new

    def waitfor(self, test, timeout=5.0):
        """Services until test(self) holds; False after timeout seconds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if test(self):
                return True
            self.service(10)
        return test(self)

    def send(self, channel, data, reliable=True):
        flags = enet.PACKET_FLAG_RELIABLE if reliable else 0
        self.peer.send(channel, enet.Packet(bytes(data), flags))
        self.host.flush()

    def sendmessages(self, *messages, channel=1, reliable=True):
        """Sends (type, field...) tuples as one packet."""
        self.send(channel, b"".join(protocol.encode(*m) for m in messages), reliable)

    def serverinfo(self):
        """The fields of the first msgserverinfo received, or None."""
        for p in self.received:
            if p.channel != 1:
                continue
            for name, fields in p.messages():
                if name == "msgserverinfo":
                    return fields
        return None

    def join(self, name="tester", model=0, password="", domain="", user="", timeout=5.0):
        """Waits for msgserverinfo and answers it with msgconnect; returns the
        server info fields, or None when none came."""
        if not self.waitfor(lambda c: c.serverinfo() is not None or c.disconnected, timeout):
            return None
        info = self.serverinfo()
        if info is not None:
            self.sendmessages(("msgconnect", name, model, password, domain, user))
        return info

    def disconnect(self, timeout=1.0):
        self.peer.disconnect()
        self.waitfor(lambda c: c.disconnected, timeout)


class Server:
    """An ENet host on 127.0.0.1 that accepts clients; `received` logs
    (peer id, Packet) in arrival order."""

    def __init__(self, port, peers=8, channels=3):
        self.host = enet.Host(_address(port), peers, channels, 0, 0)
        self.port = port
        self.peers = []
        self.received = []
        self.disconnects = []

    def service(self, millis=10):
        e = self.host.service(millis)
        while e.type != enet.EVENT_TYPE_NONE:
            if e.type == enet.EVENT_TYPE_CONNECT:
                self.peers.append(e.peer)
            elif e.type == enet.EVENT_TYPE_DISCONNECT:
                self.disconnects.append(e.peer.incomingPeerID)
            elif e.type == enet.EVENT_TYPE_RECEIVE:
                self.received.append((e.peer.incomingPeerID, Packet(e.channelID, e.packet.data, e.packet.flags)))
            e = self.host.service(0)

    def send(self, peer, channel, data, reliable=True):
        flags = enet.PACKET_FLAG_RELIABLE if reliable else 0
        peer.send(channel, enet.Packet(bytes(data), flags))
        self.host.flush()


class DedicatedServer:
    """The game's dedicated server in a fresh home and working folder, on a
    free port (or the one given), with no master server (-m empty) unless
    master names one on 127.0.0.1. Use as a context manager."""

    def __init__(self, program, port=None, options=(), master=None):
        self.program = os.path.abspath(program)
        self.autoport = not port
        self.port = port or freeport(2)
        self.folder = tempfile.mkdtemp(prefix="glimmerhavn-server-")
        self.home = os.path.join(self.folder, "home")
        os.mkdir(self.home)
        self.log = os.path.join(self.folder, "log.txt")
        self.args = [self.program, "-d", "-q" + self.home, "-g" + self.log, "-j%d" % self.port]
        if master is None:
            self.args.append("-m")
        else:
            if not master.startswith("127."):
                raise ValueError("the master server must be on 127.0.0.0/8")
            self.args.append("-m" + master)
        self.args += list(options)
        self.process = None

    def start(self):
        env = dict(os.environ, HOME=self.home)
        for attempt in range(5):
            self.process = subprocess.Popen(self.args, cwd=self.folder, env=env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            # A port of the kit's choosing may be taken by another test
            # before the server binds it: then again on another.
            if not self.autoport or not self._lostport():
                break
            self.process.kill()
            self.process.wait()
            self.port = freeport(2)
            self.args = [a for a in self.args if not a.startswith("-j")] + ["-j%d" % self.port]
            os.remove(self.log)
        return self

    def _lostport(self, timeout=20.0):
        """Waits for the server to start or to fail binding its port; true
        on the latter."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            text = self.logtext()
            # The game port or the info port after it.
            if "could not create server host" in text or "could not create server info socket" in text:
                return True
            if "dedicated server started" in text or self.process.poll() is not None:
                return False
            time.sleep(0.02)
        return False

    def logtext(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def waitforlog(self, text, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if text in self.logtext():
                return True
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        return text in self.logtext()

    def stop(self, timeout=10.0):
        """Ends the server with SIGINT; returns its exit code."""
        if self.process is None:
            return None
        if self.process.poll() is None:
            self.process.send_signal(2)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


class FakeMaster:
    """A master server on 127.0.0.1 (TCP). Every line received is logged in
    `lines` as (connection number, text). Answers:
      "regserv N"      -> `register` ("succreg" by default; "failreg reason")
      "list"           -> the `servers` lines ("addserver host port"), then closes
      "reqauth N name" -> `auth(N, name)`: lines to send back (default: a
                          challenge "chalauth N <challenge>")
      "confauth N a"   -> `confirm(N, a)`: lines (default "succauth N")
    `push(line)` sends a line to every connected game server."""

    def __init__(self, port=None):
        self.port = port or freeport(1)
        self.register = "succreg"
        self.servers = []
        self.auth = lambda n, name: ["chalauth %d challenge%d" % (n, n)]
        self.confirm = lambda n, answer: ["succauth %d" % n]
        self.lines = []
        self.connections = []
        self.lock = threading.Lock()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((LOOPBACK, self.port))
        self.listener.listen(8)
        self.running = True
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while self.running:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                number = len(self.connections)
                self.connections.append(conn)
            threading.Thread(target=self._serve, args=(conn, number), daemon=True).start()

    def _send(self, conn, lines):
        for line in lines:
            conn.sendall(line.encode("latin-1") + b"\n")

    def _serve(self, conn, number):
        buf = b""
        try:
            while True:
                data = conn.recv(4096)
                if not data:
                    break
                buf += data
                while b"\n" in buf:
                    raw, buf = buf.split(b"\n", 1)
                    line = raw.decode("latin-1")
                    with self.lock:
                        self.lines.append((number, line))
                    words = line.split()
                    if not words:
                        continue
                    if words[0] == "regserv":
                        self._send(conn, [self.register])
                    elif words[0] == "list":
                        self._send(conn, self.servers)
                        conn.shutdown(socket.SHUT_RDWR)
                        return
                    elif words[0] == "reqauth" and len(words) >= 3:
                        self._send(conn, self.auth(int(words[1]), words[2]))
                    elif words[0] == "confauth" and len(words) >= 3:
                        self._send(conn, self.confirm(int(words[1]), words[2]))
        except OSError:
            pass
        finally:
            conn.close()

    def push(self, line):
        with self.lock:
            conns = list(self.connections)
        for c in conns:
            try:
                self._send(c, [line])
            except OSError:
                pass

    def waitforline(self, test, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self.lock:
                if any(test(l) for _, l in self.lines):
                    return True
            time.sleep(0.02)
        return False

    def close(self):
        self.running = False
        self.listener.close()
        with self.lock:
            for c in self.connections:
                try:
                    c.close()
                except OSError:
                    pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def serviceall(clients, seconds):
    """Services every client for that many seconds."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for c in clients:
            c.service(5)


def disconnectall(clients, others=(), timeout=2.0):
    """Disconnects the clients together, servicing the others meanwhile: one
    wait for all, so that a peer still connecting (which never hears back)
    cannot hold the others unserviced for a second each."""
    for c in clients:
        if not c.disconnected:
            c.peer.disconnect()
            c.host.flush()
    waitall(list(clients) + list(others), lambda: all(c.disconnected for c in clients), timeout)


def waitall(clients, test, timeout=20.0):
    """Services every client until the test holds; its last result."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if test():
            return True
        for c in clients:
            c.service(5)
    return test()


def messages(client, name):
    """Fields of every received channel-1 message of that name that the kit
    can delimit."""
    out = []
    for p in client.received:
        if p.channel != 1:
            continue
        try:
            for n, fields in p.messages():
                if n == name:
                    out.append(fields)
        except (ValueError, IndexError):
            pass
    return out
