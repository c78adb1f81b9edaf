// World services the shell calls at start-up.
//
// pending: the world size operations replace this interim header and their
// placeholder.
#pragma once

// Makes a new empty world (scale clamped to 10..16; forced outside edit mode;
// optional map name; with the default map settings file).
bool createemptymap(int scale, bool force, const char *mname, bool usecfg);
