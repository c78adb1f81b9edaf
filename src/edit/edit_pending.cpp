// pending: the editing subsystem replaces these placeholders; they are weak so
// that a real definition takes precedence. Until then the cube edits of other
// players are read and left unapplied.
#include "edit/edit_pending.h"

#include "edit/editsel.h"
#include "game/editing.h"

#define PENDING __attribute__((weak))

PENDING void updateblendpaint() {}
PENDING void cleanupprefabs() {}
PENDING void cleanupblendbrushes() {}

PENDING void editfaceop(int, int, editsel &, bool) {}
PENDING void edittexop(int, int, editsel &, bool) {}
PENDING void editmatop(int, int, editsel &, bool) {}
PENDING void flipop(editsel &, bool) {}
PENDING void rotateop(int, editsel &, bool) {}
PENDING void replaceop(int, int, bool, editsel &, bool) {}
PENDING void delcubeop(editsel &, bool) {}
PENDING void editvslotop(int, vslot &, int, editsel &, bool) {}
PENDING void copyop(editsel &, copybufferholder *&, bool) {}
PENDING void pasteop(copybufferholder &, editsel &, bool) {}

PENDING bool unpackvslotedit(int &tex, bytebuf &data, bool create)
{
    (void)tex;
    (void)data;
    (void)create;
    return false;
}
PENDING int vslotdeltatag(int index)
{
    (void)index;
    return 0;
}

PENDING bool packundoentry(bool redo, int &unpacked, growarray<uchar> &packed)
{
    (void)redo;
    (void)packed;
    unpacked = 0;
    return false;
}
// The step is inflated within its bounds and dropped.
PENDING void applypackedundo(const uchar *data, int packed, int unpacked)
{
    growarray<uchar> block;
    game::unpackblock(data, packed, unpacked, block);
}
