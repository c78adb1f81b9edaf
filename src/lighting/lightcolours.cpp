// Map variables of the light colours and the sun's direction.
#include "lighting/lightcolours.h"

#include <algorithm>
#include <cmath>

#include "script/script.h"
#include "world/entities.h"
#include "world/octree.h"

uchar ambientcolor[3] = {0x19, 0x19, 0x19}, skylightcolor[3] = {0, 0, 0}, sunlightcolor[3] = {0, 0, 0};
vec3f sundirection(0, 0, 1);
worldent sunlightent;

namespace
{
    // A grey level below 256 widens to that grey; the bytes follow.
    void setcolour(int &var, uchar *bytes)
    {
        if(var > 0 && var <= 0xFF) var |= (var << 8) | (var << 16);
        bytes[0] = uchar(var >> 16);
        bytes[1] = uchar(var >> 8);
        bytes[2] = uchar(var);
    }

    void rebuildsunent();
    void setsundirection();
}

HVARMF(ambient, 1, 0x191919, 0xFFFFFF, setcolour(ambient, ambientcolor));
HVARMF(skylight, 0, 0, 0xFFFFFF, setcolour(skylight, skylightcolor));
HVARMF(sunlight, 0, 0, 0xFFFFFF, {
    setcolour(sunlight, sunlightcolor);
    rebuildsunent();
});
FVARMF(sunlightscale, 0, 1, 16, rebuildsunent());
VARMF(sunlightyaw, 0, 0, 360, setsundirection());
VARMF(sunlightpitch, -90, 90, 90, setsundirection());

namespace
{
    void rebuildsunent()
    {
        sunlightent.type = entlight;
        sunlightent.attr1 = 0;
        sunlightent.attr2 = short(sunlightcolor[0] * sunlightscale);
        sunlightent.attr3 = short(sunlightcolor[1] * sunlightscale);
        sunlightent.attr4 = short(sunlightcolor[2] * sunlightscale);
        sunlightent.attr5 = 0;
        // Out of the world along the sun: the world's half size over the
        // largest step along an axis reaches the boundary from the centre.
        float reach = 1e16f;
        for(int k = 0; k < 3; k++)
            reach = std::min(reach, std::fabs(sundirection[k]) > 0 ? 1 / std::fabs(sundirection[k]) : 1e16f);
        float half = mapsize * 0.5f;
        sunlightent.o = vec3f(half, half, half) + sundirection * (mapsize * reach);
    }

    void setsundirection()
    {
        float yaw = sunlightyaw * 0.017453292f, pitch = sunlightpitch * 0.017453292f;
        vec3f d(-std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch), std::sin(pitch));
        for(int k = 0; k < 3; k++) if(std::fabs(d[k]) < 1e-5f) d[k] = 0;
        sundirection = d.normalize();
        rebuildsunent();
    }
}
