// Variant slots as the map file carries them.
//
// pending: the texture slots (slots, variant slots and their GL side)
// replace this interim header and its placeholders; a variant slot here has
// only the fields a map file stores.
#pragma once

#include "gl/gl.h"
#include "shared/containers.h"
#include "shared/vec.h"

struct texslot;

// One shader parameter of a variant: a name interned by `internparamname`
// (gl/gl.h), its GL location (-1 until resolved) and four values.
struct vslotparam
{
    const char *name;
    int loc;
    float val[4];
};

enum
{
    vslotshparam = 0x01, vslotscale = 0x02, vslotrotation = 0x04, vslotoffset = 0x08,
    vslotscroll = 0x10, vslotlayer = 0x20, vslotalpha = 0x40, vslotcolor = 0x80
};

struct vslot
{
    texslot *slot;
    vslot *next;
    int index, changed;
    growarray<vslotparam> params;
    float scale;
    int rotation;
    int offset[2];
    float scroll[2];
    int layer;
    float alphafront, alphaback;
    vec3f colorscale, glowcolor;
};

// Every variant slot by index; owned here.
extern growarray<vslot *> vslots;
// Gives a variant slot its defaults and its index.
void initvslot(vslot &vs, texslot *owner, int index);
// Drops the variant slots no face uses, renumbering faces; the new count.
int docompactvslots();
