// Turning a surface's sampled lumels into its tile: the sky light is
// blurred, the anti-aliasing samples filtered, direct and sky light
// combined, bumped light directions encoded; a tile near the ambient colour
// is dropped and a uniform one folded to one texel; the rest is blurred and
// its border cut off.
#pragma once

struct lightworker;

// Per-channel tolerance for uniform and near-ambient tiles.
extern int lighterror;
// Per-channel tolerance of direction texels for folding a bumped tile.
extern int bumperror;
// Blur radius of the sky light.
extern int blurskylight;

// The finished tile's result: no tile needed (1: near ambient and fully
// transparent, 2: near ambient and opaque or without alpha), or a tile whose
// blend alpha is 0 everywhere (3), 255 everywhere or absent (4), or mixed (5).
enum
{
    lumeltileambientclear = 1,
    lumeltileambient = 2,
    lumeltileclear = 3,
    lumeltileopaque = 4,
    lumeltilemixed = 5,
};

// Finishes the worker's sampled grid (width x height with its border) into
// its colour and direction texels; width and height become the tile's.
int finishsurfacelightmap(lightworker &w);

// A blend-only tile over grid g (no border): every texel `fullbrightlevel`
// grey with the blend alpha at its lumel. 2 when the alpha is 255
// everywhere (or the grid is empty), 1 when it is 0 everywhere, else 5; a
// uniform alpha folds the tile to one texel.
struct lumelgrid;
int fillblendlightmap(lightworker &w, const lumelgrid &g);
