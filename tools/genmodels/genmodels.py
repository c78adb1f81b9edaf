#!/usr/bin/python3
"""Writes the game's models: genmodels.py OUT writes OUT/packages/models/...

Every file is generated here from the code alone (no input files), so a run
into an empty folder reproduces the committed files byte for byte. The IQM
writer is the one the model tests use (tests/models/geniqm.py).
"""

import os
import sys

# The generator leaves nothing but its output behind.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "models"))

import geniqm  # noqa: E402
import humanoid  # noqa: E402
import items  # noqa: E402

# Player model folders with their cloth and trim colours: plain, blue, red.
PLAYERS = [
    ("mrfixit", (120, 130, 70), (200, 180, 60)),
    ("snoutx10k", (70, 140, 140), (220, 220, 220)),
    ("ogro2", (120, 90, 60), (90, 160, 60)),
    ("inky", (110, 80, 140), (60, 60, 60)),
    ("captaincannon", (170, 110, 50), (240, 230, 200)),
]
TEAMS = {"blue": (50, 80, 200), "red": (200, 50, 40)}

# Monster folders on the same body, with their colours.
MONSTERS = [("ogro", (110, 120, 60)), ("monster/rhino", (120, 110, 100)), ("monster/rat", (90, 80, 70)),
            ("monster/slith", (60, 120, 70)), ("monster/bauul", (150, 50, 40)), ("monster/hellpig", (200, 140, 140)),
            ("monster/knight", (150, 150, 165)), ("monster/goblin", (80, 140, 50)), ("monster/spider", (40, 40, 45))]


def characters():
    files = {"humanoid/humanoid.iqm": humanoid.iqmfile(geniqm),
             "humanoid/skin.png": humanoid.skin((128, 128, 128), (80, 80, 80), 1),
             "humanoid/iqm.cfg": humanoid.charactercfg("humanoid", "humanoid", "The shared character body, grey.")}
    for i, (folder, cloth, trim) in enumerate(PLAYERS):
        files[folder + "/iqm.cfg"] = humanoid.charactercfg("humanoid", folder, "Player model on the shared body.")
        files[folder + "/skin.png"] = humanoid.skin(cloth, trim, 10 + i)
        for team, colour in TEAMS.items():
            files["%s/%s/iqm.cfg" % (folder, team)] = humanoid.charactercfg(
                "humanoid", folder + "/" + team, "Player model on the shared body, %s team." % team)
            files["%s/%s/skin.png" % (folder, team)] = humanoid.skin(colour, trim, 20 + i)
    for i, (folder, cloth) in enumerate(MONSTERS):
        files[folder + "/iqm.cfg"] = humanoid.charactercfg("humanoid", folder, "Monster on the shared body.")
        files[folder + "/skin.png"] = humanoid.skin(cloth, humanoid.shapes.shade(cloth, 0.5), 40 + i)
    return files


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: genmodels.py OUT")
    root = os.path.join(sys.argv[1], "packages", "models")
    files = characters()
    files.update(items.files(geniqm, [p[0] for p in PLAYERS], [m[0] for m in MONSTERS]))
    for path, data in sorted(files.items()):
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())


if __name__ == "__main__":
    main()
