// Copy and paste of diza blocks, and the packed images in which undo steps
// and clipboards travel between editors.
//
// Every player has a copy buffer: a holder pointing at a cell that holds the
// copied block (null when nothing was copied or the copy was too large). The
// local cell is `localcopybuffer`; the cells of other players live in their
// game records. In cooperative editing a copy is sent only as its selection
// and every client copies the same region out of its own world; only when
// the worlds may differ is the whole buffer sent, compressed, before the
// next paste.
//
// Undo and redo steps and clipboards travel as zlib images. A block in them
// names its faces' variant slots by index, which differ between clients, so
// it carries a table of the variants with properties that it uses; the
// receiver makes or finds its own and renumbers the faces. Images from peers
// are outside input: every length is bounded before anything is allocated
// for it. Main thread only.
#pragma once

#include "shared/containers.h"

#include "edit/cubeblock.h"

struct bytebuf;
struct editsel;
struct undoentry;
struct vslot;

// Holds one player's copied block; null while nothing is copied.
struct copybufferholder
{
    cubeblock *copy = nullptr;
};

// Every cell made, so that variant compaction can renumber their blocks.
extern growarray<copybufferholder *> copybuffers;
// The local player's own copy buffer.
extern copybufferholder localcopybuffer;

// Copies the selection into the holder's cell (made and listed when null);
// the cell holds null when the block would be above 100 MiB.
void copyop(editsel &sel, copybufferholder *&holder, bool local);
// The selection's cubes as a block at its grid, the world left as it was;
// null when the block would be above 100 MiB.
cubeblock *copyselection(editsel &sel);
// Pastes the holder's block (nothing for a null holder); locally it first
// sends the clipboard when the others may lack it.
void pastecopybuffer(copybufferholder *holder, editsel &sel, bool local);
// Writes the block's cubes at the selection, whose size and orientation
// become the block's (the orientation is put back after). Empty stored
// cubes without children or material leave the world as it is.
void pasteop(const cubeblock &b, editsel &sel, bool local);
// Unlists and frees a remote player's cell and clears the holder.
void freecopybuffer(copybufferholder *&holder);

// Caps of the images: zlib's bound of an unpacked image, and a compressed one.
enum { maxeditimage = 0x100000, maxpackededit = 0x10000 };

// The variant table after a block's cubes: per variant with properties the
// faces use, in order of first use, its index, its slot's index and its
// packed properties; then four zero bytes.
bool packblockvslots(const cubeblock &b, growarray<uchar> &buf);
// Reads a table and renumbers the block's faces. Only entries whose old
// index occurs in the block's faces are taken, each once; false when the
// table is cut short or malformed (the faces are then left as they are).
bool unpackblockvslots(cubeblock &b, bytebuf &buf);
bool unpackblockvslots(copybufferholder &holder, bytebuf &buf);
// While a table is read: old indices and the variants that replace them.
struct vslotremap
{
    int oldindex;
    vslot *vs;
};
extern growarray<vslotremap> blockvslotremap;

// zlib level 9; false when the input's bound is above `maxeditimage` or the
// result above `maxpackededit`.
bool compressedit(const uchar *data, int length, growarray<uchar> &out);
// Inflates at most `unpacked` bytes (bounded by `maxeditimage` before
// anything is allocated); out holds the real length.
bool uncompressedit(const uchar *data, int length, int unpacked, growarray<uchar> &out);

// An undo entry as a compressed image: the kind (0 for a block, else the
// entity record count), then the block, its grid map and variant table, or
// the records (index and 24 stored bytes each).
bool packundoentry(const undoentry &e, int &unpacked, growarray<uchar> &packed);
// The newest entry of the undo list (op 11) or the redo list (op 12).
bool packlastundo(int op, int &unpacked, growarray<uchar> &packed);
// Applies a received image; false, with nothing changed, when it does not
// inflate within the caps (and `undomegs`), its block header is not a
// valid selection of this world, its grid map or records are short, or its
// variant table is malformed.
bool applypackedundo(const uchar *data, int packed, int unpacked);

// `localcopybuffer`'s block and its table, compressed; false when there is
// none or it does not fit the caps.
bool packclipboard(int &unpacked, growarray<uchar> &packed);
// A received clipboard into the holder: the old block is freed first; the
// cell is made when the image inflates. False leaves the cell empty.
bool unpackclipboard(copybufferholder *&holder, const uchar *data, int packed, int unpacked);
