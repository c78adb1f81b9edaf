// Prefabs as the GUI's prefab preview draws them.
//
// pending: the editing subsystem's prefabs (loading "packages/prefab/%s.obr"
// and their preview meshes) replace this interim header and its placeholder.
#pragma once

#include "shared/vec.h"

// Draws the named prefab turning in the preview the GUI has started, tinted
// with the colour; nothing when it cannot be loaded.
void previewprefab(const char *name, const vec3f &colour);
