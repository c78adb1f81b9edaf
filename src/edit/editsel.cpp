#include "edit/editsel.h"

#include <algorithm>

bool editsel::validate(int worldsize)
{
    if(grid <= 0 || grid >= worldsize) return false;
    for(int k = 0; k < 3; k++)
        if(origin[k] >= worldsize) return false;
    // Wide arithmetic: a received selection may hold any ints.
    long long g = grid;
    for(int k = 0; k < 3; k++)
    {
        long long o = origin[k], s = size[k];
        if(o < 0)
        {
            s -= (g - o - 1) / g;
            o = 0;
        }
        s = std::max(0LL, std::min(s, (worldsize - o) / g));
        origin[k] = int(o);
        size[k] = int(s);
    }
    return size.x > 0 && size.y > 0 && size.z > 0;
}
