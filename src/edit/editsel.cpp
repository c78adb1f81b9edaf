/*
 * Checks a selection against the world's size, clipping its block to the map and refusing whatever
 * cannot be edited.
 */
#include "edit/editsel.h"

#include <algorithm>

const int rowaxis[3] = {1, 2, 0}, colaxis[3] = {2, 0, 1}, depthaxis[3] = {0, 1, 2};

bool editsel::validate(int worldsize)
{
    if(grid <= 0 || grid >= worldsize || (grid & (grid - 1))) return false;
    for(int k = 0; k < 3; k++)
        if(origin[k] >= worldsize) return false;
    // Wide arithmetic: a received selection may hold any ints.
    long long g = grid;
    for(int k = 0; k < 3; k++)
    {
        long long o = origin[k], s = size[k];
        if(o < 0)
        {
            // Counts the cubes cut off below zero, rounded up: origin -20 at grid 8 loses 27 / 8 =
            // 3 cubes.
            s -= (g - o - 1) / g;
            o = 0;
        }
        s = std::max(0LL, std::min(s, (worldsize - o) / g));
        origin[k] = int(o);
        size[k] = int(s);
    }
    if(size.x <= 0 || size.y <= 0 || size.z <= 0 || count() > maxblockcubes) return false;
    // The face part indexes edges and corners of the face's cubes.
    if(orient < 0 || orient > 5 || corner < 0 || corner > 3) return false;
    // Face extents are in half steps, so 3 cubes along an axis allow at most 6.
    if(facex < 0 || facex > 1 || facey < 0 || facey > 1) return false;
    int d = orient >> 1;
    return facexsize >= 0 && facexsize <= 2LL * size[rowaxis[d]] && faceysize >= 0 && faceysize <= 2LL * size[colaxis[d]];
}
