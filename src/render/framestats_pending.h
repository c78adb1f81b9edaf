// The renderer's per-frame drawing counters as other drawers add to them.
//
// pending: the world geometry passes own these counters (reset at the start
// of every frame, shown by the HUD's statistics lines) and replace this
// interim header; only the count of other geometry exists so far.
#pragma once

// Vertices of everything drawn besides the world (text, GUI, HUD, effects).
extern int othertris;
// Draw calls of the frame, and the vertices of extra passes and models.
extern int drawcalls, extraverts;
