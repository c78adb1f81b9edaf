// pending: the renderer's vertex-array builder destroys the array's GL
// buffers, surfaces and list places here; nothing creates arrays yet, so
// there is nothing to free.
#include "render/va.h"

void destroyva(vertexarray *va, int flag)
{
    (void)va;
    (void)flag;
}

void updatevabb(vertexarray *va, bool force)
{
    (void)va;
    (void)force;
}
