"""Mesh pieces, skins and the OBJ and PNG writers of the content generator.

A mesh is a list of vertices (position, normal, uv, blend) and triangles that
wind counter-clockwise seen from outside, all in the game's axes: x forward,
y left, z up. blend is ((4 bone indices), (4 weights out of 255)). Only the
standard library is used, and every output is a pure function of the code,
so the files regenerate byte for byte.
"""

import math
import struct
import zlib


def unit(v):
    n = math.sqrt(sum(c * c for c in v)) or 1
    return tuple(c / n for c in v)


def rigid(bone):
    return ((bone, 0, 0, 0), (255, 0, 0, 0))


def mix(a, b, t):
    """Two bones sharing a vertex: t of it on b."""
    wb = round(255 * t)
    if wb <= 0:
        return rigid(a)
    if wb >= 255:
        return rigid(b)
    return ((a, b, 0, 0), (255 - wb, wb, 0, 0))


class mesh:
    def __init__(self, name):
        self.name = name
        self.verts = []
        self.tris = []

    def add(self, pos, normal, uv, blend=None):
        self.verts.append((tuple(pos), unit(normal), tuple(uv), blend or rigid(0)))
        return len(self.verts) - 1

    def extend(self, other):
        base = len(self.verts)
        self.verts += other.verts
        self.tris += [(a + base, b + base, c + base) for a, b, c in other.tris]
        return self

    def moved(self, offset, scale=1.0):
        m = mesh(self.name)
        for p, n, uv, b in self.verts:
            m.verts.append((tuple(p[i] * scale + offset[i] for i in range(3)), n, uv, b))
        m.tris = list(self.tris)
        return m

    def bounds(self):
        lo = tuple(min(v[0][i] for v in self.verts) for i in range(3))
        hi = tuple(max(v[0][i] for v in self.verts) for i in range(3))
        return lo, hi


# Ring planes of tubes by axis: the two directions around the axis, in an
# order that winds the side quads outward.
AXES = {"z": ((1, 0, 0), (0, 1, 0), (0, 0, 1)), "x": ((0, 1, 0), (0, 0, 1), (1, 0, 0)),
        "y": ((0, 0, 1), (1, 0, 0), (0, 1, 0))}


def tube(name, rings, sides, uv, axis="z", blend=None, caps=True, phase=0.0):
    """A column through rings (centre, radius a, radius b, [bone blend]) along
    axis, the u of uv going round it and v along it."""
    ea, eb, ec = AXES[axis]
    m = mesh(name)
    u0, v0, u1, v1 = uv
    for r, ring in enumerate(rings):
        c, ra, rb = ring[0], ring[1], ring[2]
        bl = ring[3] if len(ring) > 3 else blend
        for k in range(sides + 1):
            a = 2 * math.pi * k / sides + phase
            ca, sa = math.cos(a), math.sin(a)
            p = tuple(c[i] + ea[i] * ca * ra + eb[i] * sa * rb for i in range(3))
            n = tuple(ea[i] * ca * rb + eb[i] * sa * ra for i in range(3))
            m.add(p, n, (u0 + (u1 - u0) * k / sides, v0 + (v1 - v0) * r / max(1, len(rings) - 1)), bl)
    row = sides + 1
    for r in range(len(rings) - 1):
        for k in range(sides):
            a, b = r * row + k, r * row + k + 1
            c, d = b + row, a + row
            m.tris += [(a, b, c), (a, c, d)]
    if caps:
        for end, sign in ((0, -1), (len(rings) - 1, 1)):
            ring = rings[end]
            c, ra, rb = ring[0], ring[1], ring[2]
            if ra <= 0 or rb <= 0:
                continue
            bl = ring[3] if len(ring) > 3 else blend
            normal = tuple(ec[i] * sign for i in range(3))
            centre = m.add(c, normal, ((u0 + u1) / 2, v0 if end == 0 else v1), bl)
            first = len(m.verts)
            for k in range(sides):
                a = 2 * math.pi * k / sides + phase
                p = tuple(c[i] + ea[i] * math.cos(a) * ra + eb[i] * math.sin(a) * rb for i in range(3))
                m.add(p, normal, (u0 + (u1 - u0) * (0.5 + 0.5 * math.cos(a)), v0 + (v1 - v0) * (0.5 + 0.5 * math.sin(a))), bl)
            for k in range(sides):
                a, b = first + k, first + (k + 1) % sides
                m.tris.append((centre, b, a) if sign < 0 else (centre, a, b))
    return m


def box(name, lo, hi, uv, blend=None):
    """An axis-aligned box with a flat normal per face."""
    m = mesh(name)
    u0, v0, u1, v1 = uv
    faces = [  # normal, four corners counter-clockwise from outside
        ((1, 0, 0), [(1, 0, 0), (1, 1, 0), (1, 1, 1), (1, 0, 1)]),
        ((-1, 0, 0), [(0, 1, 0), (0, 0, 0), (0, 0, 1), (0, 1, 1)]),
        ((0, 1, 0), [(1, 1, 0), (0, 1, 0), (0, 1, 1), (1, 1, 1)]),
        ((0, -1, 0), [(0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1)]),
        ((0, 0, 1), [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]),
        ((0, 0, -1), [(0, 1, 0), (1, 1, 0), (1, 0, 0), (0, 0, 0)]),
    ]
    corneruv = [(0, 0), (1, 0), (1, 1), (0, 1)]
    for n, corners in faces:
        first = len(m.verts)
        for (cx, cy, cz), (cu, cv) in zip(corners, corneruv):
            p = (hi[0] if cx else lo[0], hi[1] if cy else lo[1], hi[2] if cz else lo[2])
            m.add(p, n, (u0 + (u1 - u0) * cu, v0 + (v1 - v0) * cv), blend)
        m.tris += [(first, first + 1, first + 2), (first, first + 2, first + 3)]
    return m


def sphere(name, centre, radii, slices, stacks, uv, blend=None, bump=None):
    """A globe from the south pole up; bump(slice, stack) scales a radius."""
    m = mesh(name)
    u0, v0, u1, v1 = uv
    for s in range(stacks + 1):
        t = math.pi * s / stacks
        for k in range(slices + 1):
            a = 2 * math.pi * k / slices
            d = (math.sin(t) * math.cos(a), math.sin(t) * math.sin(a), -math.cos(t))
            f = bump(k % slices, s) if bump and 0 < s < stacks else 1.0
            p = tuple(centre[i] + d[i] * radii[i] * f for i in range(3))
            m.add(p, tuple(d[i] / radii[i] for i in range(3)), (u0 + (u1 - u0) * k / slices, v0 + (v1 - v0) * s / stacks), blend)
    row = slices + 1
    for s in range(stacks):
        for k in range(slices):
            a, b = s * row + k, s * row + k + 1
            c, d = b + row, a + row
            if s > 0:
                m.tris.append((a, b, c))
            if s < stacks - 1:
                m.tris.append((a, c, d))
    return m


def combine(name, pieces):
    m = mesh(name)
    for p in pieces:
        m.extend(p)
    return m


def obj(meshes, comment):
    """An OBJ file: one group per mesh. The loader turns obj axes (x, y, z)
    into the game's (z, -x, y) and reverses the windings, which this undoes."""
    lines = ["# " + comment]
    faces = []
    base = 1
    for m in meshes:
        for p, n, uv, b in m.verts:
            lines.append("v %.4f %.4f %.4f" % (-p[1], p[2], p[0]))
        for p, n, uv, b in m.verts:
            lines.append("vt %.4f %.4f" % (uv[0], 1 - uv[1]))
        for p, n, uv, b in m.verts:
            lines.append("vn %.4f %.4f %.4f" % (-n[1], n[2], n[0]))
        faces.append(["g " + m.name] + ["f %d/%d/%d %d/%d/%d %d/%d/%d" % (a + base, a + base, a + base, c + base, c + base,
                                                                         c + base, b + base, b + base, b + base)
                                          for a, b, c in m.tris])
        base += len(m.verts)
    for f in faces:
        lines += f
    return ("\n".join(lines) + "\n").replace("-0.0000", "0.0000")


def png(w, h, pixel):
    """A w x h RGB PNG; pixel(x, y) gives (r, g, b) with y down."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows += bytes(max(0, min(255, int(c))) for c in pixel(x, y))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def noise(x, y, seed):
    """A repeatable grain in -1..1."""
    h = (x * 374761393 + y * 668265263 + seed * 2246822519) & 0xffffffff
    h = ((h ^ (h >> 13)) * 1274126177) & 0xffffffff
    return ((h ^ (h >> 16)) & 0xffff) / 32767.5 - 1


def shade(colour, f):
    return tuple(c * f for c in colour)


def atlas(w, h, regions, background=(90, 90, 90), seed=1):
    """A skin of rectangles (u0, v0, u1, v1, colour, pattern) in uv units;
    later regions paint over earlier ones. Patterns: "plain", "stripe"
    (a band across the middle), "cross" (a centred cross), "rim" (a dark
    border), "grid" (panel lines)."""
    def pixel(x, y):
        u, v = (x + 0.5) / w, (y + 0.5) / h
        c = background
        for u0, v0, u1, v1, colour, pattern in regions:
            if not (u0 <= u < u1 and v0 <= v < v1):
                continue
            fu, fv = (u - u0) / (u1 - u0), (v - v0) / (v1 - v0)
            c = colour
            if pattern == "stripe" and 0.4 < fv < 0.6:
                c = shade(colour, 1.45)
            elif pattern == "cross" and ((0.35 < fu < 0.65 and 0.15 < fv < 0.85) or (0.15 < fu < 0.85 and 0.35 < fv < 0.65)):
                c = (235, 235, 235)
            elif pattern == "rim" and min(fu, fv, 1 - fu, 1 - fv) < 0.08:
                c = shade(colour, 0.55)
            elif pattern == "grid" and (int(fu * 8) != int((fu + 0.02) * 8) or int(fv * 4) != int((fv + 0.03) * 4)):
                c = shade(colour, 0.6)
        return shade(c, 1 + 0.04 * noise(x // 8, y // 8, seed))
    return png(w, h, pixel)
