// The 3D GUI's pass state, shared by the files of the GUI: one set for all
// panels, since they are laid out and drawn one at a time. Everything lives
// for one frame unless said otherwise.
#pragma once

#include "ui/gui.h"

// A nested list of a panel: recorded in the layout pass, replayed in the
// draw pass in the same order.
struct guilistrec
{
    int parent;      // enclosing list, -1 for a panel's outermost list
    int w, h;        // extent across and down
    int springs;     // sum of the weights of its springs
    int curspring;   // springs consumed so far in the draw pass
    int column;      // table column 0..15, -1 none
};

extern bool guilayoutpass;
extern int curdepth, curlist;            // open list's depth (-1 none) and record
extern int curx, cury;                   // draw pass: top left of the next item
extern int xsize, ysize;                 // extent of the open list
extern int tabx, tabheight, tabpos;      // tab headers' width, tallest page, tabs opened
extern int *curtab;                      // the owner's selected tab, or null
extern int tabcolor;
extern float hitx, hity;                 // the cursor in the focused panel's units
extern float skinalpha;
extern vec3f guilight;
extern float guibasescale;
extern bool guipassthrough;              // the panel takes no hits
extern bool guiautotabon, guimergehits;
extern mat4f guiprojection;              // the panel's GUI units to clip space (draw pass)
extern growarray<guilistrec> guilists;
extern int mousebuttons;                 // kept for the frame (`gui*` bits)
extern bool actionon;                    // the action button is held (program-long)
extern float pressx, pressy;
extern float guiscalelimit;
extern bool fieldsactive;

// Sizes and scales that scripts give items are cut to what a screen can
// show before any arithmetic: an item is at most `guimaxrows` text rows
// tall (a tab page at the largest `guiautotab`) and `guimaxcols` half rows,
// the width of a character, wide (a wide screen's shape).
enum { guimaxrows = 40, guimaxcols = 4 * guimaxrows };

// A size cut to 0..limit; NaN counts as 0.
inline float guiclampsize(float size, float limit) { return size > 0 ? minimum(size, limit) : 0; }

// The list records of the enclosing lists' directions: a row at odd depth.
inline bool guirow() { return (curdepth & 1) != 0; }

// The skin, the overlay frame and the bar image, loaded on first use.
gltexture *guiskintex();
gltexture *guioverlaytex();
gltexture *guislidertex();
// The icon of a name ("packages/icons/<name>", ".jpg" added unless the
// name has a dot).
gltexture *guiicon(const char *name);
// Binds the "hud" shader / the "hudnotexture" shader.
void guibindhud();
void guibindnotexture();
// Sets the colour of the immediate-mode writers' constant attribute.
void guicolour(float r, float g, float b, float a);
// Finishes the table columns and springs of the panel being laid out.
void finishcolumns(gui &g);

// The two halves of `gui3drender` around the owners' queueing: the start of
// the frame (panels of the last frame go), then sorting, both passes and
// the field state. Tests queue their own panels in between.
void startguiframe();
void renderqueuedguis();
