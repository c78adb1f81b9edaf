// Editing services the shell and the game's edit messages call.
//
// pending: the editing subsystem (blend maps, prefabs, the cube edit
// operations, undo) replaces this interim header and its placeholders.
#pragma once

#include "shared/containers.h"

struct bytebuf;
struct copybufferholder;
struct editsel;
struct vslot;

// Once a frame: repeats blend-map painting while the paint button is held.
void updateblendpaint();
// GL reset: the prefabs' buffers and the blend brushes' textures.
void cleanupprefabs();
void cleanupblendbrushes();

// The cube edit operations; `local` false for an edit received from
// another player (checked selection, no undo, no message).
void editfaceop(int dir, int mode, editsel &sel, bool local);
void edittexop(int tex, int allfaces, editsel &sel, bool local);
void editmatop(int mat, int filter, editsel &sel, bool local);
void flipop(editsel &sel, bool local);
void rotateop(int count, editsel &sel, bool local);
void replaceop(int oldtex, int newtex, bool insel, editsel &sel, bool local);
void delcubeop(editsel &sel, bool local);
void editvslotop(int delta, vslot &ds, int allfaces, editsel &sel, bool local);
// Copies the selection into the holder (made when null); pastes its block.
void copyop(editsel &sel, copybufferholder *&holder, bool local);
void pasteop(copybufferholder &holder, editsel &sel, bool local);

// A texture value of an edit message: a tagged one names the variant that
// the packed properties in `data` make of its slot (made when `create`).
bool unpackvslotedit(int &tex, bytebuf &data, bool create);
// The tag a texture edit sends for a variant with properties; 0 for none.
int vslotdeltatag(int index);

// The newest undo (or redo) step, packed and compressed; false when there
// is none.
bool packundoentry(bool redo, int &unpacked, growarray<uchar> &packed);
// A received undo or redo step of `packed` compressed bytes.
void applypackedundo(const uchar *data, int packed, int unpacked);
