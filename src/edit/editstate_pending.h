// Editor state and blend-map services the world's map operations use.
//
// pending: the editing subsystem (selection, undo, blend maps) replaces this
// interim header and its placeholders.
#pragma once

#include "shared/containers.h"

// Editing in multiplayer needs cooperative-edit mode when this is on.
extern int nompedit;
// Editor state the map reset clears.
extern bool selactive, passthroughsel, hmapedit, dragging;
extern int hoverent;
extern growarray<int> selectedents;
// Frees undo steps down to the budget; 0 frees all and empties the redo list.
void pruneundos(int budget);
// Frees the blend map; its root becomes one solid node of value 255.
void resetblendmap();
// The blend map follows the world: one level up when it doubles (the old
// root becomes child 0), or the quarter under the kept octant when it halves.
void enlargeblendmap();
void shrinkblendmap(int octant);

struct stream;
// The blend map in a map file: read (false when malformed), written, and
// whether it holds anything beyond the initial solid node.
bool loadblendmap(stream *f);
void saveblendmap(stream *f);
bool blendmaphascontent();
