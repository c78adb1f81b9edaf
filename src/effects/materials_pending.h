// The material table as the texture slots read it.
//
// pending: the effects subsystem (material surfaces, water, lava, glass)
// replaces this interim header and its placeholder.
#pragma once

// The material value of a material name ("air" 0, "water" and "water1".."water4"
// 4..7, "lava" 8..11, "glass" 12..15, "noclip" 32, "clip" 64, "gameclip" 96,
// "death" 256, "alpha" 1024); -1 when unknown.
int findmaterial(const char *name);
