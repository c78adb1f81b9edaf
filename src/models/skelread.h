// Helpers the skeletal text readers (md5, smd) share: building a vertex's
// blend combination from the weights a file lists.
//
// Main thread only.
#pragma once

#include "models/skelmodel.h"

// A weight enters the four largest of c before the first stored weight it
// strictly exceeds (so earlier weights win ties); when all four are taken
// the smallest falls out.
inline void addblendweight(blendcombo &c, int bone, float weight)
{
    for(int k = 0; k < 4; k++)
        if(weight > c.weights[k])
        {
            for(int j = 3; j > k; j--)
            {
                c.weights[j] = c.weights[j - 1];
                c.bones[j] = c.bones[j - 1];
            }
            c.weights[k] = weight;
            c.bones[k] = uchar(bone);
            return;
        }
}

// The kept weights divided by their sum (none kept: all stay 0).
inline void finishblendweights(blendcombo &c)
{
    float sum = c.weights[0] + c.weights[1] + c.weights[2] + c.weights[3];
    if(sum > 0)
        for(float &w : c.weights) w /= sum;
}
