// pending: editing copies blocks; until then no block exists to free, pack
// or read.
#include "edit/copybuffers_pending.h"

// Supplies weak definitions of the copy buffer globals and block functions, so that ordinary
// definitions linked in take precedence without a duplicate symbol error; until then freeing does
// nothing and packing or reading returns false.
#define PENDING __attribute__((weak))

PENDING growarray<copybufferholder *> copybuffers;
PENDING copybufferholder localcopybuffer;

PENDING void freecubeblock(cubeblock *b) { (void)b; }

PENDING bool packcubeblock(const cubeblock &b, growarray<uchar> &buf)
{
    (void)b;
    (void)buf;
    return false;
}
PENDING bool packblockvslots(const cubeblock &b, growarray<uchar> &buf)
{
    (void)b;
    (void)buf;
    return false;
}
PENDING bool unpackcubeblock(copybufferholder &holder, bytebuf &buf)
{
    (void)holder;
    (void)buf;
    return false;
}
PENDING bool unpackblockvslots(copybufferholder &holder, bytebuf &buf)
{
    (void)holder;
    (void)buf;
    return false;
}
