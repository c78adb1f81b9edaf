// pending: the effects subsystem's passes; weak so that the real definitions
// take precedence.
#include "effects/scene_pending.h"

#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "render/camera.h"
#include "render/hud.h"

#define PENDING __attribute__((weak))

PENDING void updatedynlights() {}

// Until the sky exists it is the fog colour: a quad on the far plane that
// only shows where nothing nearer was drawn.
PENDING void drawskybox(int farplane, bool limited)
{
    (void)farplane;
    (void)limited;
    if(!hudnotextureshader) return;
    mat4f saved = hudmatrix;
    hudmatrix = mat4f();
    resethudmatrix();
    bindshader(hudnotextureshader);
    flushhudmatrix();
    GLboolean culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    defvertex(3);
    defcolor(4, GL_UNSIGNED_BYTE);
    beginprim(GL_TRIANGLE_STRIP);
    uchar r = uchar(curfogcolor.x * 255 + 0.5f), g = uchar(curfogcolor.y * 255 + 0.5f), b = uchar(curfogcolor.z * 255 + 0.5f);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for(const auto &c : corners)
    {
        attribf(c[0], c[1], 1);
        attribub(r, g, b, 255);
    }
    endimmediate();
    guarddisableattribs();
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    if(culling) glEnable(GL_CULL_FACE);
    hudmatrix = saved;
    resethudmatrix();
}

PENDING void renderdecals(bool mainpass) { (void)mainpass; }
PENDING void renderparticles(bool mainpass) { (void)mainpass; }
PENDING void queryreflections() {}
PENDING void drawreflections() {}
PENDING void renderwater() {}
PENDING void generategrass() {}
PENDING void rendergrass() {}
PENDING void rendermaterials() {}
PENDING int reflectionpasses() { return 0; }
PENDING void renderglaretarget() {}
PENDING void renderdepthfxtarget() {}
PENDING GLuint glaretexture() { return 0; }
PENDING float glarescale = 1;
