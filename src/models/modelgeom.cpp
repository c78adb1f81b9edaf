// Normals, tangent frames and welding for vertex-animated meshes.
#include "models/modelgeom.h"

// Sets the sign of tangent frames and applies the modelgeom templates to vertmeshvert arrays.
// Since q and -q are the same rotation, the sign of w is free to carry the handedness.
void fixtangentsign(quatf &q, float handedness)
{
    if(handedness >= 0)
    {
        if(q.w < 0) q = -q;
        return;
    }
    if(q.w >= 0) q = -q;
    // At the limit w packs to int(-0.75 - 0.5) = -1; a w much nearer 0 would pack to 0 and lose
    // the mirroring.
    if(q.w > mirroredtangentw) q.w = mirroredtangentw;
}

void buildvertnormals(vertmeshvert *verts, int numverts, const meshtri *tris, int numtris)
{
    modelgeom::buildnormals(verts, numverts, tris, numtris);
}

void smoothvertnormals(vertmeshvert *verts, int numverts, const meshtri *tris, int numtris, float cutoff)
{
    modelgeom::smoothnormals(verts, numverts, tris, numtris, cutoff);
}

void calcverttangents(quatf *out, const vertmeshvert *verts, const vec2f *tcs, int numverts, const meshtri *tris, int numtris)
{
    modelgeom::calctangents(out, verts, [tcs](int i) { return tcs[i]; }, numverts, tris, numtris);
}
