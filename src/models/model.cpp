// The model base: its settings, boxes and hierarchy.
#include "models/model.h"

#include "physics/bih.h"
#include "shared/strings.h"

// Owns a copy of the name and fills two cached boxes on first request. A negative x half extent
// marks a box as not yet computed. collisionbounds builds on boundbox, so settings that feed
// either box must be in place before the first query.
model::model(const char *name) : name(name ? dupstring(name) : nullptr) {}

model::~model()
{
    deletearray(name);
    delete bih;
}

void model::render(int anim, int basetime, int basetime2, const vec3f &o, float yaw, float pitch, dynent *d,
                   modelattach *a, const vec3f &color, const vec3f &dir, float transparent)
{
    (void)anim; (void)basetime; (void)basetime2; (void)o; (void)yaw; (void)pitch;
    (void)d; (void)a; (void)color; (void)dir; (void)transparent;
}

void model::boundbox(vec3f &center, vec3f &radius)
{
    if(bbradius.x < 0)
    {
        calcbb(bbcenter, bbradius);
        bbradius += bbextend;
    }
    center = bbcenter;
    radius = bbradius;
}

float model::collisionbounds(vec3f &center, vec3f &radius)
{
    if(collideradius.x < 0)
    {
        boundbox(collidecenter, collideradius);
        if(collidexyradius)
        {
            collidecenter.x = collidecenter.y = 0;
            collideradius.x = collideradius.y = collidexyradius;
        }
        if(collideheight)
        {
            // Half the height serves as both centre and half extent, so the box stands on z 0: a
            // height of 16 gives centre 8 and spans 0 to 16.
            collidecenter.z = collideradius.z = collideheight / 2;
        }
        rejectradius = collideradius.magnitude();
    }
    center = collidecenter;
    radius = collideradius;
    return rejectradius;
}
