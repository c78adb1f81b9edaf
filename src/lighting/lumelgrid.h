// The lumel grid over one face: the face (one plane, or two triangle planes
// folded along the diagonal q0-q2) is unfolded into a 2D chart, the smallest
// rectangle aligned with one of its edges is found, and the grid is sized
// from `lightprecision` and `lightlod`. The grid maps lumels back to world
// positions for sampling and gives each vertex its lumel coordinates.
#pragma once

#include "shared/vec.h"

// Lumel density: 16 / lightprecision lumels per unit.
extern int lightprecision;
// Faces whose smaller extent is below 2^lightlod units get twice the
// density; 0 off.
extern int lightlod;
// Blur radius of finished tiles, which also borders the sampled grid.
extern int blurlms;

struct lumelgrid
{
    // Unbordered size in lumels, 2..128 each.
    int width, height;
    float lumelsperunit;
    // Per plane: world position of lumel (0, 0) and the steps per column
    // and per row.
    vec3f origin[2], colstep[2], rowstep[2];
    // Columns at or past fold + row x foldstep use plane 2.
    float fold, foldstep;
    // Lumel coordinates of each vertex, 0..size - 1.
    float lumelu[16], lumelv[16];
};

// Lays the grid over the count (3..16) vertex positions q with plane normals
// normals[0..planes-1]; false when the face has no area to lay a grid on.
bool layoutlumelgrid(const vec3f *normals, int planes, const vec3f *q, int count, lumelgrid &g);
// World position of lumel (column, row).
vec3f lumelposition(const lumelgrid &g, float column, float row);
