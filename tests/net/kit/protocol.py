"""The game protocol for test peers: packed integers, strings and floats, and
the message catalogue read from tests/net/fixtures/catalogue.txt.

Byte layouts (the wire format):
  int:    -126..127 as one byte; 0x80 + 16-bit LE; otherwise 0x81 + 32-bit LE.
  uint:   7 bits per byte, low bits first, bit 7 = more; at most 4 bytes, the
          4th holding bits 21..28 whole; the reader sign-extends from bit 28.
  float:  the 4 IEEE bytes, little-endian.
  string: each byte as the packed int of its signed 8-bit value, then 0.

A message is its type as an int followed by its fields. `encode` builds one
from field values (int -> packed int, str/bytes-as-text -> packed string,
float -> raw float, Raw -> bytes as they are, Uint -> packed uint); `Reader`
takes fields off a received packet.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CATALOGUE = os.path.join(HERE, "..", "fixtures", "catalogue.txt")

PROTOCOL_VERSION = 260


# ---------------------------------------------------------------------------
# Packed values

def packint(n):
    if -127 < n < 128:
        return bytes([n & 0xFF])
    if -0x8000 <= n < 0x8000:
        return b"\x80" + struct.pack("<h", n)
    return b"\x81" + struct.pack("<i", n)


def packuint(n):
    n &= 0xFFFFFFFF
    if n < 1 << 7:
        return bytes([n])
    if n < 1 << 14:
        return bytes([(n & 0x7F) | 0x80, n >> 7])
    if n < 1 << 21:
        return bytes([(n & 0x7F) | 0x80, ((n >> 7) & 0x7F) | 0x80, n >> 14])
    return bytes([(n & 0x7F) | 0x80, ((n >> 7) & 0x7F) | 0x80, ((n >> 14) & 0x7F) | 0x80, (n >> 21) & 0xFF])


def packfloat(f):
    return struct.pack("<f", f)


def packstring(s):
    """s: str of 8-bit codes (each character's code 0..255) or bytes."""
    if isinstance(s, str):
        s = s.encode("latin-1")
    out = bytearray()
    for c in s:
        out += packint(c - 256 if c >= 128 else c)
    return bytes(out + packint(0))


def positionrecord(cn, x, y, z, lifebit=1, physstate=1, speed=0, flags=0):
    """One msgposition record as a client writes it: feet position in units
    (at most 4095.9 on an axis for the 16-bit form), standing still unless a
    speed (0..65535, straight ahead) is given; `flags` adds flag bits such as
    0x80 (standing in game clip)."""
    o = [int(v * 16) for v in (x, y, z)]
    for k in range(3):
        if o[k] & ~0xFFFF:
            flags |= 1 << k
    if speed > 0xFF:
        flags |= 0x08
    out = packint(4) + packuint(cn) + bytes([(physstate & 7) | ((lifebit & 1) << 3)]) + packuint(flags)
    for k in range(3):
        out += struct.pack("<H", o[k] & 0xFFFF)
        if flags & (1 << k):
            out += bytes([(o[k] >> 16) & 0xFF])
    out += struct.pack("<H", 90 * 360) + bytes([90]) + bytes([speed & 0xFF])
    if flags & 0x08:
        out += bytes([(speed >> 8) & 0xFF])
    return out + struct.pack("<H", 90 * 360)


class Position:
    """One msgposition record as a client writes it: the client number, the
    feet position in units, and the view's yaw (0..359, 0 facing +y) and
    pitch (-90..90, up positive) in whole degrees."""

    def __init__(self, cn, pos, yaw, pitch):
        self.cn, self.pos, self.yaw, self.pitch = cn, pos, yaw, pitch

    def __repr__(self):
        return "<position %d %s yaw %d pitch %d>" % (self.cn, self.pos, self.yaw, self.pitch)


def positions(data):
    """The records of a channel-0 packet, up to the first that is not one."""
    r = Reader(data)
    out = []
    while r.remaining() > 0:
        if r.int() != msgposition:
            break
        cn = r.uint()
        r.byte()
        flags = r.uint()
        pos = []
        for k in range(3):
            v = r.byte() | r.byte() << 8
            if flags & (1 << k):
                v |= r.byte() << 16
                if v & 0x800000:
                    v -= 1 << 24
            pos.append(v / 16.0)
        direction = r.byte() | r.byte() << 8
        r.byte()
        r.bytes(2 if flags & 0x08 else 1)
        r.bytes(2)
        if flags & 0x10:
            r.bytes(2 if flags & 0x20 else 1)
            if flags & 0x40:
                r.bytes(2)
        if r.overread:
            break
        out.append(Position(cn, tuple(pos), direction % 360, min(direction // 360, 180) - 90))
    return out


class Raw(bytes):
    """Bytes written as they are (file data, 16-bit counts)."""


class Uint(int):
    """An int written as a packed uint."""


class Reader:
    """Reads packed values off bytes; a read past the end gives 0 and sets
    `overread`, as the game's readers do."""

    def __init__(self, data):
        self.data = bytes(data)
        self.pos = 0
        self.overread = False

    def remaining(self):
        return len(self.data) - self.pos

    def byte(self):
        if self.pos < len(self.data):
            b = self.data[self.pos]
            self.pos += 1
            return b
        self.overread = True
        return 0

    def bytes(self, n):
        got = self.data[self.pos:self.pos + n]
        self.pos += len(got)
        if len(got) < n:
            self.overread = True
        return got

    def int(self):
        c = self.byte()
        if c == 0x80:
            lo, hi = self.byte(), self.byte()
            return struct.unpack("<h", bytes([lo, hi]))[0]
        if c == 0x81:
            return struct.unpack("<i", bytes(self.byte() for _ in range(4)))[0]
        return c - 256 if c >= 128 else c

    def uint(self):
        n = self.byte()
        if n & 0x80:
            n += (self.byte() << 7) - 0x80
            if n & (1 << 14):
                n += (self.byte() << 14) - (1 << 14)
                if n & (1 << 21):
                    n += (self.byte() << 21) - (1 << 21)
                    if n & (1 << 28):
                        n |= -1 << 28
        return n

    def float(self):
        return struct.unpack("<f", self.bytes(4).ljust(4, b"\0"))[0]

    def string(self):
        out = bytearray()
        while True:
            if self.pos >= len(self.data):
                break
            c = self.int()
            if c == 0:
                break
            out.append(c & 0xFF)
        return out.decode("latin-1")


# ---------------------------------------------------------------------------
# The catalogue

class MessageType:
    def __init__(self, number, name, direction, channel, size, fields):
        self.number = number
        self.name = name
        self.direction = direction   # "C", "S", "C, S", "both", ...
        self.channel = channel       # 0..2; None for "any"
        self.size = size             # packed ints counting the type; 0 variable; None no entry
        self.fields = fields         # the catalogue's description

    def __repr__(self):
        return "<%d %s>" % (self.number, self.name)


def _loadcatalogue(path=CATALOGUE):
    types = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("|"):
                continue
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            number, name, direction, channel, size = cells[:5]
            channel = None if channel == "any" else int(channel)
            size = None if size == "none" else int(size.split()[0])
            types.append(MessageType(int(number), name.strip("`"), direction, channel, size, "|".join(cells[5:])))
    assert [t.number for t in types] == list(range(len(types))), "catalogue out of order"
    return types


TYPES = _loadcatalogue()
BYNAME = {t.name: t for t in TYPES}
# Message numbers as module attributes: protocol.msgconnect == 0 ...
globals().update({t.name: t.number for t in TYPES})


def number(name_or_number):
    return name_or_number if isinstance(name_or_number, int) else BYNAME[name_or_number].number


def packvalue(v):
    if isinstance(v, Raw):
        return bytes(v)
    if isinstance(v, Uint):
        return packuint(v)
    if isinstance(v, bool):
        return packint(int(v))
    if isinstance(v, int):
        return packint(v)
    if isinstance(v, float):
        return packfloat(v)
    if isinstance(v, (str, bytes)):
        return packstring(v)
    raise TypeError("no encoding for %r" % (v,))


def encode(msg, *fields):
    """One message: the type (name or number) and its field values. A fixed-
    size message must have exactly size - 1 int fields."""
    t = TYPES[number(msg)] if 0 <= number(msg) < len(TYPES) else None
    if t is not None and t.size and len(fields) != t.size - 1:
        raise ValueError("%s takes %d ints, got %d" % (t.name, t.size - 1, len(fields)))
    return packint(number(msg)) + b"".join(packvalue(v) for v in fields)


# Field formats of the variable-size messages the test peers meet first:
# i int, u uint, s string, f float.
FORMATS = {
    "msgconnect": "sisss",
    "msgserverinfo": "iiiiss",
    "msginitclient": "issi",
    "msgtext": "s",
    "msgservertext": "s",
    "msgmapchange": "sii",
    "msgmapvote": "si",
    "msgkick": "is",
    "msgsetmaster": "iis",
    "msgswitchname": "s",
    "msgswitchteam": "s",
    "msgauthtry": "ss",
    "msgauthkick": "ssis",
    "msgauthchallenge": "sis",
    "msgauthanswer": "sis",
    "msgrequestauth": "s",
    "msgmapcrc": "si",
    "msgservcmd": "s",
    "msgteamtext": "s",
    "msgsetteam": "isi",
    "msgbaseinfo": "issii",
    "msgbasescore": "isi",
}

# Messages the server sends with more ints than a client: flag and skull
# takes, ammunition grants and deliveries name the client first.
SERVERSIZES = {"msgtakeflag": 4, "msgrepammo": 3, "msgtaketoken": 4, "msgdeposittokens": 7}


def decode(data):
    """Splits a channel-1 packet into (name, fields) for fixed-size types and
    those in FORMATS; stops with ("?", rest) at the first type it cannot
    delimit (lists, raw data, relayed blocks)."""
    r = Reader(data)
    out = []
    while r.remaining() > 0:
        start = r.pos
        n = r.int()
        t = TYPES[n] if 0 <= n < len(TYPES) else None
        if t is not None and t.size:
            size = SERVERSIZES.get(t.name, t.size)
            out.append((t.name, [r.int() for _ in range(size - 1)]))
        elif t is not None and t.name in FORMATS:
            readers = {"i": r.int, "u": r.uint, "s": r.string, "f": r.float}
            out.append((t.name, [readers[c]() for c in FORMATS[t.name]]))
        else:
            out.append(("?", data[start:]))
            break
        if r.overread:
            raise ValueError("message %s runs past the packet" % (t.name if t else n))
    return out
