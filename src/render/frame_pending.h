// The renderer's frame as the shell drives it.
//
// pending: the renderer core (frame drawing, world geometry) replaces
// this interim header and its placeholders; only the calls the shell makes
// once a frame and around a GL reset are declared.
#pragma once

// One main-menu frame / one game frame into the back buffer (no swap).
void drawmainmenuframe();
void drawframe();
// GL reset: the world's vertex arrays and queries; the shadow map; the
// renderer's remaining textures and buffers.
void cleanupva();
void cleanshadowmap();
void cleanupgl();
// Rebuilds all world geometry (after a GL reset with `reloadtextures`).
void rebuildgeometry(bool reloadtextures);
