// World services the shell calls at start-up and exit.
//
// pending: the octree and world operations replace this interim header and
// their placeholders.
#pragma once

struct diza;

// The root's eight children (null until a world exists).
extern diza *worldroot;
// Frees an octet of eight cubes with everything below it; null is ignored.
void freecubeoctet(diza *octet);
// Makes a new empty world (scale clamped to 10..16; forced outside edit mode;
// optional map name; with the default map settings file).
bool createemptymap(int scale, bool force, const char *mname, bool usecfg);
