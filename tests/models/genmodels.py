#!/usr/bin/python3
"""Writes the model test fixtures from the published file formats.

genmodels.py OUT writes OUT/packages/models/<name>/ folders:
  md2box   tris.md2 (two frames), skin.png
  md3box   tris.md3 (two frames, tag "tag_weapon"), skin.png, masks.png
  walker   walker.md5mesh (two joints), walker.md5anim (three frames)
  smdbox   smdbox.smd (two bones), idle.smd (three frames)
  objbox   tris.obj (two groups), skin.png in the parent folder is not written
  objfan   tris.obj (a 300-sided disc on one long face line, relative indices)
  iqmbox   iqmbox.iqm (two joints, one animation of three frames)
  iqmfigure figure.iqm, iqm.cfg, skin.png (geniqm.py: two meshes, four joints,
           two animations)

Every shape is a box 2 units wide (x, y in -1..1) and 4 high (z 0..4) made
of 12 triangles; the skeletal ones carry its lower half on the root joint
and its upper half on the second joint. The second frame of the vertex
formats moves the top up by 1 (z 0..5). Only the standard library is used.
"""

import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import geniqm  # noqa: E402

# The box: 8 corners, 12 triangles with outward faces.
CORNERS = [(x, y, z) for z in (0, 4) for y in (-1, 1) for x in (-1, 1)]
QUADS = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
TRIS = [t for a, b, c, d in QUADS for t in ((a, b, c), (a, c, d))]
UVS = [((x + 1) / 2, z / 4) for x, y, z in CORNERS]


def corners(frame):
    """The box in frame 0 or with its top raised by 1 in frame 1."""
    return [(x, y, z + (frame if z > 0 else 0)) for x, y, z in CORNERS]


def normal(v):
    n = math.sqrt(sum(c * c for c in v)) or 1
    return tuple(c / n for c in v)


def writefile(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, (bytes, bytearray)) else "w"
    with open(path, mode) as f:
        f.write(data)


def png(w, h, rgba):
    """A w x h PNG of one RGBA colour."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    rows = b"".join(b"\0" + bytes(rgba) * w for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def name(text, size):
    return text.encode().ljust(size, b"\0")[:size]


def md2():
    skinw, skinh, nverts, nframes = 8, 8, len(CORNERS), 2
    st = b"".join(struct.pack("<hh", int(u * (skinw - 1)), int(v * (skinh - 1))) for u, v in UVS)
    tris = b"".join(struct.pack("<6H", a, b, c, a, b, c) for a, b, c in TRIS)
    frames = b""
    for f in range(nframes):
        pts = corners(f)
        lo = [min(p[i] for p in pts) for i in range(3)]
        hi = [max(p[i] for p in pts) for i in range(3)]
        scale = [(hi[i] - lo[i]) / 255 or 1 for i in range(3)]
        frames += struct.pack("<3f3f", *scale, *lo) + name("frame%d" % f, 16)
        for p in pts:
            frames += struct.pack("<4B", *[round((p[i] - lo[i]) / scale[i]) for i in range(3)], 0)
    glcmds = b""
    for a, b, c in TRIS:
        glcmds += struct.pack("<i", 3)
        for i in (a, b, c):
            glcmds += struct.pack("<ffi", UVS[i][0], UVS[i][1], i)
    glcmds += struct.pack("<i", 0)
    skins = name("skin.png", 64)
    framesize = 40 + 4 * nverts
    ofs = [68]
    for block in (skins, st, tris, frames, glcmds):
        ofs.append(ofs[-1] + len(block))
    header = b"IDP2" + struct.pack("<16i", 8, skinw, skinh, framesize, 1, nverts, len(UVS), len(TRIS),
                                   len(glcmds) // 4, nframes, ofs[0], ofs[1], ofs[2], ofs[3], ofs[4], ofs[5])
    return header + skins + st + tris + frames + glcmds


def md3normal(n):
    """The latitude and longitude bytes of a unit normal."""
    x, y, z = n
    lat = int(math.atan2(y, x) * 255 / (2 * math.pi)) & 255
    lng = int(math.acos(max(-1, min(1, z))) * 255 / (2 * math.pi)) & 255
    return (lat << 8) | lng


def md3():
    nframes, nverts = 2, len(CORNERS)
    frames = tags = b""
    for f in range(nframes):
        pts = corners(f)
        lo = [min(p[i] for p in pts) for i in range(3)]
        hi = [max(p[i] for p in pts) for i in range(3)]
        frames += struct.pack("<3f3f3ff", *lo, *hi, 0, 0, 0, math.dist(lo, hi) / 2) + name("frame%d" % f, 16)
        top = 4 + f
        tags += name("tag_weapon", 64) + struct.pack("<3f9f", 0, 0, top, 1, 0, 0, 0, 1, 0, 0, 0, 1)
    shaders = name("skin", 64) + struct.pack("<i", 0)
    tris = b"".join(struct.pack("<3i", *t) for t in TRIS)
    st = b"".join(struct.pack("<2f", u, v) for u, v in UVS)
    xyz = b""
    for f in range(nframes):
        for p in corners(f):
            xyz += struct.pack("<3hH", *[int(c * 64) for c in p], md3normal(normal((p[0], p[1], p[2] - 2))))
    surfhdr = 108
    sofs = [surfhdr]
    for block in (tris, shaders, st, xyz):
        sofs.append(sofs[-1] + len(block))
    surface = (b"IDP3" + name("box", 64) + struct.pack("<10i", 0, nframes, 1, nverts, len(TRIS),
                                                        sofs[0], sofs[1], sofs[2], sofs[3], sofs[4]) +
               tris + shaders + st + xyz)
    ofsframes = 108
    ofstags = ofsframes + len(frames)
    ofssurfaces = ofstags + len(tags)
    ofsend = ofssurfaces + len(surface)
    header = b"IDP3" + struct.pack("<i", 15) + name("md3box", 64) + struct.pack(
        "<9i", 0, nframes, 1, 1, 0, ofsframes, ofstags, ofssurfaces, ofsend)
    return header + frames + tags + surface


# Skeletal shapes: joint 0 at the origin carries the lower corners, joint 1
# at height 2 the upper ones; the animation raises joint 1 by 0, 0.5 and 1.
JOINTS = [("root", -1, (0, 0, 0)), ("top", 0, (0, 0, 2))]
ANIMLIFT = [0, 0.5, 1]


def jointof(corner):
    return 1 if corner[2] > 0 else 0


def md5mesh():
    lines = ["MD5Version 10", 'commandline ""', "", "numJoints %d" % len(JOINTS), "numMeshes 1", "", "joints {"]
    for n, parent, pos in JOINTS:
        lines.append('\t"%s" %d ( %g %g %g ) ( 0 0 0 )' % (n, parent, *pos))
    lines += ["}", "", "mesh {", '\tshader "skin"', "", "\tnumverts %d" % len(CORNERS)]
    for i, (u, v) in enumerate(UVS):
        lines.append("\tvert %d ( %g %g ) %d 1" % (i, u, 1 - v, i))
    lines += ["", "\tnumtris %d" % len(TRIS)]
    for i, (a, b, c) in enumerate(TRIS):
        # md5 winds its triangles the other way round.
        lines.append("\ttri %d %d %d %d" % (i, a, c, b))
    lines += ["", "\tnumweights %d" % len(CORNERS)]
    for i, p in enumerate(CORNERS):
        j = jointof(p)
        jp = JOINTS[j][2]
        lines.append("\tweight %d %d 1 ( %g %g %g )" % (i, j, p[0] - jp[0], p[1] - jp[1], p[2] - jp[2]))
    lines += ["}", ""]
    return "\n".join(lines)


def md5anim():
    lines = ["MD5Version 10", 'commandline ""', "", "numFrames %d" % len(ANIMLIFT), "numJoints %d" % len(JOINTS),
             "frameRate 10", "numAnimatedComponents 1", "", "hierarchy {",
             '\t"root" -1 0 0', '\t"top" 0 4 0', "}", "", "bounds {"]
    for lift in ANIMLIFT:
        lines.append("\t( -1 -1 0 ) ( 1 1 %g )" % (4 + lift))
    lines += ["}", "", "baseframe {"]
    for n, parent, pos in JOINTS:
        rel = pos if parent < 0 else tuple(pos[i] - JOINTS[parent][2][i] for i in range(3))
        lines.append("\t( %g %g %g ) ( 0 0 0 )" % rel)
    lines += ["}", ""]
    for f, lift in enumerate(ANIMLIFT):
        lines += ["frame %d {" % f, "\t%g" % (2 + lift), "}", ""]
    return "\n".join(lines)


def smdnodes():
    return ["version 1", "nodes"] + ['%d "%s" %d' % (i, n, p) for i, (n, p, pos) in enumerate(JOINTS)] + ["end"]


def smdpose(f, lift):
    lines = ["time %d" % f]
    for i, (n, p, pos) in enumerate(JOINTS):
        rel = pos if p < 0 else tuple(pos[k] - JOINTS[p][2][k] for k in range(3))
        z = rel[2] + (lift if i == 1 else 0)
        lines.append("%d %g %g %g 0 0 0" % (i, rel[0], rel[1], z))
    return lines


def smd():
    lines = smdnodes() + ["skeleton"] + smdpose(0, 0) + ["end", "triangles"]
    for tri in TRIS:
        lines.append("skin.png")
        for i in tri:
            p, (u, v), n = CORNERS[i], UVS[i], normal((CORNERS[i][0], CORNERS[i][1], CORNERS[i][2] - 2))
            lines.append("%d %g %g %g %g %g %g %g %g" % (jointof(p), *p, *n, u, v))
    lines += ["end", ""]
    return "\n".join(lines)


def smdanim():
    lines = smdnodes() + ["skeleton"]
    for f, lift in enumerate(ANIMLIFT):
        lines += smdpose(f, lift)
    return "\n".join(lines + ["end", ""])


def obj():
    lines = ["# two groups of one box"]
    lines += ["v %g %g %g" % p for p in CORNERS]
    lines += ["vt %g %g" % uv for uv in UVS]
    lines += ["vn %g %g %g" % normal((x, y, z - 2)) for x, y, z in CORNERS]
    for g, half in (("sides", TRIS[4:]), ("caps", TRIS[:4])):
        lines.append("g %s" % g)
        for tri in half:
            lines.append("f " + " ".join("%d/%d/%d" % (i + 1, i + 1, i + 1) for i in tri))
    return "\n".join(lines) + "\n"


def objfan():
    """A disc in the z = 1 plane fanned from one 300-corner face line far
    longer than 511 characters, then a cone tip named by relative indices."""
    n = 300
    lines = ["v %.6f %.6f 1" % (math.cos(2 * math.pi * i / n), math.sin(2 * math.pi * i / n)) for i in range(n)]
    lines += ["g disc", "f " + " ".join(str(i + 1) for i in range(n)), "v 0 0 3", "g tip"]
    lines += ["f -1 %d %d" % (i - n - 1, (i + 1) % n - n - 1) for i in range(n)]
    return "\n".join(lines) + "\n"


def iqm():
    text = b"\0"
    def addtext(s):
        nonlocal text
        at = len(text)
        text += s.encode() + b"\0"
        return at
    meshname, material = addtext("box"), addtext("skin")
    jointnames = [addtext(n) for n, p, pos in JOINTS]
    animname = addtext("idle")
    nverts = len(CORNERS)
    positions = b"".join(struct.pack("<3f", *p) for p in CORNERS)
    texcoords = b"".join(struct.pack("<2f", u, 1 - v) for u, v in UVS)
    normals = b"".join(struct.pack("<3f", *normal((x, y, z - 2))) for x, y, z in CORNERS)
    blendidx = b"".join(struct.pack("<4B", jointof(p), 0, 0, 0) for p in CORNERS)
    blendwt = b"".join(struct.pack("<4B", 255, 0, 0, 0) for p in CORNERS)
    # iqm winds its triangles the other way round.
    tris = b"".join(struct.pack("<3I", a, c, b) for a, b, c in TRIS)
    joints = b""
    for (n, parent, pos), nm in zip(JOINTS, jointnames):
        rel = pos if parent < 0 else tuple(pos[k] - JOINTS[parent][2][k] for k in range(3))
        joints += struct.pack("<Ii3f4f3f", nm, parent, *rel, 0, 0, 0, 1, 1, 1, 1)
    # Every channel constant except joint 1's z translation.
    poses = b""
    for i, (n, parent, pos) in enumerate(JOINTS):
        rel = pos if parent < 0 else tuple(pos[k] - JOINTS[parent][2][k] for k in range(3))
        offsets = list(rel) + [0, 0, 0, 1, 1, 1, 1]
        scales = [0] * 10
        mask = 0
        if i == 1:
            mask = 1 << 2
            scales[2] = 1 / 65535
        poses += struct.pack("<iI10f10f", parent, mask, *offsets, *scales)
    frames = b"".join(struct.pack("<H", round(lift * 65535)) for lift in ANIMLIFT)
    anims = struct.pack("<IIIfI", animname, 0, len(ANIMLIFT), 10, 0)
    bounds = b"".join(struct.pack("<8f", -1, -1, 0, 1, 1, 4 + lift, math.sqrt(2), math.sqrt(2 + (4 + lift) ** 2))
                      for lift in ANIMLIFT)
    meshes = struct.pack("<6I", meshname, material, 0, nverts, 0, len(TRIS))
    arrays = [(0, 7, 3, positions), (1, 7, 2, texcoords), (2, 7, 3, normals), (4, 1, 4, blendidx), (5, 1, 4, blendwt)]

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
    ofsmeshes = place(meshes)
    arraydata = []
    for kind, fmt, size, data in arrays:
        arraydata.append((kind, fmt, size, place(data)))
    ofsarrays = place(b"".join(struct.pack("<5I", kind, 0, fmt, size, ofs) for kind, fmt, size, ofs in arraydata))
    ofstris = place(tris)
    ofsjoints = place(joints)
    ofsposes = place(poses)
    ofsanims = place(anims)
    ofsframes = place(frames)
    ofsbounds = place(bounds)
    header = b"INTERQUAKEMODEL\0" + struct.pack(
        "<27I", 2, at, 0, len(text), ofstext, 1, ofsmeshes, len(arrays), nverts, ofsarrays, len(TRIS), ofstris, 0,
        len(JOINTS), ofsjoints, len(JOINTS), ofsposes, 1, ofsanims, len(ANIMLIFT), 1, ofsframes, ofsbounds,
        0, 0, 0, 0)
    return header + body


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: genmodels.py OUT")
    root = os.path.join(sys.argv[1], "packages", "models")
    red, grey = png(8, 8, (200, 40, 40, 255)), png(8, 8, (128, 128, 128, 255))
    files = {
        "md2box/tris.md2": md2(), "md2box/skin.png": red,
        "md3box/tris.md3": md3(), "md3box/skin.png": red, "md3box/masks.png": grey,
        "walker/walker.md5mesh": md5mesh(), "walker/walker.md5anim": md5anim(),
        "smdbox/smdbox.smd": smd(), "smdbox/idle.smd": smdanim(),
        "objbox/tris.obj": obj(), "objfan/tris.obj": objfan(),
        "iqmbox/iqmbox.iqm": iqm(),
    }
    files.update(geniqm.fixtures(png))
    for path, data in files.items():
        writefile(os.path.join(root, path), data)


if __name__ == "__main__":
    main()
