// Blend brushes and painting: small grey images (loaded by `addblendbrush`,
// usually from "data/blendbrush.cfg") stamped into the blend map under the
// edit cursor while the paint key is held, at once and then on a repeat;
// the paint mode says how brush and map combine. Local only: refused in
// multiplayer while `nompedit` is set, never sent. Main thread only.
#pragma once

#include "shared/containers.h"

struct SDL_Surface;

// 0 painting off; for map value m and brush value b the new value is
// 1: b, 2: min(m, b), 3: max(m, b), 4: min(m, 255 - b), 5: max(m, 255 - b).
extern int blendpaintmode;
// Milliseconds from the key press to the first repeat, and between repeats.
extern int paintblendmapdelay, paintblendmapinterval;
// Times of the key press and of the last repeat (0 unset).
extern int blendpaintstart, blendpaintlast;

struct blendbrush
{
    char *name;
    int w, h;
    uchar *data;     // w x h, row-major
    unsigned tex;    // GL name, 0 until built

    blendbrush(const char *name, int w, int h);
    ~blendbrush();
    blendbrush(const blendbrush &) = delete;
    blendbrush &operator=(const blendbrush &) = delete;

    // Builds the texture (255 - b per texel) when there is none.
    void gentexture();
    void cleanup();
};
extern growarray<blendbrush *> blendbrushes;
extern int blendbrushindex;

// A brush from a surface's first channel; false (brush unchanged) for a side
// above 4096. Script: addblendbrush name file.
bool addblendbrushsurface(const char *name, SDL_Surface *s, const char *file);
void delblendbrush(const char *name);
void clearblendbrushes();
void rotateblendbrush(int r);

// Whether painting may run now (messages when msg; the multiplayer refusal
// whatever msg says), and one paint step under the aim point.
bool canpaintblendmap(bool msg);
void dopaintblendmap(bool msg);
// The paint key: pressed paints once and starts the repeat, released stops.
void paintblendmap(bool pressed);

// Once a frame, before the game's frame update: the repeat.
void updateblendpaint();
// Blend painting ends (edit mode switched).
void stopblendpaint();
// GL reset: the brushes' textures go, rebuilt on demand.
void cleanupblendbrushes();
// While painting with a brush: its size in blend-map texels and its texture
// (built when missing); false otherwise.
bool blendbrushpreview(int &w, int &h, unsigned &tex);
