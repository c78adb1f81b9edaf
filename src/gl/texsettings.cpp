// Texture settings the GL core reads or fills before the texture code exists.
//
// pending: these join the rest of the texture settings (maxtexsize, texreduce,
// aniso, ...) in the texture upload code, which then also applies the
// compression hint when `texcompressquality` changes.
#include "gl/gl.h"

#include "script/script.h"

// Read-only hardware limits filled by `checkglcaps`.
VARFULL(hwtexsize, "hwtexsize", 0, 1, 0, 0, nullptr);
VARFULL(hwcubetexsize, "hwcubetexsize", 0, 1, 0, 0, nullptr);
VARFULL(hwmaxaniso, "hwmaxaniso", 0, 1, 0, 0, nullptr);

// GL compression hint: 0 fastest, 1 nicest, -1 don't care.
VARP(texcompressquality, -1, -1, 1);
