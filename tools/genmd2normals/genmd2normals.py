#!/usr/bin/python3
"""Prints the MD2 format's table of 162 vertex normals as C initialisers.

The table is taken from an independent MD2 reader: a probe file whose
vertex i uses normal index i is written here, `assimp export` (Debian's
assimp-utils) turns it into OBJ text, and the normals are read back and
turned from assimp's axes (x, z, -y) to the file's. The model code keeps the
result in src/models/md2.cpp.
"""

import os
import struct
import subprocess
import sys
import tempfile

COUNT = 162


def probe():
    """COUNT vertices at distinct grid points, one normal index each, in
    COUNT / 3 triangles."""
    tris = [(3 * k, 3 * k + 1, 3 * k + 2) for k in range(COUNT // 3)]
    st = struct.pack("<hh", 0, 0) * COUNT
    tri = b"".join(struct.pack("<6H", a, b, c, a, b, c) for a, b, c in tris)
    frame = struct.pack("<3f3f", 1, 1, 1, 0, 0, 0) + b"f0".ljust(16, b"\0")
    frame += b"".join(struct.pack("<4B", i % 16, i // 16, 0, i) for i in range(COUNT))
    gl = b"".join(struct.pack("<i", 3) + b"".join(struct.pack("<ffi", 0, 0, i) for i in t) for t in tris)
    gl += struct.pack("<i", 0)
    skin = b"skin.png".ljust(64, b"\0")
    ofs = [68]
    for block in (skin, st, tri, frame, gl):
        ofs.append(ofs[-1] + len(block))
    header = b"IDP2" + struct.pack("<16i", 8, 8, 8, 40 + 4 * COUNT, 1, COUNT, COUNT, len(tris), len(gl) // 4, 1, *ofs)
    return header + skin + st + tri + frame + gl


def main():
    with tempfile.TemporaryDirectory() as work:
        src, dst = os.path.join(work, "probe.md2"), os.path.join(work, "probe.obj")
        with open(src, "wb") as f:
            f.write(probe())
        subprocess.run(["assimp", "export", src, dst], check=True, stdout=subprocess.DEVNULL)
        with open(dst) as f:
            lines = f.read().splitlines()
    pos = [list(map(float, l.split()[1:])) for l in lines if l.startswith("v ")]
    nor = [list(map(float, l.split()[1:])) for l in lines if l.startswith("vn ")]
    table = [None] * COUNT
    for p, n in zip(pos, nor):
        table[int(round(p[0])) + 16 * int(round(-p[2]))] = (n[0], -n[2], n[1])
    if None in table:
        sys.exit("genmd2normals: assimp did not give every normal")
    def num(c):
        text = "%.6f" % c
        return "0.000000" if text == "-0.000000" else text
    for i in range(0, COUNT, 3):
        print("    " + " ".join("{%s, %s, %s}," % tuple(num(c) for c in t) for t in table[i:i + 3]))


if __name__ == "__main__":
    main()
