"""IQM version 2 files written from the published format, for the model
fixtures (genmodels.py) and the skeletal tests.

iqm(meshes, joints, anims) packs the records; figure() is an asymmetric
jointed figure: two meshes (a body of stacked rings and an arm), four joints
with a turned bind pose, one to four weights per vertex, tangents, an extra
colour array, and two animations. Only the standard library is used.
"""

import math
import struct


def quat(axis, degrees):
    """The rotation by degrees about a unit axis, as x y z w."""
    s = math.sin(math.radians(degrees) / 2)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(math.radians(degrees) / 2))


def unit(v):
    n = math.sqrt(sum(c * c for c in v)) or 1
    return tuple(c / n for c in v)


def tangent(n, t, w):
    """t made perpendicular to the unit normal n, with handedness w."""
    d = sum(a * b for a, b in zip(n, t))
    return unit(tuple(t[i] - n[i] * d for i in range(3))) + (w,)


def iqm(meshes, joints, anims, extra=False):
    """meshes: dicts with name, positions, uvs, normals, tangents (x y z w or
    None), blend ((4 indices), (4 weights)) per vertex or None, tris (local
    corner indices). joints: (name, parent, translate, rotate x y z w).
    anims: (name, frames), each frame a (translate, rotate) per joint."""
    text = b"\0"

    def addtext(s):
        nonlocal text
        at = len(text)
        text += s.encode() + b"\0"
        return at

    positions = texcoords = normals = tangents = blendidx = blendwt = colours = b""
    tris = meshrecs = b""
    nverts = ntris = 0
    hastangents = all(m["tangents"] for m in meshes)
    hasblend = all(m["blend"] for m in meshes)
    for m in meshes:
        n = len(m["positions"])
        meshrecs += struct.pack("<6I", addtext(m["name"]), addtext("skin"), nverts, n, ntris, len(m["tris"]))
        for i in range(n):
            positions += struct.pack("<3f", *m["positions"][i])
            texcoords += struct.pack("<2f", *m["uvs"][i])
            normals += struct.pack("<3f", *m["normals"][i])
            if hastangents:
                tangents += struct.pack("<4f", *m["tangents"][i])
            if hasblend:
                blendidx += struct.pack("<4B", *m["blend"][i][0])
                blendwt += struct.pack("<4B", *m["blend"][i][1])
            colours += struct.pack("<4B", 255, 128, 0, 255)
        for a, b, c in m["tris"]:
            tris += struct.pack("<3I", nverts + a, nverts + b, nverts + c)
        nverts += n
        ntris += len(m["tris"])
    arrays = [(0, 7, 3, positions), (1, 7, 2, texcoords), (2, 7, 3, normals)]
    if hastangents:
        arrays.append((3, 7, 4, tangents))
    if hasblend:
        arrays += [(4, 1, 4, blendidx), (5, 1, 4, blendwt)]
    if extra:
        arrays.append((6, 1, 4, colours))
    jointrecs = b""
    for n, parent, t, r in joints:
        jointrecs += struct.pack("<Ii3f4f3f", addtext(n), parent, *t, *r, 1, 1, 1)

    # Channels that change over the frames are quantised to 16 bits between
    # their extremes; the others are constant offsets.
    allframes = [f for _, frames in anims for f in frames]
    poses = b""
    channels = []
    for j, (n, parent, t, r) in enumerate(joints):
        values = [list(f[j][0]) + list(f[j][1]) + [1, 1, 1] for f in allframes] or [list(t) + list(r) + [1, 1, 1]]
        mask, offsets, scales = 0, [], []
        for c in range(10):
            lo, hi = min(v[c] for v in values), max(v[c] for v in values)
            if hi - lo > 1e-7:
                mask |= 1 << c
                offsets.append(lo)
                scales.append((hi - lo) / 65535)
            else:
                offsets.append(lo)
                scales.append(0)
        channels.append((mask, offsets, scales))
        poses += struct.pack("<iI10f10f", parent, mask, *offsets, *scales)
    framechannels = sum(bin(m).count("1") for m, _, _ in channels)
    framedata = b""
    for f in allframes:
        for j, (mask, offsets, scales) in enumerate(channels):
            v = list(f[j][0]) + list(f[j][1]) + [1, 1, 1]
            for c in range(10):
                if mask & (1 << c):
                    framedata += struct.pack("<H", round((v[c] - offsets[c]) / scales[c]))
    animrecs = b""
    first = 0
    for n, frames in anims:
        animrecs += struct.pack("<IIIfI", addtext(n), first, len(frames), 10, 0)
        first += len(frames)

    body = b""
    at = 124

    def place(block):
        nonlocal body, at
        start = at
        body += block
        at += len(block)
        while at % 4:
            body += b"\0"
            at += 1
        return start

    ofstext = place(text)
    ofsmeshes = place(meshrecs)
    placed = [(kind, fmt, size, place(data)) for kind, fmt, size, data in arrays]
    ofsarrays = place(b"".join(struct.pack("<5I", kind, 0, fmt, size, ofs) for kind, fmt, size, ofs in placed))
    ofstris = place(tris)
    ofsjoints = place(jointrecs)
    ofsposes = place(poses) if anims else 0
    ofsanims = place(animrecs) if anims else 0
    ofsframes = place(framedata) if anims else 0
    header = b"INTERQUAKEMODEL\0" + struct.pack(
        "<27I", 2, at, 0, len(text), ofstext, len(meshes), ofsmeshes, len(arrays), nverts, ofsarrays, ntris, ofstris,
        0, len(joints), ofsjoints, len(joints) if anims else 0, ofsposes, len(anims), ofsanims, len(allframes),
        framechannels, ofsframes, 0, 0, 0, 0, 0)
    return header + body


def boxmesh(name, lo, hi, blend):
    """A box from lo to hi, its corners weighted by blend(corner)."""
    corners = [(x, y, z) for z in (lo[2], hi[2]) for y in (lo[1], hi[1]) for x in (lo[0], hi[0])]
    quads = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    centre = tuple((lo[i] + hi[i]) / 2 for i in range(3))
    # iqm winds its triangles the other way round.
    tris = [t for a, b, c, d in quads for t in ((a, c, b), (a, d, c))]
    return {
        "name": name, "positions": corners,
        "uvs": [((p[0] - lo[0]) / (hi[0] - lo[0]), (p[2] - lo[2]) / (hi[2] - lo[2])) for p in corners],
        "normals": [unit(tuple(p[i] - centre[i] for i in range(3))) for p in corners],
        "tangents": [tangent(unit(tuple(p[i] - centre[i] for i in range(3))), (1, 0, 0.1), 1 if p[1] > centre[1] else -1)
                     for p in corners],
        "blend": [blend(p) for p in corners], "tris": tris,
    }


def ringmesh(name, rings, blend):
    """Stacked square rings (z, half width, x offset) joined by quads and
    capped: a column that narrows and leans."""
    positions, tris = [], []
    for z, w, dx in rings:
        positions += [(dx - w, -w, z), (dx + w, -w, z), (dx + w, w, z), (dx - w, w, z)]
    for r in range(len(rings) - 1):
        for k in range(4):
            a, b = 4 * r + k, 4 * r + (k + 1) % 4
            c, d = b + 4, a + 4
            tris += [(a, c, b), (a, d, c)]
    top = 4 * (len(rings) - 1)
    tris += [(0, 1, 2), (0, 2, 3), (top, top + 2, top + 1), (top, top + 3, top + 2)]
    normals = [unit((p[0] - rings[i // 4][2], p[1], 0.3)) for i, p in enumerate(positions)]
    return {
        "name": name, "positions": positions,
        "uvs": [((k % 4) / 4, i / len(rings)) for i in range(len(rings)) for k in range(4)],
        "normals": normals,
        "tangents": [tangent(n, (-n[1], n[0], 0.1), 1 if k % 2 else -1) for k, n in enumerate(normals)],
        "blend": [blend(i // 4) for i in range(len(positions))], "tris": tris,
    }


# The figure's joints: root at the ground, spine and chest up the body (the
# chest turned a quarter about z in its bind pose), the arm off to +x.
FIGUREJOINTS = [
    ("root", -1, (0, 0, 0), (0, 0, 0, 1)),
    ("spine", 0, (0, 0, 2), (0, 0, 0, 1)),
    ("chest", 1, (0, 0, 2), quat((0, 0, 1), 90)),
    ("arm", 2, (0, -0.5, 1), quat((0, 0, 1), -90)),
]
# Ring heights, half widths and leans of the body, and the bones each ring
# rides: one to four weights.
FIGURERINGS = [(0, 1, 0), (1, 0.9, 0.1), (2, 0.8, 0.2), (3, 0.8, 0.3), (4, 0.7, 0.3), (5, 0.6, 0.2), (6, 0.5, 0.1)]
FIGUREBLEND = [((0, 0, 0, 0), (255, 0, 0, 0)), ((0, 1, 0, 0), (170, 85, 0, 0)), ((1, 0, 0, 0), (255, 0, 0, 0)),
               ((1, 2, 0, 0), (120, 90, 45, 0)), ((2, 0, 0, 0), (255, 0, 0, 0)), ((2, 1, 0, 3), (100, 60, 50, 45)),
               ((2, 0, 0, 0), (255, 0, 0, 0))]


def figureframes():
    """idle: the spine bends forward by 0, 10 and 20 degrees; wave: the arm
    swings up in four steps while the root bobs."""
    bind = [(t, r) for n, p, t, r in FIGUREJOINTS]

    def frame(changes):
        f = list(bind)
        for j, pose in changes.items():
            f[j] = pose
        return f

    idle = [frame({1: ((0, 0, 2), quat((1, 0, 0), a))}) for a in (0, 10, 20)]
    wave = []
    for k in range(4):
        arm = FIGUREJOINTS[3]
        swing = quat((1, 0, 0), 30 * k)
        r = arm[3]
        # Hamilton product r * swing: the swing about the arm's own axis.
        rr = (r[3] * swing[0] + r[0] * swing[3] + r[1] * swing[2] - r[2] * swing[1],
              r[3] * swing[1] - r[0] * swing[2] + r[1] * swing[3] + r[2] * swing[0],
              r[3] * swing[2] + r[0] * swing[1] - r[1] * swing[0] + r[2] * swing[3],
              r[3] * swing[3] - r[0] * swing[0] - r[1] * swing[1] - r[2] * swing[2])
        wave.append(frame({0: ((0, 0, 0.1 * k), (0, 0, 0, 1)), 3: (arm[2], rr)}))
    return [("idle", idle), ("wave", wave)]


def figure():
    body = ringmesh("body", FIGURERINGS, lambda ring: FIGUREBLEND[ring])
    arm = boxmesh("arm", (0.5, 0.2, 4.6), (4, 1.6, 5.2), lambda p: ((3, 2, 0, 0), (200, 55, 0, 0)))
    return iqm([body, arm], FIGUREJOINTS, figureframes(), extra=True)


def ragdollcfg():
    """The figure's ragdoll: a lower and an upper body triangle sharing the
    belly vertex, and an arm triangle; every pair of vertices held at its
    bind-pose distance. Positions are the model's (its y mirrored)."""
    verts = [(-0.8, 0, 1), (0.8, 0, 1), (0, -0.6, 3), (-0.6, 0, 5.5), (0.6, 0, 5.5), (3.8, -0.9, 4.9)]
    lines = ["// The ragdoll."] + ["rdvert %g %g %g 0.2" % v for v in verts]
    lines += ["rdeye 3", "rdtri 0 1 2", "rdtri 2 3 4", "rdtri 4 5 2"]
    lines += ["rdjoint 0 0 0 1", "rdjoint 1 0 2", "rdjoint 2 1 2 3 4", "rdjoint 3 2 4 5"]
    for a in range(len(verts)):
        for b in range(a + 1, len(verts)):
            d = math.dist(verts[a], verts[b])
            lines.append("rdlimitdist %d %d %.4f %.4f" % (a, b, d * 0.95, d * 1.05))
    return "\n".join(lines) + "\n"


RAGDOLLCFG = ragdollcfg()

FIGURECFG = """// The figure through its configuration: meshes, a skin, and animations by
// file and name.
iqmload figure.iqm
iqmskin * skin.png
iqmanim idle figure.iqm:idle
iqmanim forward figure.iqm:wave
iqmanim "attack *" figure.iqm
iqmtag arm tag_weapon 3.5 0 0
""" + RAGDOLLCFG


def fixtures(png):
    """The files of the IQM fixture folders by path below packages/models."""
    return {
        "iqmfigure/figure.iqm": figure(),
        "iqmfigure/iqm.cfg": FIGURECFG,
        "iqmfigure/skin.png": png(8, 8, (40, 160, 60, 255)),
    }
