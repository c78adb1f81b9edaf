// Editing services the shell calls.
//
// pending: the editing subsystem (blend maps, prefabs) replaces this interim
// header and its placeholders.
#pragma once

// Once a frame: repeats blend-map painting while the paint button is held.
void updateblendpaint();
// GL reset: the prefabs' buffers and the blend brushes' textures.
void cleanupprefabs();
void cleanupblendbrushes();
