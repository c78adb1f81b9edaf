// Loading screens: the background and the progress bar.
//
// Work that runs outside the main loop (start-up, map loading, texture,
// model and shader loading, light and visibility baking) keeps the window
// alive with two screens drawn straight into the back buffer and swapped at
// once. The background screen shows a tiled backdrop with a detail layer,
// scattered decals, the logo, an optional caption and the map's shot, name and
// description; the progress screen shows a framed bar with a caption, small at
// the top right over the last game frame or large at the bottom over the
// background. Both draw in a virtual screen of at least 1024 x 768 units with
// the HUD shader.
//
// The background last drawn is remembered so that progress updates can draw
// it again. Progress updates are throttled to the frame-rate limit (fraction 0
// always draws) and service the client's network host without waiting, so
// connections survive long loads. Main thread only.
#pragma once

#include "shared/runtime.h"

struct gltexture;

// Script variable: draw the remembered background again under every
// progress update (0..1, default 0).
extern int progressbackground;
// SDL's tick count at the last progress screen drawn (the throttle's stamp).
extern int lastprogress;

// The virtual screen size in which both screens draw, from the window's
// drawable size (or its height times the forced aspect ratio).
void loadingscreensize(int &w, int &h);

// One textured quad as a triangle strip, texture coordinates running from
// (0, 0) at (x, y) to (s, t) at (x + w, y + h).
void bgquad(float x, float y, float w, float h, float s = 1, float t = 1);

// Draws the background screen and swaps (three times, so that every buffer of
// the swap chain holds it; once when restoring). Any text or the map shot may
// be null. Without `restore` it stops every sound, forgets that a game frame
// was shown and remembers the four values. Draws only between frames unless
// forced.
void showbackground(const char *caption = nullptr, gltexture *mapshot = nullptr, const char *mapname = nullptr,
                    const char *mapinfo = nullptr, bool restore = false, bool force = false);
// The plain background (no caption, map shot or map text) into the back
// buffer of the frame being drawn, without swapping: the main menu's frame.
void drawbackgroundframe();
// Draws the remembered background again. While a game frame is on screen it
// does nothing unless forced, and forced it draws a plain background.
void restorebackground(bool force = false);
// Remembers a background without drawing it and forgets that a game frame was
// shown (the next progress screen is drawn as over the background).
void setbackgroundinfo(const char *caption = nullptr, gltexture *mapshot = nullptr, const char *mapname = nullptr,
                       const char *mapinfo = nullptr);

// `showprogress` (shared/runtime.h) draws the progress bar at `fraction`
// (0..1) with a caption (may be null) and a map shot (a GL texture name, 0 for
// none) and swaps; `forcebackground` draws the remembered background under it.
// Skipped while a frame is being drawn or an off-screen view renders, and when
// the last one was drawn less than one frame of the frame-rate limit ago
// (unless the fraction is 0).

