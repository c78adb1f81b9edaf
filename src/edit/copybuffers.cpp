// Copy, paste and the copy buffers; the packed undo and clipboard images.
#include "edit/copybuffers.h"

#include <cstring>
#include <vector>

#include <zlib.h>

#include "edit/editmode.h"
#include "edit/editop.h"
#include "edit/entedit.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "game/editing.h"
#include "gl/slots.h"
#include "script/script.h"
#include "shared/packing.h"
#include "world/entities.h"
#include "world/octree.h"

// Copies selections out of the world into blocks, pastes them back, and turns blocks and undo
// entries into compressed images and back. Packing appends the cubes, the grid map where there is
// one, and the variant table, then compresses the whole. The readers take the same parts in the
// same order, so a change to one side needs the matching change on the other. A received block
// goes through its header, grid map and table checks before any cube of the world is replaced.
growarray<copybufferholder *> copybuffers;
copybufferholder localcopybuffer;
// Filled and emptied within one call of unpackblockvslots. Being global, it is reachable from
// other code while new variants are being made.
growarray<vslotremap> blockvslotremap;

namespace
{
    // The largest block a copy makes.
    const long long maxcopybytes = 100LL << 20;

    // The local cell, listed with the others on first use.
    copybufferholder *localholder()
    {
        static copybufferholder *holder = nullptr;
        if(!holder)
        {
            // The pointer doubles as the flag for being listed, so later calls don't add the local
            // cell a second time.
            holder = &localcopybuffer;
            copybuffers.add(holder);
        }
        return holder;
    }

    // Calls f on the six texture indices of every leaf below c; a branch's own indices are passed
    // over. They are handed on by reference, so the same walk serves packing, which reads them,
    // and unpacking, which rewrites them.
    template<class D, class F> void forleaffaces(D &c, F f)
    {
        if(c.children)
        {
            for(int i = 0; i < 8; i++) forleaffaces(c.children[i], f);
            return;
        }
        for(int i = 0; i < 6; i++) f(c.texture[i]);
    }
    template<class B, class F> void forblockfaces(B &b, F f)
    {
        auto *c = b.cubes();
        for(long long i = 0, n = b.count(); i < n; i++) forleaffaces(c[i], f);
    }

    int getushort(bytebuf &buf)
    {
        // The low byte is read in a statement of its own because the operands of | have no fixed
        // order of evaluation. Bytes 34 12 (hex) give 0x1234.
        int n = buf.getbyte();
        return n | buf.getbyte() << 8;
    }

    bool insideworld(const ivec3 &p)
    {
        for(int k = 0; k < 3; k++)
            if(p[k] < 0 || p[k] >= mapsize) return false;
        return true;
    }
}

// ---------------------------------------------------------------------------
// Copy and paste

void copyop(editsel &sel, copybufferholder *&holder, bool local)
{
    // The receivers copy the same region of their own worlds.
    if(local) game::sendeditop(sel, 4, 0, 0, 0, nullptr);
    if(!holder)
    {
        holder = new copybufferholder;
        copybuffers.add(holder);
    }
    // The old block goes even when the new one turns out too large; the cell then holds null and a
    // paste from it writes nothing.
    freecubeblock(holder->copy);
    holder->copy = copyselection(sel);
}

cubeblock *copyselection(editsel &sel)
{
    // Taking the block splits cubes to the selection's grid: the saved
    // state goes back afterwards.
    undoentry *saved = makeundoblock(sel);
    cubeblock *b = nullptr;
    // Counts 32 bytes plus 48 per cell: 128 x 128 x 128 cells come to 100663328 bytes and pass the
    // limit of 104857600, while 130 x 130 x 130 do not.
    if(32 + 48 * sel.count() <= maxcopybytes) b = cubeblock::create(sel, sel.grid);
    if(saved)
    {
        restoreundo(*saved);
        freeundoentry(saved);
    }
    // The cubes read as before, but they were split and put back in between, so the area is still
    // marked.
    markchanged(sel);
    return b;
}

void pasteop(const cubeblock &b, editsel &sel, bool local)
{
    int orient = sel.orient;
    // The size stays changed after the paste; only the orientation is put back at the end.
    sel.size = b.size;
    sel.orient = b.orient;
    // Must follow the new size and orientation and precede the first write, so that the undo step
    // covers the cells about to be overwritten, in their old state.
    if(local) recordundo(sel);
    const diza *s = b.cubes();
    forselection(sel, [&](int x, int y, int z) {
        // Advances before the early returns below: a skipped cell must still use up its stored
        // cube, or the later ones would land in the wrong cells.
        const diza &c = *s++;
        if(isempty(c) && !c.children && c.material == matair) return;
        // A paste reaching past the world's edge drops what lies outside.
        if(!insideworld(selcellorigin(x, y, z, sel))) return;
        // Cells are addressed at the selection's grid, not the block's, so a block copied at grid
        // 8 and pasted at grid 16 comes out twice as large.
        putcube(c, selcubeat(x, y, z, sel, sel.grid));
    });
    markchanged(sel);
    sel.orient = orient;
}

void pastecopybuffer(copybufferholder *holder, editsel &sel, bool local)
{
    // A null holder returns before anything is sent. A holder with an empty cell still sends the
    // operation, but pastes nothing here.
    if(!holder) return;
    // Sends the clipboard first when another client may lack it.
    if(local) game::sendeditop(sel, 5, 0, 0, 0, nullptr);
    if(holder->copy) pasteop(*holder->copy, sel, local);
}

void freecopybuffer(copybufferholder *&holder)
{
    if(!holder) return;
    // Unlisted before it is freed, so that no walk over copybuffers can meet a deleted cell.
    copybuffers.removevalue(holder);
    freecubeblock(holder->copy);
    holder->copy = nullptr;
    // The local cell is a global object that did not come from new, so only its block is freed.
    if(holder != &localcopybuffer) delete holder;
    holder = nullptr;
}

static void copycommand()
{
    if(editblocked(true)) return;
    copybufferholder *holder = localholder();
    copyop(cursel, holder, true);
}
COMMANDN(copy, copycommand, "");

static void pastecommand()
{
    if(editblocked(true)) return;
    pastecopybuffer(localholder(), cursel, true);
}
COMMANDN(paste, pastecommand, "");

// Shapes the selection like the copied block on the face under the cursor, without touching the
// world. With nothing copied the selection stays as it was.
static void pastehilite()
{
    const cubeblock *b = localcopybuffer.copy;
    if(!b) return;
    selactive = true;
    cursel.size = b->size;
    cursel.facex = cursel.facey = 0;
    cursel.orient = cursorface;
    // Faces come in pairs per axis: faces 4 and 5 both give axis 2.
    int d = cursorface >> 1;
    // The face spans are twice the cell counts, so a block 3 cells wide gives 6.
    cursel.facexsize = 2 * b->size[rowaxis[d]];
    cursel.faceysize = 2 * b->size[colaxis[d]];
}
COMMAND(pastehilite, "");

// ---------------------------------------------------------------------------
// Variant tables

bool packblockvslots(const cubeblock &b, growarray<uchar> &buf)
{
    std::vector<bool> written(size_t(vslots.length), false);
    forblockfaces(b, [&](ushort t) {
        // Index 0 is skipped because it ends the table. The range test must come before
        // written[t], which has only vslots.length entries.
        if(!t || !vslots.inrange(t) || written[t]) return;
        const vslot &vs = *vslots[t];
        // Variants without changed properties are not listed, so the receiver leaves their indices
        // in the faces as they are.
        if(!vs.changed || !vs.slot) return;
        written[t] = true;
        buf.addushort(t);
        buf.addushort(ushort(vs.slot->index));
        packvslot(buf, vs);
    });
    // The end mark is two zero shorts, since the reader takes both indices before it looks at the
    // first.
    buf.addushort(0);
    buf.addushort(0);
    return true;
}

bool unpackblockvslots(cubeblock &b, bytebuf &buf)
{
    // 1: used by a face, 2: listed already.
    std::vector<uchar> state(0x10000, 0);
    // The array has an entry for each possible ushort, so neither face indices nor indices read
    // from the table need a range test.
    forblockfaces(b, [&](ushort t) { state[t] = 1; });
    blockvslotremap.setlength(0);
    // New variants are made without compacting: a compaction now would drop
    // the ones made for earlier entries, which no face uses yet.
    int autocompact = autocompactvslots;
    autocompactvslots = 0;
    bool ended = false;
    // Running out of bytes without meeting the end mark leaves ended false, and the faces are not
    // renumbered.
    while(buf.remaining() >= 4)
    {
        int oldindex = getushort(buf), slotindex = getushort(buf);
        if(!oldindex)
        {
            ended = true;
            break;
        }
        vslot change;
        initvslot(change, nullptr, -1);
        // Read even for an entry that will be ignored: this is what moves the buffer on to the
        // next one.
        bool read = unpackvslot(buf, change, false);
        if(read && state[oldindex] == 1)
        {
            state[oldindex] = 2;
            vslot *vs = lookupslot(slotindex).variants;
            if(vs && vs->index >= 1)
            {
                // Face indices are 16 bits wide, so at 65535 variants no more are made. The slot's
                // first variant then stands in, as it does when editvslot returns null.
                vslot *made = vslots.length < 65535 ? editvslot(*vs, change) : nullptr;
                blockvslotremap.add({oldindex, made ? made : vs});
            }
        }
        // Comes before the break so that the properties are released on the failing path too.
        destroyvslot(change);
        if(!read) break;
    }
    autocompactvslots = autocompact;
    if(ended)
    {
        // Renumbering waits for the whole table and looks each face up once. With 5 becoming 9 and
        // 9 becoming 12, a face holding 5 ends as 9 and is not carried on to 12. -1 marks indices
        // without an entry.
        std::vector<int> remap(0x10000, -1);
        for(const vslotremap &r : blockvslotremap) remap[r.oldindex] = r.vs->index;
        forblockfaces(b, [&](ushort &t) {
            if(remap[t] >= 0) t = ushort(remap[t]);
        });
    }
    blockvslotremap.setlength(0);
    return ended;
}

bool unpackblockvslots(copybufferholder &holder, bytebuf &buf)
{
    return holder.copy && unpackblockvslots(*holder.copy, buf);
}

// ---------------------------------------------------------------------------
// Compression

bool compressedit(const uchar *data, int length, growarray<uchar> &out)
{
    out.setlength(0);
    if(length < 0) return false;
    uLong bound = compressBound(uLong(length));
    // The bound is a little above the input length, so an image of exactly 0x100000 bytes is
    // refused already.
    if(bound > uLong(maxeditimage)) return false;
    out.reserve(int(bound));
    // Goes in as the room in out and comes back as the number of bytes written.
    uLongf size = bound;
    if(compress2(out.buf, &size, data, uLong(length), 9) != Z_OK || size > uLongf(maxpackededit)) return false;
    // Set only on success; after a failure out stays empty.
    out.length = int(size);
    return true;
}

bool uncompressedit(const uchar *data, int length, int unpacked, growarray<uchar> &out)
{
    return game::unpackblock(data, length, unpacked, out);
}

// ---------------------------------------------------------------------------
// Undo images

bool packundoentry(const undoentry &e, int &unpacked, growarray<uchar> &packed)
{
    unpacked = 0;
    packed.setlength(0);
    growarray<uchar> image;
    image.reserve(512);
    image.addushort(ushort(e.numents & 0xFFFF));
    if(e.numents)
    {
        for(int i = 0; i < e.numents; i++)
        {
            image.addushort(ushort(e.ents[i].index));
            // The record goes out as it lies in memory, so the layout of storedent is part of the
            // image format and must agree on both sides.
            image.putbytes(reinterpret_cast<const uchar *>(&e.ents[i].saved), int(sizeof(storedent)));
        }
    }
    else
    {
        if(!e.block || !e.gridmap || !packcubeblock(*e.block, image)) return false;
        // One byte per cell, with no length of its own: the reader derives it from the block's
        // header.
        image.putbytes(e.gridmap, int(e.block->count()));
        packblockvslots(*e.block, image);
    }
    if(!compressedit(image.buf, image.length, packed)) return false;
    // The receiver needs this length as its limit for inflating; it stays 0 on failure.
    unpacked = image.length;
    return true;
}

bool packlastundo(int op, int &unpacked, growarray<uchar> &packed)
{
    const undolistinfo &list = op == 12 ? redolist : undolist;
    unpacked = 0;
    packed.setlength(0);
    return !list.empty() && packundoentry(*list.tail, unpacked, packed);
}

namespace
{
    bool applypackedblock(bytebuf &buf)
    {
        cubeblock *b = nullptr;
        if(!unpackcubeblock(b, buf)) return false;
        // The header must name a selection of this world as it is, unclipped.
        editsel sel;
        // validate works on a copy, so whatever it clips shows up as a difference from the header.
        static_cast<blockheader &>(sel) = *b;
        editsel clipped = sel;
        bool valid = clipped.validate(mapsize) && clipped.origin == sel.origin && clipped.size == sel.size;
        long long count = b->count();
        // Points into the image rather than at a copy, so the buffer must outlive restoreundoblock
        // below.
        const uchar *gridmap = buf.data + buf.position;
        if(valid && buf.remaining() >= count)
        {
            // A diza found when the entry was made is never below its grid.
            int least = gridlog2(b->grid);
            // For grid 8 the accepted bytes run from 3 to 30.
            for(long long i = 0; i < count && valid; i++) valid = gridmap[i] >= least && gridmap[i] < 31;
            buf.position += int(count);
        }
        else valid = false;
        // The table is read only after the other checks have passed, because reading it can make
        // new variants.
        if(!valid || !unpackblockvslots(*b, buf))
        {
            freecubeblock(b);
            return false;
        }
        restoreundoblock(*b, gridmap);
        markchanged(*b, false);
        freecubeblock(b);
        commitedit();
        return true;
    }

    bool applypackedents(bytebuf &buf, int count)
    {
        enum { recordbytes = 2 + int(sizeof(storedent)) };
        // Tests the room for all records up front, so a short image changes no entity instead of
        // the first few.
        if(buf.remaining() < count * recordbytes) return false;
        for(int i = 0; i < count; i++)
        {
            int index = getushort(buf);
            storedent record;
            buf.getbytes(&record, int(sizeof(record)));
            clampentposition(record.o);
            applyentrecord(index, record);
        }
        commitedit();
        return true;
    }
}

bool applypackedundo(const uchar *data, int packed, int unpacked)
{
    // Within the undo budget as well as the image cap.
    if(unpacked > (long long)undomegs << 20) return false;
    growarray<uchar> image;
    if(!uncompressedit(data, packed, unpacked, image) || image.length < 2) return false;
    bytebuf buf(image.buf, image.length);
    int kind = getushort(buf);
    return kind ? applypackedents(buf, kind) : applypackedblock(buf);
}

// ---------------------------------------------------------------------------
// Clipboards

bool packclipboard(int &unpacked, growarray<uchar> &packed)
{
    unpacked = 0;
    packed.setlength(0);
    growarray<uchar> image;
    if(!localcopybuffer.copy || !packcubeblock(*localcopybuffer.copy, image)) return false;
    packblockvslots(*localcopybuffer.copy, image);
    if(!compressedit(image.buf, image.length, packed)) return false;
    unpacked = image.length;
    return true;
}

bool unpackclipboard(copybufferholder *&holder, const uchar *data, int packed, int unpacked)
{
    if(holder)
    {
        freecubeblock(holder->copy);
        holder->copy = nullptr;
    }
    growarray<uchar> image;
    if(packed > maxpackededit || !uncompressedit(data, packed, unpacked, image)) return false;
    if(!holder)
    {
        // Made only once the image has inflated, so a bad image does not list a new cell.
        holder = new copybufferholder;
        copybuffers.add(holder);
    }
    bytebuf buf(image.buf, image.length);
    // A sender never packs a block without cubes.
    if(unpackcubeblock(*holder, buf) && holder->copy->count() > 0 && unpackblockvslots(*holder, buf)) return true;
    // A cut-short clipboard leaves the buffer empty, not a paste of holes.
    freecubeblock(holder->copy);
    // Cleared by hand since freecubeblock gets the pointer by value. The block may be null here
    // already, which it accepts.
    holder->copy = nullptr;
    return false;
}
