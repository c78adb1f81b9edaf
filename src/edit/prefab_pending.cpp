// pending: no prefab loads yet, so a preview stays empty. Weak so that the
// real definition takes precedence.
#include "edit/prefab_pending.h"

__attribute__((weak)) void previewprefab(const char *name, const vec3f &colour)
{
    (void)name;
    (void)colour;
}
