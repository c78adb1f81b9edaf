// Preparing the material surfaces for drawing.
#pragma once

#include "effects/matsurfs.h"

// Prepares the surfaces of every vertex array from index `first` on for
// drawing (the count is ignored): water bodies share one light and mean
// depth, liquid sides learn their ends, glass its environment map, every
// surface the run of like surfaces after it; the shaders and slots the
// map's materials need are made ready.
void setupmaterials(int first = 0, int count = 0);

// The union-find that joins water tops into bodies.
struct matunionfind
{
    struct node
    {
        int rank = 0, parent = -1;
    };
    growarray<node> nodes;

    int find(int i);
    void unite(int a, int b);
};

// Whether two water tops of one material and height share an edge of
// positive length.
bool watertopsjoin(const materialsurface &a, const materialsurface &b);
