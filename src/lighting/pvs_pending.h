// The potentially visible sets as the camera uses them.
//
// pending: the run-time PVS queries replace this interim header and its
// placeholder.
#pragma once

#include "shared/vec.h"

struct pvsnode;

// Selects the view cell holding the eye position for this frame's culling.
void selectviewcell(const vec3f &p);
// The current view cell's visibility data; null when there is none (then
// nothing is hidden and `pvsboxhidden` is not asked).
extern pvsnode *viewcellpvs;
// The current view cell's PVS hides the whole box.
bool pvsboxhidden(const ivec3 &bbmin, const ivec3 &bbmax);
