// Variant-slot edits: the v-commands change a property of the textures of
// the selected faces by re-pointing each face to the variant (found or
// made) that has the property, never by changing a variant in place.
//
// Within one edit every face with the same old texture gets the same new
// variant. Texture and replace messages carry a variant with properties as
// its slot's tag plus the packed properties, from which the receiver finds
// or makes its own variant. Main thread only.
#pragma once

#include "edit/editsel.h"

struct bytebuf;
struct vslot;

// Raised while a `vdelta` body runs: edits then add to or multiply into the
// properties faces have.
extern int usevdelta;

// Re-points the selected faces (all six with allfaces) to their variant with
// ds's properties (merged into what they have with delta). `local` false for
// an edit received from another player: parameter names its slot's shader
// does not declare leave a face as it is.
void editvslotop(int delta, vslot &ds, int allfaces, editsel &sel, bool local);
// The texture value messages send for a variant with properties: 0x10000 +
// its slot's index; 0 for a plain variant or an index naming none.
int vslotdeltatag(int index);
// A received texture value: a tag becomes the local variant of its slot with
// the packed properties in data (made when create, else only found); false
// when the data cannot be read or no variant results.
bool unpackvslotedit(int &tex, bytebuf &data, bool create);

// Variant compaction (gl/vslotcompact.cpp) keeps the variants one edit has
// made so far; the remembered ones are forgotten once it has renumbered.
void keepremapcachevslots();
void clearvslotremapcache();
