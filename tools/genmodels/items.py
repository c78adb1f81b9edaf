"""Guns, items, mode objects, projectiles, gibs, debris and map props.

Static models are OBJ with a skin; models that share a shape keep it once
(tris.obj in the parent folder, or an obj.cfg that loads it from its
folder) and differ by skin. The first-person guns are IQM: one bone that
recoils, the "gun idle" and "gun shoot" clips and a muzzle tag.
"""

import math

import shapes
from shapes import tube, box, sphere, combine, atlas, obj

# Skin regions of the guns: dark body, light barrels, the accent.
GBODY, GBARREL, GACCENT = (0, 0, 0.5, 1), (0.5, 0, 1, 0.5), (0.5, 0.5, 1, 1)
# The first-person guns' place: the drawing origin is the eye.
HUDOFFSET = (4, -5.5, -6.5)

def grip():
    return box("grip", (-1, -0.9, -6), (2, 0.9, -0.5), GACCENT)


def barrel(name, x0, x1, r, y=0, z=0, sides=8, uv=GBARREL):
    return tube(name, [((x0, y, z), r, r), ((x1, y, z), r, r)], sides, uv, axis="x")


def gunshapes():
    """Each gun in its own frame (grip at the origin, barrel along +x) with
    its muzzle point."""
    g = {}
    g["fist"] = (combine("chainsaw", [box("motor", (-3, -2.2, -2), (6, 2.2, 3.5), GBODY),
                                       box("blade", (6, -0.4, -1), (22, 0.4, 2.2), GBARREL),
                                       box("chain", (6, -0.6, -1.4), (23, 0.6, -0.8), GACCENT),
                                       box("handle", (0, -0.7, 3.5), (4, 0.7, 6), GACCENT), grip()]), (22, 0, 0.6))
    g["shotg"] = (combine("shotgun", [box("body", (-3, -1.8, -1), (8, 1.8, 2.2), GBODY),
                                       barrel("left", 8, 24, 0.8, 0.85, 0.9), barrel("right", 8, 24, 0.8, -0.85, 0.9),
                                       box("pump", (10, -1.4, -0.9), (16, 1.4, 0.2), GACCENT),
                                       box("stock", (-11, -1.2, -3.5), (-3, 1.2, 1.5), GBODY), grip()]), (24, 0, 0.9))
    bars = [barrel("barrel%d" % k, 6, 22, 0.5, 1.3 * math.cos(k * math.pi / 3), 1.3 * math.sin(k * math.pi / 3), 6)
            for k in range(6)]
    g["chaing"] = (combine("chaingun", [barrel("drum", -4, 6, 2.4, sides=12, uv=GBODY),
                                         barrel("ring", 17, 18.5, 2.1, sides=12, uv=GACCENT),
                                         box("handle", (-1, -0.8, 2.4), (4, 0.8, 4), GACCENT)] + bars + [grip()]), (22, 0, 0))
    g["rocket"] = (combine("rocketlauncher", [tube("tube", [((-9, 0, 1), 2.6, 2.6), ((20, 0, 1), 2.6, 2.6),
                                                            ((22, 0, 1), 3.0, 3.0)], 12, GBODY, axis="x"),
                                               box("sight", (4, -0.5, 3.6), (9, 0.5, 5), GACCENT),
                                               box("band", (12, -2.8, -1.8), (14, 2.8, 3.8), GACCENT), grip()]), (22, 0, 1))
    g["rifle"] = (combine("rifle", [box("body", (-4, -1.2, -1), (10, 1.2, 1.8), GBODY), barrel("barrel", 10, 30, 0.5, 0, 0.5),
                                     barrel("scope", 0, 9, 0.9, 0, 3, 8, GACCENT),
                                     box("mount", (3, -0.4, 1.8), (6, 0.4, 2.3), GBODY),
                                     box("stock", (-12, -1, -3), (-4, 1, 1.2), GBODY), grip()]), (30, 0, 0.5))
    g["gl"] = (combine("grenadelauncher", [barrel("tube", 2, 16, 2.0, 0, 1, 12, GBODY),
                                            tube("drum", [((4, -2.8, -0.5), 2.2, 2.2), ((4, 2.8, -0.5), 2.2, 2.2)], 10,
                                                 GACCENT, axis="y"),
                                            box("body", (-4, -1.3, -1), (2, 1.3, 2.5), GBODY), grip()]), (16, 0, 1))
    g["pistol"] = (combine("pistol", [box("slide", (-2, -0.9, -0.5), (8, 0.9, 2), GBODY), barrel("barrel", 8, 11, 0.45, 0, 1),
                                       box("guard", (1, -0.3, -2), (4, 0.3, -0.5), GACCENT), grip()]), (11, 0, 1))
    return g


GUNS = ["fist", "shotg", "chaing", "rocket", "rifle", "gl", "pistol"]
GUNCOLOURS = {"fist": (200, 160, 40), "shotg": (150, 100, 60), "chaing": (90, 130, 90), "rocket": (130, 120, 60),
              "rifle": (70, 90, 120), "gl": (110, 130, 60), "pistol": (140, 140, 140)}
TEAMACCENT = {"blue": (50, 90, 220), "red": (210, 50, 40)}


def gunskin(accent):
    return atlas(64, 64, [GBODY + ((70, 72, 78), "grid"), GBARREL + ((150, 155, 160), "plain"),
                          GACCENT + (accent, "rim")])


def gunclips(gun):
    """idle: a slow bob (the chainsaw shakes); shoot: a kick back and up
    that settles."""
    if gun == "fist":
        idle = [[((0.15 * math.sin(k * 2.1), 0.1 * math.cos(k * 1.7), 0.12 * math.sin(k * 1.3)), (0, 0, 0, 1))] for k in range(4)]
        shoot = [[((3 * t, 0, 0.5 * t), (0, 0, 0, 1))] for t in (1, 0.6, 0.3, 0)]
    else:
        idle = [[((0, 0, 0.15 * math.sin(2 * math.pi * k / 8)), (0, 0, 0, 1))] for k in range(8)]
        kick = {"shotg": 4, "rocket": 3.5, "rifle": 4, "gl": 3, "chaing": 1, "pistol": 2}[gun]
        shoot = []
        for t in (1, 0.6, 0.3, 0.1, 0):
            a = math.radians(-6 * t * kick / 4) / 2
            shoot.append([((-kick * t, 0, 0.3 * kick * t), (0, math.sin(a), 0, math.cos(a)))])
    return [("idle", idle), ("shoot", shoot)]


def gunfiles(geniqm, players):
    import humanoid
    files = {}
    for gun, (m, muzzle) in gunshapes().items():
        hud = m.moved(HUDOFFSET)
        clips = gunclips(gun)
        files["hudguns/%s/%s.iqm" % (gun, gun)] = geniqm.iqm([humanoid.meshdict(hud, geniqm)],
                                                             [("gun", -1, (0, 0, 0), (0, 0, 0, 1))], clips)
        files["hudguns/%s/skin.png" % gun] = gunskin(GUNCOLOURS[gun])
        for team, accent in TEAMACCENT.items():
            files["hudguns/%s/%s.png" % (gun, team)] = gunskin(accent)
        tip = tuple(muzzle[i] + HUDOFFSET[i] for i in range(3))
        for folder in ["hudguns"] + ["%s/hudguns" % p for p in players if p != "ogro2"]:
            for team in ("", "blue", "red"):
                name = "%s/%s" % (folder, gun) + ("/" + team if team else "")
                files[name + "/iqm.cfg"] = "\n".join([
                    "// First-person gun%s; the files live in hudguns/%s." % (", %s team" % team if team else "", gun),
                    "iqmdir hudguns/" + gun, "iqmload %s.iqm" % gun,
                    "iqmskin * %s.png" % (team or "skin"),
                    'iqmanim "gun idle" %s.iqm:idle 8' % gun, 'iqmanim "gun shoot" %s.iqm:shoot 20' % gun,
                    "iqmtag gun tag_muzzle %s" % " ".join(humanoid.fmt(c) for c in tip), ""])
        # The third-person weapon: the gun at two thirds, grip in the hand.
        files["vwep/%s/tris.obj" % gun] = obj([m.moved((0, 0, 0), 0.66)], "third-person " + gun)
        files["vwep/%s/skin.png" % gun] = gunskin(GUNCOLOURS[gun])
    return files


def bumpy(seed, amount):
    return lambda k, s: 1 + amount * shapes.noise(k, s, seed)


def statics():
    """(folder, meshes, skin) of every static model with its own shape."""
    s = []
    WHOLE = (0, 0, 1, 1)
    s.append(("health", [box("pack", (-7, -7, 0), (7, 7, 9), WHOLE)], atlas(32, 32, [WHOLE + ((200, 30, 30), "cross")])))
    s.append(("boost", [box("pack", (-9, -9, 0), (9, 9, 12), (0, 0, 1, 0.5)),
                        sphere("orb", (0, 0, 16), (5, 5, 5), 12, 8, (0, 0.5, 1, 1))],
              atlas(32, 32, [(0, 0, 1, 0.5, (230, 180, 40), "cross"), (0, 0.5, 1, 1, (255, 220, 120), "plain")])))
    s.append(("quad", [sphere("crystal", (0, 0, 10), (6, 6, 9), 4, 2, (0, 0, 1, 1)),
                       tube("ring", [((0, 0, 9), 8, 8), ((0, 0, 11), 8, 8)], 16, (0, 0, 1, 1), caps=False)],
              atlas(32, 32, [(0, 0, 1, 1, (90, 60, 230), "stripe")])))
    s.append(("teleporter", [tube("pad", [((0, 0, 0), 18, 18), ((0, 0, 2), 18, 18), ((0, 0, 2.5), 14, 14)], 24, (0, 0, 1, 0.5)),
                             tube("halo", [((0, 0, 4), 15, 15), ((0, 0, 5), 15, 15)], 24, (0, 0.5, 1, 1), caps=False)],
              atlas(32, 32, [(0, 0, 1, 0.5, (80, 80, 90), "rim"), (0, 0.5, 1, 1, (60, 220, 240), "plain")])))
    s.append(("carrot", [tube("root", [((0, 0, 1), 0.01, 0.01), ((0, 0, 3), 2, 2), ((0, 0, 14), 3.5, 3.5)], 10, (0, 0, 1, 0.5)),
                         box("leaf1", (-0.5, -3, 14), (0.5, 3, 20), (0, 0.5, 1, 1)),
                         box("leaf2", (-3, -0.5, 14), (3, 0.5, 19), (0, 0.5, 1, 1))],
              atlas(32, 32, [(0, 0, 1, 0.5, (240, 120, 20), "stripe"), (0, 0.5, 1, 1, (50, 160, 40), "plain")])))
    s.append(("checkpoint", [tube("post", [((0, 0, 0), 1.2, 1.2), ((0, 0, 26), 1, 1)], 8, (0, 0, 0.5, 1)),
                             box("sign", (-0.5, -6, 18), (0.5, 6, 26), (0.5, 0, 1, 1))],
              atlas(32, 32, [(0, 0, 0.5, 1, (150, 150, 150), "plain"), (0.5, 0, 1, 1, (240, 200, 40), "rim")])))
    s.append(("projectiles/grenade", [sphere("shell", (0, 0, 0), (3, 3, 3), 10, 6, (0, 0, 1, 1))],
              atlas(16, 16, [(0, 0, 1, 1, (70, 90, 60), "stripe")])))
    s.append(("projectiles/rocket", [tube("body", [((-8, 0, 0), 1.4, 1.4), ((5, 0, 0), 1.4, 1.4), ((9, 0, 0), 0.01, 0.01)],
                                          8, (0, 0, 1, 0.5), axis="x"),
                                     box("fin1", (-8, -3, -0.2), (-4, 3, 0.2), (0, 0.5, 1, 1)),
                                     box("fin2", (-8, -0.2, -3), (-4, 0.2, 3), (0, 0.5, 1, 1))],
              atlas(16, 16, [(0, 0, 1, 0.5, (200, 200, 190), "plain"), (0, 0.5, 1, 1, (200, 40, 30), "plain")])))
    for k in range(3):
        s.append(("gibs/gib%02d" % (k + 1), [sphere("gib", (0, 0, 0), (3 + k, 2.5, 2 + 0.5 * k), 7, 5, (0, 0, 1, 1),
                                                    bump=bumpy(70 + k, 0.3))],
                  atlas(16, 16, [(0, 0, 1, 1, (130 + 20 * k, 25, 20), "rim")], seed=70 + k)))
    for k in range(4):
        s.append(("debris/debris%02d" % (k + 1), [sphere("rock", (0, 0, 0), (2 + 0.4 * k, 1.6 + 0.3 * k, 1.4), 5, 3,
                                                         (0, 0, 1, 1), bump=bumpy(80 + k, 0.35))],
                  atlas(16, 16, [(0, 0, 1, 1, (110 + 10 * k, 105, 100), "plain")], seed=80 + k)))
        s.append(("barreldebris/debris%02d" % (k + 1),
                  [tube("shard", [((0, 0, -2 - k), 4, 4), ((0, 0, 2 + k), 4, 4)], 3, (0, 0, 1, 1), phase=0.4 * k)
                   .moved((-3, 0, 0))],
                  atlas(16, 16, [(0, 0, 1, 1, (140, 70, 30), "stripe")], seed=90 + k)))
    # Map props for mmodel lines.
    s.append(("props/crate", [box("crate", (-8, -8, 0), (8, 8, 16), (0, 0, 1, 1))],
              atlas(64, 64, [(0, 0, 1, 1, (150, 110, 60), "rim")])))
    s.append(("props/barrel", [tube("barrel", [((0, 0, 0), 6, 6), ((0, 0, 4), 7, 7), ((0, 0, 14), 7, 7), ((0, 0, 18), 6, 6)],
                                    14, (0, 0, 1, 1))],
              atlas(64, 64, [(0, 0, 1, 1, (60, 100, 150), "stripe")])))
    s.append(("props/pillar", [box("foot", (-7, -7, 0), (7, 7, 4), (0, 0, 1, 0.25)),
                               tube("shaft", [((0, 0, 4), 4.5, 4.5), ((0, 0, 60), 4, 4)], 12, (0, 0.25, 1, 0.75)),
                               box("top", (-6, -6, 60), (6, 6, 64), (0, 0.75, 1, 1))],
              atlas(64, 64, [(0, 0, 1, 1, (180, 175, 160), "plain")], seed=5)))
    s.append(("props/lamp", [tube("post", [((0, 0, 0), 2, 2), ((0, 0, 40), 1.2, 1.2)], 8, (0, 0, 1, 0.5)),
                             sphere("globe", (0, 0, 44), (4, 4, 4), 10, 6, (0, 0.5, 1, 1))],
              atlas(32, 32, [(0, 0, 1, 0.5, (50, 50, 55), "plain"), (0, 0.5, 1, 1, (255, 240, 180), "plain")])))
    s.append(("props/bench", [box("seat", (-16, -5, 8), (16, 5, 10), (0, 0, 1, 0.5)),
                              box("leg1", (-14, -4, 0), (-12, 4, 8), (0, 0.5, 1, 1)),
                              box("leg2", (12, -4, 0), (14, 4, 8), (0, 0.5, 1, 1))],
              atlas(32, 32, [(0, 0, 1, 0.5, (140, 95, 55), "stripe"), (0, 0.5, 1, 1, (60, 60, 60), "plain")])))
    s.append(("props/plant", [tube("pot", [((0, 0, 0), 4, 4), ((0, 0, 7), 5.5, 5.5)], 10, (0, 0, 1, 0.5)),
                              sphere("leaves", (0, 0, 13), (7, 7, 7), 8, 5, (0, 0.5, 1, 1), bump=bumpy(99, 0.25))],
              atlas(32, 32, [(0, 0, 1, 0.5, (160, 80, 50), "plain"), (0, 0.5, 1, 1, (50, 140, 50), "plain")])))
    # A tree twice a player's height: a tapering trunk under three clumps of
    # leaves.
    s.append(("props/tree", [tube("trunk", [((0, 0, 0), 3.5, 3.5), ((0, 0, 4), 2.6, 2.6), ((0, 0, 30), 1.8, 1.8)], 10,
                                  (0, 0, 1, 0.5)),
                             sphere("crown", (0, 0, 32), (10, 10, 8), 10, 6, (0, 0.5, 1, 1), bump=bumpy(101, 0.3)),
                             sphere("crownleft", (-6, 3, 26), (6, 6, 5), 8, 5, (0, 0.5, 1, 1), bump=bumpy(102, 0.3)),
                             sphere("crownright", (5, -4, 27), (6, 6, 5), 8, 5, (0, 0.5, 1, 1), bump=bumpy(103, 0.3))],
              atlas(32, 32, [(0, 0, 1, 0.5, (95, 65, 40), "stripe"), (0, 0.5, 1, 1, (40, 120, 45), "plain")])))
    return s


def shared():
    """(folder, meshes, {skin folder: skin}) of shapes whose colours live in
    subfolders that find the parent's tris.obj."""
    s = []
    ammo = [box("crate", (-6, -4, 0), (6, 4, 7), (0, 0, 1, 0.75)), box("lid", (-6.5, -4.5, 7), (6.5, 4.5, 8.5), (0, 0.75, 1, 1))]
    colours = {"shells": (200, 120, 40), "bullets": (200, 190, 60), "rockets": (190, 50, 40), "rrounds": (60, 120, 200),
               "grenades": (70, 150, 60), "cartridges": (150, 150, 160)}
    s.append(("ammo", ammo, {k: atlas(32, 32, [(0, 0, 1, 0.75, c, "stripe"), (0, 0.75, 1, 1, (70, 70, 70), "plain")])
                             for k, c in colours.items()}))
    base = [tube("plinth", [((0, 0, 0), 16, 16), ((0, 0, 4), 16, 16), ((0, 0, 6), 12, 12), ((0, 0, 12), 10, 10),
                            ((0, 0, 14), 12, 12)], 16, (0, 0, 1, 0.75)),
            tube("inlay", [((0, 0, 14), 8, 8), ((0, 0, 14.5), 8, 8)], 16, (0, 0.75, 1, 1), caps=True)]
    team = {"neutral": (200, 200, 200), "red": (210, 50, 40), "blue": (50, 90, 220)}
    s.append(("base", base, {k: atlas(32, 32, [(0, 0, 1, 0.75, (120, 120, 125), "rim"), (0, 0.75, 1, 1, c, "plain")])
                             for k, c in team.items()}))
    flag = [tube("pole", [((0, 0, 0), 0.9, 0.9), ((0, 0, 58), 0.7, 0.7)], 8, (0, 0, 0.25, 1)),
            sphere("knob", (0, 0, 59), (1.3, 1.3, 1.3), 8, 4, (0, 0, 0.25, 1)),
            box("cloth", (0.7, -0.25, 38), (24, 0.25, 56), (0.25, 0, 1, 1))]
    s.append(("flags", flag, {k: atlas(32, 32, [(0, 0, 0.25, 1, (170, 170, 170), "plain"), (0.25, 0, 1, 1, c, "stripe")])
                              for k, c in team.items()}))
    skull = [sphere("cranium", (0, 0, 7), (5.5, 4.5, 5), 10, 7, (0, 0, 1, 0.75)),
             box("jaw", (0.5, -3, 1), (5, 3, 4), (0, 0, 1, 0.75)),
             box("eyes", (4.6, -3.2, 6), (5.6, 3.2, 8), (0, 0.75, 1, 1))]
    s.append(("skull", skull, {k: atlas(32, 32, [(0, 0, 1, 0.75, shapes.shade(c, 0.5), "plain"),
                                                (0, 0, 1, 0.75, tuple(min(255, 150 + v // 2) for v in c), "plain"),
                                                (0, 0.75, 1, 1, (20, 20, 20), "plain")])
                               for k, c in team.items() if k != "neutral"}))
    return s


def attachments(players):
    """Armour shells on tag_shield and powerups on tag_powerup, each folder
    an obj.cfg loading a shape kept once."""
    files = {}
    vest = [tube("vest", [((0.3, 0, -10), 6.6, 8.2), ((0.3, 0, -4), 6.9, 8.2), ((0.6, 0, 2), 7.0, 9.4),
                          ((0.3, 0, 5.5), 5.6, 7.6)], 16, (0, 0, 1, 0.75), caps=False),
            box("lpad", (-3, 6, 3), (3, 12, 6.5), (0, 0.75, 1, 1)), box("rpad", (-3, -12, 3), (3, -6, 6.5), (0, 0.75, 1, 1))]
    files["shield/tris.obj"] = obj(vest, "armour shell round the chest")
    armour = {"blue": (60, 100, 230), "green": (60, 180, 70), "yellow": (230, 200, 40)}
    for k, c in armour.items():
        files["shield/%s.png" % k] = atlas(32, 32, [(0, 0, 1, 0.75, c, "grid"), (0, 0.75, 1, 1, shapes.shade(c, 0.7), "plain")])
    files["shield/skin.png"] = files["shield/blue.png"]
    horns = [tube("l", [((0, 3, -2), 1.3, 1.3), ((1, 5, 1), 0.9, 0.9), ((2, 6, 4), 0.01, 0.01)], 8, (0, 0, 1, 1)),
             tube("r", [((0, -3, -2), 1.3, 1.3), ((1, -5, 1), 0.9, 0.9), ((2, -6, 4), 0.01, 0.01)], 8, (0, 0, 1, 1))]
    wings = [box("l", (-7, 1, -12), (-6, 14, -4), (0, 0, 1, 1)), box("r", (-7, -14, -12), (-6, -1, -4), (0, 0, 1, 1))]
    crown = [sphere("crystal", (0, 0, 3), (2.5, 2.5, 3.5), 4, 2, (0, 0, 1, 1))]
    for name, meshes, colour in (("horns", horns, (220, 40, 40)), ("wings", wings, (230, 230, 250)),
                                 ("crown", crown, (120, 80, 240))):
        files["powerups/%s/tris.obj" % name] = obj(meshes, "powerup " + name)
        files["powerups/%s/skin.png" % name] = atlas(16, 16, [(0, 0, 1, 1, colour, "stripe")])
    powerup = {"mrfixit": "mrfixit/horns", "snoutx10k": "snoutx10k/wings"}
    for p in players:
        for k in armour:
            files["%s/armor/%s/obj.cfg" % (p, k)] = ("// %s armour, on the shield tag.\nobjdir shield\nobjload tris.obj\n"
                                                    "objskin * %s.png\n" % (k.capitalize(), k))
        folder = powerup.get(p, p + "/quad")
        shape = {"mrfixit": "horns", "snoutx10k": "wings"}.get(p, "crown")
        files[folder + "/obj.cfg"] = ("// Powerup, on the powerup tag.\nobjdir powerups/%s\nobjload tris.obj\nobjskin * skin.png\n"
                                      % shape)
    return files


def files(geniqm, players, monsters):
    out = gunfiles(geniqm, players)
    for folder, meshes, skin in statics():
        out[folder + "/tris.obj"] = obj(meshes, folder)
        out[folder + "/skin.png"] = skin
    for folder, meshes, skins in shared():
        out[folder + "/tris.obj"] = obj(meshes, folder + ", coloured by the skins of its subfolders")
        for k, skin in skins.items():
            out["%s/%s/skin.png" % (folder, k)] = skin
    # Armour items share one shape.
    out["armor/tris.obj"] = obj([tube("vest", [((0, 0, 0), 7, 8.5), ((0, 0, 7), 7.2, 8.6), ((0.3, 0, 16), 7.4, 9.8),
                                               ((0, 0, 20), 6, 8)], 16, (0, 0, 1, 1))], "armour item")
    out["armor/green/skin.png"] = atlas(32, 32, [(0, 0, 1, 1, (60, 180, 70), "grid")])
    out["armor/yellow/skin.png"] = atlas(32, 32, [(0, 0, 1, 1, (230, 200, 40), "grid")])
    out.update(attachments(players))
    # Monsters' weapons.
    for m in monsters:
        if m in ("ogro", "monster/rat", "monster/slith", "monster/bauul", "monster/knight", "monster/goblin"):
            gun = {"ogro": "fist", "monster/rat": "shotg", "monster/slith": "rifle", "monster/bauul": "rocket",
                   "monster/knight": "pistol", "monster/goblin": "gl"}[m]
            out[m + "/vwep/obj.cfg"] = "// The monster's weapon.\nobjdir vwep/%s\nobjload tris.obj\nobjskin * skin.png\n" % gun
    return out
