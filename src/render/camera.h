// The camera: where the scene is seen from and how.
//
// Each frame `updatecamera` picks the object the scene is seen from
// (`curcamera`): the local player's own eyes, or the third-person camera
// behind it, which is also the camera of a dead player ("detached": it keeps
// its own orientation and only its position follows the player). Mouse
// motion turns whichever object is the camera. Every pass of the renderer
// installs its projection in `projmatrix` and calls `setcameramatrices`,
// which hands the camera-projection matrix and the fog plane to the shaders.
//
// The fog state (start and end distance and colour, read by every shader as
// "fogparams" and "fogcolor") follows the material the camera is in: air by
// `fog`/`fogcolour`, water and lava by their colours and fog depths. Passes
// that need other fog push and pop it.
//
// Main thread only.
#pragma once

#include "shared/geom.h"

struct physobj;

// ---------------------------------------------------------------------------
// Frame state shared by the passes of the renderer

// The object the scene is seen from in the pass being drawn: set by
// `updatecamera`; off-screen passes put their own camera object here for a
// while. Its position and yaw are also the sound's listener. Null before
// start-up places it.
extern physobj *curcamera;
// What the scene is being drawn into, 0 for the screen; loading screens draw
// nothing while an off-screen view is being rendered.
extern int viewtarget;
// Vertical field of view (degrees) and aspect ratio of this frame's
// projection; far plane distance.
extern float fovy, curaspect, farplane;
// Effects are left out of the pass being drawn.
extern bool noeffects;
// A reflection / refraction of water is being drawn; the refraction's sign
// is the side of the water the camera is on (0 none).
extern bool inreflection;
extern int inrefraction;
// Height of the water plane of the reflection being drawn (1e16 none).
extern float reflectheight;
// A refraction seen from above the water: fog is measured from the water
// plane ("fogplane").
extern bool refractfog;

// ---------------------------------------------------------------------------
// Settings (script variables)

extern int fov, zoomfov, zoominvel, zoomoutvel, zoom, avatarfov, avatarzoomfov;
extern float avatardepth, aspect;
extern float sensitivity, sensitivityscale, zoomsens, zoomaccel, mouseaccel;
extern int zoomautosens, invmouse;
extern int thirdperson;
extern float thirdpersondistance, thirdpersonup, thirdpersonside;
// Near plane distance of every perspective projection.
extern float nearplane;
// Fog distance and colour (0xRRGGBB) of air; both may be set by maps.
extern int fog, fogcolour;

// ---------------------------------------------------------------------------
// Camera state

// Horizontal field of view of this frame and of the first-person gun,
// degrees; how far the zoom has gone in (0..1).
extern float curfov, curavatarfov, zoomprogress;
// The camera object keeps its own orientation while its position follows
// the player (a dead player's view, `thirdperson 2`).
extern bool detachedcamera;
// World to eye; the projection of the pass being drawn; their product; the
// inverses, recomputed only when the view matrix is rebuilt.
extern mat4f viewmatrix, projmatrix, camprojmatrix, invviewmatrix, invcamprojmatrix;
// The camera's forward, screen-right and up directions in world space.
extern vec3f viewdir, viewright, viewup;
// The world point the camera looks at (edit cursor, crosshair, the game).
extern vec3f aimpos;

// Once a frame before drawing: follows a spectated player, zooms, picks and
// places the camera object, selects the view cell of the camera position.
void updatecamera();
// The event pump's merged mouse motion in pixels turns the camera.
void mousemove(int dx, int dy);
// Clamps the camera's pitch to -90..90, then wraps its yaw into 0..360.
void fixcamerarange();
// The view is not the local player's own eyes (another camera object, a
// detached camera or a reflection): the game then draws the local player.
bool thirdpersonview();
// The zoom step of this frame (`elapsedmillis`); the reset of the zoom.
void computezoom();
void disablezoom();
// Builds `viewmatrix`, the camera vectors and `aimpos` from `curcamera`.
void calcviewmatrix();
// `camprojmatrix` from `projmatrix` and the view matrix (rebuilt first when
// asked), into "camprojmatrix" and "fogplane"; flush uploads the global
// parameters to the bound shader, if any.
void setcameramatrices(bool rebuild, bool flush);
// The first-person gun in its own projection (the local player's own view
// only).
void renderavatar();
// The world point 12 units from the camera that shows at the same screen
// point as p seen through the gun's projection.
vec3f calcavatarpos(const vec3f &p);
// The screen rectangle (-1..1) a sphere covers; the empty rectangle
// (1, 1, -1, -1) when it lies wholly behind the camera.
void calcspherescissor(const vec3f &center, float radius, float &sx1, float &sy1, float &sx2, float &sy2);

// ---------------------------------------------------------------------------
// Fog

// Fog start, end and colour in force, and one saved copy of each.
extern float curfogstart, curfogend, oldfogstart, oldfogend;
extern vec3f curfogcolor, oldfogcolor;

// "fogparams" = (1 / (end - start), end / (end - start), 0, 0).
void setfogparams(float start, float end);
// "fogcolor" = (r, g, b, 0).
void setfogcolor(const vec3f &color);
// Adds one material's fog, weighted, into running totals: blend weighs the
// colour, logblend the distances.
void blendfog(int mat, float blend, float logblend, float &start, float &end, vec3f &color);
// The fog of the material at the camera, blended with the one above it when
// blend < 1; stores it as the current fog and applies it with the clear
// colour.
void setfog(int fogmat, float blend = 1, int abovemat = 0);
// No fog (start 0, end 1000000) in that colour, applied with the clear colour.
void setnofog(const vec3f &color = vec3f(0, 0, 0));
// Re-applies the current fog colour, distances and clear colour.
void resetfog();
void pushfogdist(float start, float end);
void popfogdist();
void resetfogdist();
void clearfogdist();
void pushfogcolor(const vec3f &color);
void popfogcolor();
void zerofogcolor();
void resetfogcolor();
// Height where the liquid of fogmat ends above the camera (`mapsize` when it
// reaches the top of the world), and the liquid above it (0 none).
float findliquidtop(int fogmat, int &abovemat);
// Adds the underwater tint colour of a material, weighted.
void blendfogoverlay(int mat, float blend, vec3f &color);
// Tints the screen for the liquid the camera is in ("fogoverlay").
void drawfogoverlay(int fogmat, float fogblend, int abovemat);
