// pending: the editing subsystem owns selection, undo and the blend map;
// there is nothing to free yet.
#include "edit/editstate_pending.h"

#include "script/script.h"
#include "shared/stream.h"
#include "world/octree.h"
#include "world/worldops.h"

#define PENDING __attribute__((weak))

VAR(nompedit, 0, 1, 1);
PENDING bool selactive = false, passthroughsel = false, hmapedit = false, dragging = false;
PENDING int hoverent = -1;
PENDING growarray<int> selectedents;
PENDING void pruneundos(int budget) { (void)budget; }

static void clearselection()
{
    selactive = passthroughsel = hmapedit = dragging = false;
    hoverent = -1;
    selectedents.shrink(0);
}
static void clearundos() { pruneundos(0); }
static bool selectioncleared = addmapreset(mapresetselection, clearselection);
static bool undocleared = addmapreset(mapresetundo, clearundos);
PENDING void enlargeblendmap() {}
PENDING void shrinkblendmap(int octant) { (void)octant; }

// Until the blend map exists its block is kept as read, so that a saved map
// loses nothing. Its 64 x 64 tiles of 2 x 2 world units set the depth: a
// branch's children are at least a tile wide, mapscale - 7 levels down.
static growarray<uchar> blendbytes;

static bool keepblendnode(stream *f, int depth)
{
    int type = f->getchar();
    if(type < 0) return false;
    blendbytes.add(uchar(type));
    switch(type)
    {
        case 0:
            if(depth >= mapscale - 7) return false;
            for(int i = 0; i < 4; i++) if(!keepblendnode(f, depth + 1)) return false;
            return true;
        case 1:
        {
            int v = f->getchar();
            if(v < 0) return false;
            blendbytes.add(uchar(v));
            return true;
        }
        case 2:
        {
            uchar image[4096];
            size_t got = f->read(image, sizeof(image));
            blendbytes.putbytes(image, int(got));
            return got == sizeof(image);
        }
        default: return false;
    }
}

PENDING bool loadblendmap(stream *f)
{
    blendbytes.shrink(0);
    if(keepblendnode(f, 0)) return true;
    blendbytes.shrink(0);
    return false;
}
PENDING void saveblendmap(stream *f) { f->write(blendbytes.buf, size_t(blendbytes.length)); }
PENDING bool blendmaphascontent() { return blendbytes.length > 0; }
PENDING void resetblendmap() { blendbytes.shrink(0); }
static bool blendmapcleared = addmapreset(mapresetblendmap, resetblendmap);
