// Dynamic lights: the list, its per-frame update, the selection of a view's
// lights, the per-array masks and the shader parameters.
#include "effects/dynlights.h"

#include <cmath>

#include "gl/gl.h"
#include "gl/shader.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/runtime.h"

// Keeps a list of short-lived lights sorted by expiry and turns it into shader input for the world
// and colour for models. updatedynlights must run first in a frame, because it sets the current
// radius and colour that the other steps read. finddynlights then sorts a view's lights by
// distance, calcdynlightmask stores their positions in that order in each vertex array, and
// setdynlightparams turns the mask back into lights.
VARP(maxdynlights, 0, 3, 5);
VARP(dynlightdist, 0, 1024, 10000);

growarray<dynlight> dynlights;
// These point into dynlights, so adding or removing a light makes them stale until finddynlights
// runs again.
growarray<dynlight *> visibledynlights;

namespace
{
    dynlighthooks hooks;

    vec3f camerapos() { return curcamera ? curcamera->pos : vec3f(0, 0, 0); }

    // With radius 50, initradius 10, peak 100 and fade 200, 250 ms remaining is halfway up the
    // ramp and gives 30. Growing is tested first and so overrides shrinking. The last line is
    // reached only with more time left than the fade, which means peak is above 0 and can divide.
    float curveradius(const dynlight &d, int remaining)
    {
        int life = d.fade + d.peak;
        if(life <= 0) return d.radius;
        if(d.flags & DYNLIGHT_GROW) return d.initradius + (d.radius - d.initradius) * (1 - remaining / float(life));
        if((d.flags & DYNLIGHT_STEADY) || remaining <= d.fade)
        {
            // A shrinking light without a fade keeps its radius.
            if((d.flags & DYNLIGHT_SHRINK) && d.fade > 0) return d.radius * remaining / float(d.fade);
            return d.radius;
        }
        return d.initradius + (d.radius - d.initradius) * (1 - (remaining - d.fade) / float(d.peak));
    }

    vec3f curvecolour(const dynlight &d, int remaining)
    {
        vec3f c = d.color;
        if(!(d.flags & DYNLIGHT_STEADY) && d.peak > 0 && remaining - d.fade > 0)
            c = d.initcolor + (d.color - d.initcolor) * (1 - (remaining - d.fade) / float(d.peak));
        // The fade dims steady lights too; a fade of 0 skips it, so one-frame lights keep full
        // colour.
        if(d.fade > 0 && remaining < d.fade) c *= remaining / float(d.fade);
        // Keeps a colour off the exact steps of an 8-bit channel.
        for(int i = 0; i < 3; i++)
            if(std::fmod(double(c[i]), 1.0 / 256) < 0.001) c[i] += 0.001f;
        return c;
    }
}

// Tests a probe that does not move. It overwrites the shared collision results, so a caller must
// not still need earlier ones.
bool spheretouchesworld(const vec3f &o, float r)
{
    physobj probe;
    probe.pos = o;
    probe.radius = probe.xradius = probe.yradius = probe.eyeheight = probe.headroom = r;
    collisionnormal = vec3f(0, 0, 0);
    collisioninside = 0;
    collisionhit = nullptr;
    ivec3 lo(int(o.x - r), int(o.y - r), int(o.z - r));
    // One is added because the conversion cuts off fractions: a centre at 10.5 with radius 2 spans
    // 8 to 13.
    ivec3 hi(int(o.x + r) + 1, int(o.y + r) + 1, int(o.z + r) + 1);
    return collideworld(probe, vec3f(0, 0, 0), 0, lo, hi);
}

bool setdynlighthooks(const dynlighthooks &h)
{
    // The whole set is replaced; a hook left null is skipped in updatedynlights.
    hooks = h;
    return true;
}

const dynlighthooks &currentdynlighthooks() { return hooks; }

void adddynlight(const vec3f &o, float radius, const vec3f &colour, int fade, int peak, int flags, float initradius,
                 const vec3f &initcolour, physobj *owner)
{
    // Distance is checked only here, on adding. The negated test also turns away a radius that is
    // not a number.
    if(!maxdynlights || camerapos().dist(o) > dynlightdist || !(radius > 0)) return;
    fade = maximum(fade, 0);
    peak = maximum(peak, 0);
    // The list is sorted by expiry, so the first entry is the one that would end soonest.
    if(dynlights.length >= maxdynlightcount) dynlights.remove(0);
    dynlight d;
    d.position = d.hudposition = o;
    d.radius = radius;
    d.initradius = initradius;
    // A current radius of 0 keeps the new light out of selection and model lighting until the next
    // updatedynlights.
    d.currentradius = d.distance = 0;
    d.color = colour;
    d.initcolor = initcolour;
    d.currentcolor = vec3f(0, 0, 0);
    d.fade = fade;
    d.peak = peak;
    d.expire = gamemillis + fade + peak;
    d.flags = flags;
    d.owner = owner;
    int at = dynlights.length;
    while(at > 0 && dynlights[at - 1].expire > d.expire) at--;
    dynlights.insert(at, d);
}

void removetrackeddynlights(physobj *owner)
{
    // Kept lights move down in place, which preserves the expiry order.
    int kept = 0;
    for(int i = 0; i < dynlights.length; i++)
    {
        const dynlight &d = dynlights[i];
        if(owner ? d.owner == owner : d.owner != nullptr) continue;
        dynlights[kept++] = d;
    }
    dynlights.shrink(kept);
}

void updatedynlights()
{
    int expired = 0;
    while(expired < dynlights.length && dynlights[expired].expire <= gamemillis) expired++;
    if(expired)
    {
        for(int i = expired; i < dynlights.length; i++) dynlights[i - expired] = dynlights[i];
        dynlights.shrink(dynlights.length - expired);
    }
    // This has to follow the expiry step: a light with fade 0 and peak 0 expires at the current
    // time, and would be removed before it was ever drawn.
    if(hooks.framelights) hooks.framelights();
    for(dynlight &d : dynlights)
    {
        int remaining = d.expire - gamemillis;
        if(d.owner && hooks.ownerorigin) hooks.ownerorigin(d.owner, d.position, d.hudposition);
        d.currentradius = curveradius(d, remaining);
        d.currentcolor = curvecolour(d, remaining);
    }
}

int finddynlights()
{
    visibledynlights.shrink(0);
    if(!maxdynlights) return 0;
    vec3f cam = camerapos();
    for(dynlight &d : dynlights)
    {
        float r = d.currentradius;
        if(!(r > 0)) continue;
        // Measured to the edge of the light, so it is negative when the camera is inside.
        d.distance = cam.dist(d.position) - r;
        if(d.distance > dynlightdist) continue;
        if(isfoggedsphere(r, d.position)) continue;
        if(inreflection || inrefraction > 0)
        {
            // Skips lights wholly below the plane; the other branch skips those wholly above it.
            if(d.position.z + r < reflectheight) continue;
        }
        else if(inrefraction < 0 && d.position.z - r > reflectheight) continue;
        // Lights whose box holds no world geometry light nothing.
        if(!spheretouchesworld(d.position, r)) continue;
        int at = visibledynlights.length;
        while(at > 0 && visibledynlights[at - 1]->distance > d.distance) at--;
        visibledynlights.insert(at, &d);
        if(visibledynlights.length >= maxvisibledynlights) break;
    }
    return visibledynlights.length;
}

void calcdynlightmask(vertexarray *va)
{
    int mask = 0, slot = 0;
    vec3f lo(va->vertexmin), hi(va->vertexmax);
    for(int i = 0; i < visibledynlights.length && slot < maxdynlights; i++)
    {
        const dynlight &d = *visibledynlights[i];
        float d2 = 0;
        for(int k = 0; k < 3; k++)
        {
            // Distance to the box along one axis, 0 between its sides. The summed squares give the
            // distance to its nearest point.
            float out = d.position[k] < lo[k] ? lo[k] - d.position[k] : d.position[k] > hi[k] ? d.position[k] - hi[k] : 0;
            d2 += out * out;
        }
        if(std::sqrt(d2) >= d.currentradius) continue;
        // Indices count from one so that 0 can end the mask. If the first and third lights reach
        // the array, the mask is 1 + (3 << 6) = 193. The slots go to the nearest lights, and five
        // use 30 bits. A new selection changes the indices, so masks must then be worked out
        // again.
        mask |= (i + 1) << (6 * slot);
        slot++;
    }
    va->nearlights = mask;
}

int setdynlightparams(const vertexarray *va)
{
    if(visibledynlights.empty() || !va->nearlights) return 0;
    vec4f pos[5];
    vec3f colour[5];
    int n = 0;
    for(uint mask = uint(va->nearlights); mask && n < 5; mask >>= 6)
    {
        int k = int(mask & 63);
        if(k < 1 || k > visibledynlights.length) break;
        const dynlight &d = *visibledynlights[k - 1];
        float inv = 1 / d.currentradius;
        // Scaled so that a vertex times w plus xyz is its offset from the light in radii: a light
        // at x 100 with radius 50 gives -2 and 0.02, and a vertex at 125 gets 0.5. finddynlights
        // admits no radius of 0, so the division holds.
        pos[n] = vec4f(-d.position.x * inv, -d.position.y * inv, -d.position.z * inv, inv);
        // Old GL with few varyings derives later light vectors from the first.
        if(n > 0 && glversion < 300 && maxvaryings < 48)
        {
            // Leaves what must be added to the first light's vector times s to get this light's
            // vector.
            float s = inv / pos[0].w;
            pos[n].x -= pos[0].x * s;
            pos[n].y -= pos[0].y * s;
            pos[n].z -= pos[0].z * s;
        }
        colour[n] = d.currentcolor;
        n++;
    }
    if(!n) return 0;
    static globalparamref posparam("dynlightpos"), colourparam("dynlightcolor");
    // Only n entries are written and later ones keep old values, so callers must go by the
    // returned count.
    memcpy(getglobalparam(posparam)->fval, pos, sizeof(vec4f) * n);
    memcpy(getglobalparam(colourparam)->fval, colour, sizeof(vec3f) * n);
    return n;
}

// Goes through the whole list, not the view's selection. Light falls off linearly: 10 units from a
// light of radius 40 adds three quarters of its colour.
void dynlightcolorat(const vec3f &p, vec3f &colour, bool hud)
{
    for(const dynlight &d : dynlights)
    {
        float r = d.currentradius;
        if(!(r > 0)) continue;
        float d2 = p.squareddist(hud ? d.hudposition : d.position);
        if(d2 >= r * r) continue;
        colour += d.currentcolor * (1 - std::sqrt(d2) / r);
    }
}
