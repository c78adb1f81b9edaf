// Texture settings the GL core reads or fills before the rest of the texture
// settings: the hardware limits and the compression hint.
#include "gl/gl.h"

#include "script/script.h"

// Read-only hardware limits filled by `checkglcaps`.
VARFULL(hwtexsize, "hwtexsize", 0, 1, 0, 0, nullptr);
VARFULL(hwcubetexsize, "hwcubetexsize", 0, 1, 0, 0, nullptr);
VARFULL(hwmaxaniso, "hwmaxaniso", 0, 1, 0, 0, nullptr);

void applytexcompresshint()
{
    glHint(GL_TEXTURE_COMPRESSION_HINT, texcompressquality == 1 ? GL_NICEST : (texcompressquality == 0 ? GL_FASTEST : GL_DONT_CARE));
}

// GL compression hint: 0 fastest, 1 nicest, -1 don't care. Applied at once
// while compression is in use and a context exists.
VARFP(texcompressquality, -1, -1, 1, { if(usetexcompress && glversion) applytexcompresshint(); });
