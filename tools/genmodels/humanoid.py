"""The skeletal humanoid every player model and monster wears: 19 bones, a
body of tubes about 1500 triangles strong, one animation clip per character
animation, and its model scripts (tags, animations, ragdoll description).

Model units: four to a world unit (loading scales models by 0.25); the feet
stand at the origin, the model faces +x with its left side at +y.
"""

import math

import shapes
from shapes import tube, sphere, box, rigid, mix

# name, parent, position in the bind pose (every bind rotation is identity,
# so a joint's frame has the model's axes).
BONES = [
    ("pelvis", -1, (0, 0, 34)),
    ("spine", 0, (0, 0, 40)),
    ("chest", 1, (0, 0, 46)),
    ("neck", 2, (0, 0, 53)),
    ("head", 3, (0, 0, 56)),
    ("lclavicle", 2, (0, 3, 51)),
    ("lupperarm", 5, (0, 9, 51)),
    ("lforearm", 6, (-1, 9.5, 41)),
    ("lhand", 7, (0, 9.5, 32)),
    ("rclavicle", 2, (0, -3, 51)),
    ("rupperarm", 9, (0, -9, 51)),
    ("rforearm", 10, (-1, -9.5, 41)),
    ("rhand", 11, (0, -9.5, 32)),
    ("lthigh", 0, (0, 4, 33)),
    ("lshin", 13, (1, 4, 18)),
    ("lfoot", 14, (0, 4, 4)),
    ("rthigh", 0, (0, -4, 33)),
    ("rshin", 16, (1, -4, 18)),
    ("rfoot", 17, (0, -4, 4)),
]
B = {n: i for i, (n, p, pos) in enumerate(BONES)}

# Skin atlas regions (u0, v0, u1, v1).
UVHEAD = (0, 0, 0.5, 0.375)
UVTORSO = (0.5, 0, 1, 0.5)
UVARM = (0, 0.375, 0.5, 0.6875)
UVHAND = (0, 0.6875, 0.25, 0.8125)
UVLEG = (0.5, 0.5, 1, 0.875)
UVFOOT = (0.25, 0.6875, 0.5, 0.8125)


def body():
    pieces = []
    # Torso: hips to neck, 16 sides, the weights sliding up the spine.
    torso = [((0, 0, 29), 6, 7.5, rigid(B["pelvis"])), ((0, 0, 33), 6.5, 8, rigid(B["pelvis"])),
             ((0, 0, 37), 6, 7.5, mix(B["pelvis"], B["spine"], 0.5)), ((0, 0, 40), 5.5, 7, rigid(B["spine"])),
             ((0, 0, 43), 6, 7.5, mix(B["spine"], B["chest"], 0.5)), ((0.3, 0, 46), 6.5, 8.5, rigid(B["chest"])),
             ((0.3, 0, 49), 6.5, 9, rigid(B["chest"])), ((0, 0, 52), 5, 7, rigid(B["chest"])),
             ((0, 0, 54), 2.5, 2.5, mix(B["chest"], B["neck"], 0.6)), ((0, 0, 56), 2.3, 2.3, rigid(B["neck"]))]
    pieces.append(tube("torso", torso, 16, UVTORSO))
    # Head: an egg on the head bone.
    pieces.append(sphere("head", (0.5, 0, 59.5), (4.2, 3.8, 4.8), 16, 10, UVHEAD, rigid(B["head"])))
    for side, s in (("l", 1), ("r", -1)):
        upper, fore, hand = B[side + "upperarm"], B[side + "forearm"], B[side + "hand"]
        arm = [((0, 8.5 * s, 53), 2.6, 2.6, rigid(B[side + "clavicle"])), ((0, 9 * s, 50), 2.5, 2.6, rigid(upper)),
               ((-0.5, 9.2 * s, 45), 2.2, 2.2, rigid(upper)), ((-1, 9.5 * s, 41), 2.0, 2.0, mix(upper, fore, 0.5)),
               ((-0.5, 9.5 * s, 37), 1.9, 1.9, rigid(fore)), ((0, 9.5 * s, 34), 1.7, 1.6, rigid(fore)),
               ((0, 9.5 * s, 32.5), 1.6, 1.5, mix(fore, hand, 0.5))]
        pieces.append(tube(side + "arm", arm, 10, UVARM))
        pieces.append(tube(side + "hand", [((0.3, 9.5 * s, 32), 1.8, 1.4, rigid(hand)), ((0.5, 9.5 * s, 30), 2.0, 1.5, rigid(hand)),
                                           ((0.5, 9.5 * s, 28.5), 1.6, 1.2, rigid(hand)), ((0.3, 9.5 * s, 27.5), 0.8, 0.6, rigid(hand))],
                           8, UVHAND))
        thigh, shin, foot = B[side + "thigh"], B[side + "shin"], B[side + "foot"]
        leg = [((0, 4.2 * s, 32), 3.4, 3.2, rigid(thigh)), ((0.3, 4.2 * s, 28), 3.3, 3.1, rigid(thigh)),
               ((0.6, 4 * s, 23), 2.9, 2.7, rigid(thigh)), ((1, 4 * s, 18), 2.6, 2.5, mix(thigh, shin, 0.5)),
               ((0.8, 4 * s, 14), 2.5, 2.3, rigid(shin)), ((0.4, 4 * s, 9), 2.2, 2.0, rigid(shin)),
               ((0, 4 * s, 5.5), 2.0, 1.9, mix(shin, foot, 0.5)), ((0, 4 * s, 4), 1.9, 1.8, rigid(foot))]
        pieces.append(tube(side + "leg", leg, 12, UVLEG))
        pieces.append(tube(side + "foot", [((-2.5, 4 * s, 2), 0.01, 0.01, rigid(foot)), ((-2, 4 * s, 2), 2.2, 2.2, rigid(foot)),
                                           ((2, 4 * s, 1.5), 2.0, 2.4, rigid(foot)), ((5, 4 * s, 1.2), 1.4, 2.0, rigid(foot)),
                                           ((6, 4 * s, 1.2), 0.6, 0.9, rigid(foot))], 8, UVFOOT, axis="x"))
    # Goggles: a band across the face, so the front reads at a glance.
    pieces.append(box("goggles", (3.6, -3.2, 59.5), (4.6, 3.2, 61.5), (0, 0.8125, 0.25, 1), rigid(B["head"])))
    pieces.append(box("pack", (-6.5, -4.5, 40), (-4.5, 4.5, 51), (0.25, 0.8125, 0.5, 1), rigid(B["chest"])))
    return shapes.combine("body", pieces)


def quat(axis, degrees):
    s = math.sin(math.radians(degrees) / 2)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(math.radians(degrees) / 2))


def qmul(a, b):
    return (a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2])


X, Y, Z = (1, 0, 0), (0, 1, 0), (0, 0, 1)


def rot(*turns):
    """Turns (axis, degrees) applied in order."""
    q = (0, 0, 0, 1)
    for axis, deg in turns:
        q = qmul(quat(axis, deg), q)
    return q


def pose(turns=None, moves=None):
    """A frame: the bind pose with some joints turned (parent-relative) and
    the pelvis moved by an offset."""
    turns, moves = turns or {}, moves or {}
    frame = []
    for n, parent, pos in BONES:
        rel = pos if parent < 0 else tuple(pos[i] - BONES[parent][2][i] for i in range(3))
        d = moves.get(n, (0, 0, 0))
        rel = tuple(rel[i] + d[i] for i in range(3))
        r = turns.get(n, ())
        frame.append((rel, rot(*r) if r else (0, 0, 0, 1)))
    return frame


# Swinging a hanging limb forward is a negative turn about y; lifting the
# left arm out is a positive turn about x, the right arm a negative one.
def walk(k, n, sign=1.0, stride=32):
    a = math.sin(2 * math.pi * k / n) * sign
    lift = max(0.0, -math.sin(2 * math.pi * k / n)) * sign
    return pose({"lthigh": [(Y, -stride * a)], "rthigh": [(Y, stride * a)],
                 "lshin": [(Y, 30 * max(0, a))], "rshin": [(Y, 30 * max(0, -a))],
                 "lupperarm": [(Y, 25 * a), (X, 6)], "rupperarm": [(Y, -25 * a), (X, -6)],
                 "lforearm": [(Y, -20)], "rforearm": [(Y, -20)], "spine": [(Z, 6 * a)]},
                {"pelvis": (0, 0, -abs(math.cos(2 * math.pi * k / n)) * 1.2 + 0.6 * abs(lift))})


def strafe(k, n, sign):
    a = math.sin(2 * math.pi * k / n)
    return pose({"lthigh": [(X, (14 * a + 6) * sign)], "rthigh": [(X, (14 * a - 6) * sign)],
                 "lshin": [(Y, 12 * max(0, a))], "rshin": [(Y, 12 * max(0, -a))],
                 "lupperarm": [(X, 10)], "rupperarm": [(X, -10)], "lforearm": [(Y, -25)], "rforearm": [(Y, -25)]},
                {"pelvis": (0, 0, -abs(a))})


# The right arm holding a gun out in front.
AIM = {"rupperarm": [(Y, -75), (Z, 10)], "rforearm": [(Y, -10)], "lupperarm": [(Y, -60), (Z, -35)],
       "lforearm": [(Y, -35)]}


def aimed(extra=None, moves=None):
    t = dict(AIM)
    t.update(extra or {})
    return pose(t, moves)


def clips():
    """Every clip the character animations name, as (name, frames)."""
    c = []
    c.append(("idle", [pose({"chest": [(Y, 2 * math.sin(2 * math.pi * k / 10))],
                             "lupperarm": [(X, 4 + 2 * math.sin(2 * math.pi * k / 10))],
                             "rupperarm": [(X, -4 - 2 * math.sin(2 * math.pi * k / 10))],
                             "head": [(Z, 8 * math.sin(2 * math.pi * k / 10))]}) for k in range(10)]))
    c.append(("forward", [walk(k, 8) for k in range(8)]))
    c.append(("backward", [walk(-k, 8, stride=24) for k in range(8)]))
    c.append(("left", [strafe(k, 8, 1) for k in range(8)]))
    c.append(("right", [strafe(k, 8, -1) for k in range(8)]))
    c.append(("jump", [pose({"lthigh": [(Y, -40 * t)], "rthigh": [(Y, -10 * t)], "lshin": [(Y, 60 * t)],
                             "rshin": [(Y, 40 * t)], "lupperarm": [(X, 40 * t)], "rupperarm": [(X, -40 * t)]})
                        for t in (0.25, 0.5, 0.75, 1)]))
    c.append(("sink", [pose({"lupperarm": [(X, 60 + 20 * math.sin(k))], "rupperarm": [(X, -60 - 20 * math.sin(k))],
                             "lthigh": [(Y, -10)], "rthigh": [(Y, 10)], "lshin": [(Y, 20)], "rshin": [(Y, 20)]})
                        for k in range(6)]))
    c.append(("swim", [pose({"pelvis": [(Y, 60)], "lupperarm": [(Y, -120 + 60 * math.sin(2 * math.pi * k / 8))],
                             "rupperarm": [(Y, -120 - 60 * math.sin(2 * math.pi * k / 8))],
                             "lthigh": [(Y, 15 * math.sin(2 * math.pi * k / 8))],
                             "rthigh": [(Y, -15 * math.sin(2 * math.pi * k / 8))], "head": [(Y, -40)]})
                        for k in range(8)]))
    c.append(("pain", [pose({"spine": [(Y, -12 * t)], "chest": [(Y, -10 * t)], "head": [(Y, -15 * t)],
                             "lupperarm": [(X, 30 * t)], "rupperarm": [(X, -30 * t)]}) for t in (0.6, 1, 0.6, 0.2)]))
    # Falling over backwards, ending on the back.
    dying = []
    for k in range(8):
        t = (k + 1) / 8
        dying.append(pose({"pelvis": [(Y, -90 * t * t)], "lthigh": [(Y, -20 * math.sin(math.pi * t))],
                           "rthigh": [(Y, -35 * math.sin(math.pi * t))], "lshin": [(Y, 30 * math.sin(math.pi * t))],
                           "lupperarm": [(X, 70 * t)], "rupperarm": [(X, -80 * t)], "head": [(Y, 20 * t)]},
                          {"pelvis": (-6 * t, 0, -29 * t * t)}))
    c.append(("dying", dying))
    c.append(("dead", [dying[-1]]))
    c.append(("edit", [pose({"rupperarm": [(Y, -80)], "rforearm": [(Y, -30)], "lupperarm": [(Y, -20), (X, 10)],
                             "head": [(Y, 10 * k)]}) for k in range(2)]))
    c.append(("lag", [pose({"lupperarm": [(X, 80)], "rupperarm": [(X, -80)], "head": [(Y, 25)]})]))
    c.append(("taunt", [pose({"rupperarm": [(X, -150)], "rforearm": [(X, 30 * math.sin(2 * math.pi * k / 5))],
                              "head": [(Z, -15)], "lupperarm": [(X, 15)]}) for k in range(10)]))
    c.append(("win", [pose({"lupperarm": [(X, 150 + 15 * math.sin(2 * math.pi * k / 4))],
                            "rupperarm": [(X, -150 - 15 * math.sin(2 * math.pi * k / 4))], "head": [(Y, -10)]},
                           {"pelvis": (0, 0, 2 * abs(math.sin(2 * math.pi * k / 4)))}) for k in range(8)]))
    c.append(("lose", [pose({"spine": [(Y, 15)], "chest": [(Y, 10)], "head": [(Y, 35 + 5 * math.sin(2 * math.pi * k / 8))],
                             "lupperarm": [(Y, 10)], "rupperarm": [(Y, 10)]}) for k in range(8)]))
    c.append(("hold", [aimed()]))
    c.append(("attack", [aimed({"rupperarm": [(Y, -70), (Z, 10)], "chest": [(Y, -4)]}), aimed({"rupperarm": [(Y, -73), (Z, 10)]}),
                         aimed()]))
    return c


# Animation lines of the character script: names (patterns of the model's
# animation table), clip, speed in frames per second.
ANIMLINES = [("dead", "dead", 1), ("dying", "dying", 14), ("idle", "idle", 6), ("forward", "forward", 12),
             ("backward", "backward", 12), ("left", "left", 12), ("right", "right", 12), ("hold *", "hold", 1),
             ("attack *", "attack", 15), ("pain", "pain", 14), ("jump", "jump", 12), ("sink", "sink", 6),
             ("swim", "swim", 8), ("edit", "edit", 2), ("lag", "lag", 1), ("taunt", "taunt", 10), ("win", "win", 8),
             ("lose", "lose", 8)]

# Tags: bone, name, offset in the bone's frame and turns about x, y, z in
# degrees. The hand's frame points down the arm along -z; a weapon points
# along +x, so the weapon tag turns it down the arm.
TAGS = [("rhand", "tag_weapon", (1, 0, -2), (0, 90, 0)), ("head", "tag_powerup", (0, 0, 6), (0, 0, 0)),
        ("chest", "tag_shield", (0, 0, 0), (0, 0, 0)), ("rhand", "tag_muzzle", (1.5, 0, -16), (0, 0, 0))]

# The ragdoll: vertices (x y z radius), triangles, joints tying bones to
# triangles, distance and rotation limits.
RDVERTS = [(0.5, 0, 59.5, 4.5), (0, 9, 51, 2.5), (0, -9, 51, 2.5), (-1.5, 9.5, 41, 2), (-1.5, -9.5, 41, 2),
           (0, 9.5, 30, 2), (0, -9.5, 30, 2), (0, 4, 32, 3), (0, -4, 32, 3), (1.5, 4, 18, 2.5), (1.5, -4, 18, 2.5),
           (1, 4, 3, 2), (1, -4, 3, 2), (4, 0, 42, 4), (-4, 0, 44, 4)]
RDTRIS = [(0, 1, 2), (1, 2, 13), (7, 8, 13), (1, 3, 5), (2, 6, 4), (7, 9, 11), (8, 12, 10), (1, 2, 14), (7, 8, 14)]
RDJOINTS = [("pelvis", 2, (7, 8, 13)), ("spine", 8, (7, 8, 14)), ("chest", 1, (1, 2, 13)), ("head", 0, (0,)),
            ("lupperarm", 3, (1, 3)), ("lforearm", 3, (3, 5)), ("rupperarm", 4, (2, 4)), ("rforearm", 4, (4, 6)),
            ("lthigh", 5, (7, 9)), ("lshin", 5, (9, 11)), ("rthigh", 6, (8, 10)), ("rshin", 6, (10, 12))]
RDDIST = [(0, 13, 15, 22), (0, 14, 14, 22), (5, 7, 4, 40), (6, 8, 4, 40), (9, 10, 4, 30), (11, 12, 3, 40),
          (3, 13, 5, 24), (4, 13, 5, 24), (13, 14, 7, 9)]
# Pairs held at their bind-pose distance (within 5%): the limbs and the edges
# of the triangles that carry the joints. The rotation limits alone do not
# keep lengths, and a body thrown into a corner would pull its shoulders,
# elbows and knees apart, stretching the skin between them.
RDKEEP = [(1, 3), (3, 5), (2, 4), (4, 6), (7, 9), (9, 11), (8, 10), (10, 12), (0, 1), (0, 2), (1, 2), (1, 13),
          (2, 13), (7, 8), (7, 13), (8, 13), (1, 14), (2, 14), (7, 14), (8, 14)]
RDROT = [(1, 0, 45), (1, 3, 110), (1, 4, 110), (2, 5, 100), (2, 6, 100), (2, 1, 40), (7, 8, 30)]


def trianglerows(t):
    """The rows (x, y, z axes) of a ragdoll triangle's frame in the bind pose."""
    a, b, c = (RDVERTS[i][:3] for i in RDTRIS[t])
    x = shapes.unit(tuple(b[i] - a[i] for i in range(3)))
    e = tuple(c[i] - a[i] for i in range(3))
    z = shapes.unit((x[1] * e[2] - x[2] * e[1], x[2] * e[0] - x[0] * e[2], x[0] * e[1] - x[1] * e[0]))
    y = (z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0])
    return x, y, z


def restquat(t1, t2):
    """The bind-pose rotation of triangle t2's frame relative to t1's
    (rows of t1 times the transposed rows of t2), as x y z w."""
    f1, f2 = trianglerows(t1), trianglerows(t2)
    m = [[sum(f1[i][k] * f2[j][k] for k in range(3)) for j in range(3)] for i in range(3)]
    w = math.sqrt(max(0.0, 1 + m[0][0] + m[1][1] + m[2][2])) / 2
    if w > 1e-4:
        return ((m[2][1] - m[1][2]) / (4 * w), (m[0][2] - m[2][0]) / (4 * w), (m[1][0] - m[0][1]) / (4 * w), w)
    # A half turn: the axis from the largest diagonal.
    i = max(range(3), key=lambda k: m[k][k])
    j, k = (i + 1) % 3, (i + 2) % 3
    s = math.sqrt(max(0.0, 1 + m[i][i] - m[j][j] - m[k][k])) * 2
    q = [0.0, 0.0, 0.0, (m[k][j] - m[j][k]) / s]
    q[i] = s / 4
    q[j] = (m[j][i] + m[i][j]) / s
    q[k] = (m[k][i] + m[i][k]) / s
    return tuple(q)


def fmt(v):
    s = ("%.4f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def charactercfg(meshdir, skindir, comment):
    """The iqm.cfg of a character folder: the shared mesh and clips from
    meshdir, the skin from skindir."""
    lines = ["// " + comment, "iqmdir " + meshdir, "iqmload humanoid.iqm",
             "// Clips by animation name; each plays at its frames per second."]
    for names, clip, speed in ANIMLINES:
        lines.append('iqmanim "%s" humanoid.iqm:%s %d' % (names, clip, speed))
    lines += ["", "// Attachment points: weapon in the right hand, powerup above the head, shield on the chest."]
    for bone, name, off, turn in TAGS:
        lines.append("iqmtag %s %s %s" % (bone, name, " ".join(fmt(c) for c in off + turn)))
    lines += ["", "// Ragdoll: vertices, triangles, joints, limits."]
    for v in RDVERTS:
        lines.append("rdvert " + " ".join(fmt(c) for c in v))
    lines.append("rdeye 0")
    for t in RDTRIS:
        lines.append("rdtri %d %d %d" % t)
    for bone, tri, verts in RDJOINTS:
        lines.append("rdjoint %d %d %s" % (B[bone], tri, " ".join(str(v) for v in verts)))
    for a, b, lo, hi in RDDIST:
        lines.append("rdlimitdist %d %d %s %s" % (a, b, fmt(lo), fmt(hi)))
    for a, b in RDKEEP:
        length = math.dist(RDVERTS[a][:3], RDVERTS[b][:3])
        lines.append("rdlimitdist %d %d %s %s" % (a, b, fmt(length * 0.95), fmt(length * 1.05)))
    for t1, t2, angle in RDROT:
        lines.append("rdlimitrot %d %d %d %s" % (t1, t2, angle, " ".join(fmt(c) for c in restquat(t1, t2))))
    lines += ["", "// The skin of this folder.", "iqmdir " + skindir, "iqmskin * skin.png"]
    return "\n".join(lines) + "\n"


def iqmfile(geniqm):
    m = body()
    joints = []
    for n, parent, pos in BONES:
        rel = pos if parent < 0 else tuple(pos[i] - BONES[parent][2][i] for i in range(3))
        joints.append((n, parent, rel, (0, 0, 0, 1)))
    return geniqm.iqm([meshdict(m, geniqm)], joints, clips())


def meshdict(m, geniqm):
    """A mesh in the shape geniqm.iqm takes; its triangles wound for IQM."""
    return {"name": m.name, "positions": [v[0] for v in m.verts], "uvs": [v[2] for v in m.verts],
            "normals": [v[1] for v in m.verts],
            "tangents": [geniqm.tangent(v[1], (0.3, 0.9, 0.1) if abs(v[1][2]) > 0.9 else (-v[1][1], v[1][0], 0.2), 1)
                         for v in m.verts],
            "blend": [v[3] for v in m.verts], "tris": [(a, c, b) for a, b, c in m.tris]}


def skin(cloth, trim, seed):
    """A 128 x 128 character skin: cloth and trim colours over a fixed face,
    hands and boots."""
    return shapes.atlas(128, 128, [
        UVHEAD + ((205, 160, 125), "plain"),
        (0, 0.25, 0.5, 0.375, trim, "plain"),      # helmet rim round the crown
        UVTORSO + (cloth, "stripe"),
        (0.5, 0.3, 1, 0.38, trim, "plain"),        # belt
        UVARM + (cloth, "rim"),
        UVHAND + ((60, 55, 50), "plain"),
        UVLEG + (shapes.shade(cloth, 0.6), "rim"),
        UVFOOT + ((45, 40, 35), "plain"),
        (0, 0.8125, 0.25, 1, (30, 200, 230), "plain"),   # goggles
        (0.25, 0.8125, 0.5, 1, trim, "grid"),            # pack
    ], seed=seed)
