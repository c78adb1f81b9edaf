// pending: models are not drawn yet, so a preview stays empty. Weak so that
// the real definition takes precedence.
#include "models/rendermodel_pending.h"

__attribute__((weak)) void rendermodel(entitylight *light, const char *name, int anim, const vec3f &o, float yaw, float pitch,
                                       int flags, dynent *d, modelattach *a, int basetime, int basetime2, float trans)
{
    (void)light;
    (void)name;
    (void)anim;
    (void)o;
    (void)yaw;
    (void)pitch;
    (void)flags;
    (void)d;
    (void)a;
    (void)basetime;
    (void)basetime2;
    (void)trans;
}
