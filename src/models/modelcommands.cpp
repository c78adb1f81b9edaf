// Animation names and their patterns, the commands every model script may
// use on the model being loaded, and the model script variables.
#include <cctype>

#include "gl/envmaps.h"
#include "gl/gl.h"
#include "gl/shader.h"
#include "models/modelloader.h"
#include "script/script.h"
#include "ui/console.h"

// Finds animation ids by name pattern and lets model scripts change the model being loaded. An id
// is a name's position in this table, so reordering the names changes the ids. findanims collects
// the matching ids through matchanims and returns them as text. The mdl commands print an error
// and do nothing unless loadingmodel is set; otherwise they set or read that model, some
// converting percentages to fractions first.
const char *const animnames[numanims] = {
    "dead", "dying", "idle", "forward", "backward", "left", "right",
    "hold 1", "hold 2", "hold 3", "hold 4", "hold 5", "hold 6", "hold 7",
    "attack 1", "attack 2", "attack 3", "attack 4", "attack 5", "attack 6", "attack 7",
    "pain", "jump", "sink", "swim", "edit", "lag", "taunt", "win", "lose",
    "gun idle", "gun shoot", "vwep idle", "vwep shoot", "shield", "powerup", "mapmodel", "trigger"};

VAR(animationinterpolationtime, 0, 150, 1000);
VARP(gpuskel, 0, 1, 1);
// Read-only: its minimum lies above its maximum.
VARFULL(maxskelanimdata, "maxskelanimdata", 0, 1, 192, 0, nullptr);
VAR(testtags, 0, 0, 1);

namespace {

bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One alternative (pattern up to end) against a whole name.
bool matchalternative(const char *pat, const char *end, const char *name)
{
    for(; pat < end; pat++)
    {
        // A star takes at least one character, runs to the next blank or the end of the name, and
        // gives nothing back. So "attack *" matches "attack 1", "*" matches "idle" but not "gun
        // idle", and "*e" matches nothing.
        if(*pat == '*')
        {
            if(!*name || blank(*name)) return false;
            while(*name && !blank(*name)) name++;
        }
        else if(*pat == *name) name++;
        else return false;
    }
    return !*name;
}

// Tries the alternatives between bars from left to right; an empty one matches no name in the
// table.
bool matchanim(const char *pattern, const char *name)
{
    for(const char *p = pattern;;)
    {
        const char *end = strchr(p, '|');
        if(!end) end = p + strlen(p);
        if(matchalternative(p, end, name)) return true;
        if(!*end) return false;
        p = end + 1;
    }
}

} // namespace

// Appends to ids without clearing it, in ascending order; a name that fits several alternatives is
// added once.
void matchanims(const char *pattern, growarray<int> &ids)
{
    for(int i = 0; i < numanims; i++) if(matchanim(pattern, animnames[i])) ids.add(i);
}

static void findanims(const char *pattern)
{
    growarray<int> ids;
    matchanims(pattern, ids);
    growarray<char> text;
    for(int i = 0; i < ids.length; i++)
    {
        fixedstring num;
        formatfixed(num, i ? " %d" : "%d", ids[i]);
        for(const char *c = num; *c; c++) text.add(*c);
    }
    // The terminator is added even when nothing matched, which gives an empty string; "pain|jump"
    // gives "21 22".
    text.add('\0');
    returncopy(text.buf);
}
COMMAND(findanims, "s");

// The generic commands act on the model being loaded, of whatever type.
#define MDLCOMMAND(name, sig, params, ...) \
    ICOMMAND(name, sig, params, { \
        if(!loadingmodel) { conprintf(conmsgerror, "not loading a model"); return; } \
        model &m = *loadingmodel; \
        (void)m; \
        __VA_ARGS__; \
    })

namespace {

// A percentage setting: above 0 as a fraction, below 0 off, 0 the default.
float percent(int p, float def) { return p > 0 ? p * 0.01f : p < 0 ? 0 : def; }

} // namespace

MDLCOMMAND(mdlcullface, "i", (int *v), m.setcullface(*v != 0));
MDLCOMMAND(mdlcollide, "i", (int *v), m.collide = *v != 0);
MDLCOMMAND(mdlellipsecollide, "i", (int *v), m.ellipsecollide = *v != 0);
// Through percent, 50 gives 0.5, 0 gives the default of 1 and a negative value gives 0.
MDLCOMMAND(mdlspec, "i", (int *p), m.setspec(percent(*p, 1.0f)));
MDLCOMMAND(mdlambient, "i", (int *p), m.setambient(percent(*p, 0.3f)));
MDLCOMMAND(mdlalphatest, "f", (float *v), m.setalphatest(clampvalue(*v, 0.0f, 1.0f)));
MDLCOMMAND(mdlalphablend, "i", (int *v), m.setalphablend(*v != 0));
MDLCOMMAND(mdlalphadepth, "i", (int *v), m.alphadepth = *v != 0);
MDLCOMMAND(mdldepthoffset, "i", (int *v), m.depthoffset = *v != 0);
// The delta is passed on relative to the glow: arguments 50 and 100 give a glow of 0.5 and a delta
// of 1 - 0.5 = 0.5. A pulse at or below 0 becomes 0.
MDLCOMMAND(mdlglow, "iif", (int *p, int *delta, float *pulse), {
    float glow = percent(*p, 3.0f);
    m.setglow(glow, *delta * 0.01f - glow, *pulse > 0 ? *pulse / 1000.0f : 0);
});
MDLCOMMAND(mdlglare, "ff", (float *spec, float *glow), m.setglare(*spec, *glow));
// The script gives the maximum first, while setenvmap takes the minimum first. An empty map name
// passes null instead of loading.
MDLCOMMAND(mdlenvmap, "ffs", (float *envmapmax, float *envmapmin, const char *map),
           m.setenvmap(*envmapmin, *envmapmax, map[0] ? loadenvmap(map, true, false) : nullptr));
MDLCOMMAND(mdlfullbright, "f", (float *v), m.setfullbright(*v));
MDLCOMMAND(mdlshader, "s", (const char *name), m.setshader(lookupshader(name)));
MDLCOMMAND(mdlspin, "ff", (float *yaw, float *pitch), { m.spinyaw = *yaw; m.spinpitch = *pitch; });
// 150 becomes 1.5; zero and negative values fall back to 1.
MDLCOMMAND(mdlscale, "i", (int *p), m.scale = *p > 0 ? *p * 0.01f : 1.0f);
MDLCOMMAND(mdltrans, "fff", (float *x, float *y, float *z), m.translate = vec3f(*x, *y, *z));
MDLCOMMAND(mdlyaw, "f", (float *v), m.yawoffset = *v);
MDLCOMMAND(mdlpitch, "f", (float *v), m.pitchoffset = *v);
MDLCOMMAND(mdlshadow, "i", (int *v), m.shadow = *v != 0);
MDLCOMMAND(mdlbb, "fff", (float *radius, float *height, float *eyeheight), {
    m.collidexyradius = *radius;
    m.collideheight = *height;
    m.eyeheight = *eyeheight;
});
MDLCOMMAND(mdlextendbb, "fff", (float *x, float *y, float *z), m.bbextend = vec3f(*x, *y, *z));
MDLCOMMAND(mdlname, "", (), returncopy(m.name ? m.name : ""));
