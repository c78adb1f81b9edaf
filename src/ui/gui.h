// The 3D GUI: panels of text lines, buttons, sliders, fields and pictures
// that stand in the world in front of the camera or lie flat on the screen.
//
// An owner of a panel (a menu, the scoreboard, the texture browser) derives
// from `g3d_callback` and queues the panel every frame it wants it shown
// (`gui3dadd`). Once a frame `gui3drender` sorts the queued panels by their
// distance from the camera and calls every owner twice with a `g3d_gui`: in
// the layout pass the item operations only measure, recording the extent of
// every nested list; in the draw pass they replay those extents, draw and
// answer a mouse-state word for the item (the `gui*` bits below). The owner
// must make the same calls in both passes.
//
// Positions inside a panel are GUI units: the content area runs from
// -xsize/2 to xsize/2 across and from -ysize down to 0, with the window's
// skin around it. Lists nest: odd depths lay their items out left to right
// (rows), even depths top to bottom (columns); the outermost list is a
// column. A panel with a tab pointer shows one tab page at a time.
//
// The mouse: while a 2D panel that takes input is shown the mouse moves the
// GUI cursor (`g3d_movecursor`, called by the event pump) instead of the
// view; 3D panels are pointed at with the view direction. Key and button
// events reach `g3d_key` before the console and the binds, typed text
// reaches `g3d_input` before the command line.
//
// Main thread only; the pass state is shared by all panels, which are
// processed strictly one after another.
#pragma once

#include "shared/containers.h"
#include "shared/geom.h"

struct gltexture;
struct vslot;
struct g3d_gui;

// Mouse-state bits of an item's result and of `mousebuttons`.
enum
{
    guidown = 0x1,       // the action button went down this frame over a panel
    guiup = 0x2,         // it went up this frame over a panel: a click
    guipressed = 0x4,    // it is held
    guirollover = 0x8,   // the item is under the cursor (results only)
    guidragged = 0x10    // held and moved more than 2 units since it went down
};

// States of text-field editing (`fieldmode`).
enum { fieldcommit = 0, fieldabort, fieldedit, fieldshow, fieldkey };

// Flags of `gui3dadd`.
enum
{
    guiscreenwhen2d = 0x1,   // on the screen while `gui2d` is on
    guifollowplayer = 0x2,   // in the world: lowered to the player's feet
    guiscreen = 0x4,         // always on the screen
    guiscreenback = 0x8      // on the screen, beneath every other panel
};

// The owner of a panel.
struct g3d_callback
{
    virtual ~g3d_callback() {}
    // Builds the panel between `g.start` and `g.end`; firstpass is the layout
    // pass. Both passes must make the same calls.
    virtual void gui(g3d_gui &g, bool firstpass) = 0;
};

// The operations a panel is built with. Results that are int are mouse-state
// words: the frame's `mousebuttons` plus `guirollover` for the item under the
// cursor, 0 for the others. Icons are names under "packages/icons/" (".jpg"
// added unless the name has a dot; a name starting with a blank only keeps
// the icon's room). Colours are 0xRRGGBB.
struct g3d_gui
{
    virtual ~g3d_gui() {}

    // Opens the panel: the fade-in counts from starttime; tab points at the
    // owner's selected tab number (1-based; 0 turns tabs off) or is null.
    virtual void start(int starttime, float basescale, int *tab = nullptr, bool allowinput = true) = 0;
    // Closes it: sizes and places the window and tests the cursor.
    virtual void end() = 0;

    virtual int text(const char *text, int colour, const char *icon = nullptr) = 0;
    virtual int button(const char *text, int colour, const char *icon = nullptr) = 0;
    // A centred text line with a shadow.
    virtual int title(const char *text, int colour, const char *icon = nullptr) = 0;
    // A translucent fill over the open list (parentw / parenth: measure the
    // list that many levels up instead).
    virtual void background(int colour, int parentw = 0, int parenth = 0) = 0;

    virtual void pushlist() {}
    virtual void poplist() {}

    // Automatic tabs on or off; answers the previous setting.
    virtual bool allowautotab(bool on) = 0;
    // Whether the page is full enough that the owner should start a tab.
    virtual bool shouldtab() { return false; }
    // Starts a tab page (null name: its number; colour 0 keeps the last).
    virtual void tab(const char *name = nullptr, int colour = 0) = 0;

    virtual int image(gltexture *t, float scale, bool overlaid) = 0;
    virtual int slotview(vslot &v, float scale, bool overlaid) = 0;
    virtual int playerpreview(int model, int team, int weapon, float scale, bool overlaid) { (void)model; (void)team; (void)weapon; (void)scale; (void)overlaid; return 0; }
    virtual int modelpreview(const char *name, int anim, float scale, bool overlaid) { (void)name; (void)anim; (void)scale; (void)overlaid; return 0; }
    virtual int prefabpreview(const char *name, const vec3f &colour, float scale, bool overlaid) { (void)name; (void)colour; (void)scale; (void)overlaid; return 0; }
    // A slider over value in min..max (label null: the number).
    virtual void slider(int &value, int min, int max, int colour, const char *label = nullptr) = 0;
    virtual void separator() = 0;
    virtual void progress(float fraction) = 0;
    // Room across the list's direction (strut) or along it (space), in text
    // rows down and half rows across.
    virtual void strut(float size) = 0;
    virtual void space(float size) = 0;
    // Spare room of the open list, shared among its springs by weight.
    virtual void spring(int weight = 1) = 0;
    // Marks the open list as table column 0..15.
    virtual void column(int index) = 0;
    // Text fields backed by the named editor; the result is the committed
    // text (owned by the editor) or null.
    virtual char *keyfield(const char *name, int colour, int length, int height = 0, const char *initval = nullptr, int initmode = 1) = 0;
    virtual char *field(const char *name, int colour, int length, int height = 0, const char *initval = nullptr, int initmode = 1) = 0;
    virtual void textbox(const char *text, int width, int height, int colour = 0xFFFFFF) = 0;
    // Hit tests only along the list direction; answers the previous setting.
    virtual bool mergehits(bool on) = 0;

    // Formatted text and title lines (cut at 259 characters).
    int textf(const char *fmt, int colour, const char *icon, ...) __attribute__((format(printf, 2, 5)));
    int titlef(const char *fmt, int colour, const char *icon, ...) __attribute__((format(printf, 2, 5)));
};

// A panel of this frame. Owners that draw items one by one (rows of a
// table) also call `layout`, `ishit` and `autotab` themselves.
struct gui : g3d_gui
{
    int firstlist = -1, nextlist = -1;   // outermost list record; next one to replay
    int columns[16] = {};                // common extents of the table columns
    vec3f origin = vec3f(0, 0, 0);       // GUI point (0, 0): world position, or screen fractions (2D, after end)
    vec3f scale = vec3f(0, 0, 0);        // one GUI unit in world units or screen fractions
    vec3f *savedorigin = nullptr;        // the owner's stored position (the wheel moves it)
    float dist = 0;                      // sort key: distance from the camera
    g3d_callback *cb = nullptr;
    bool is2d = false;

    void start(int starttime, float basescale, int *tab = nullptr, bool allowinput = true) override;
    void end() override;
    int text(const char *text, int colour, const char *icon = nullptr) override;
    int button(const char *text, int colour, const char *icon = nullptr) override;
    int title(const char *text, int colour, const char *icon = nullptr) override;
    void background(int colour, int parentw = 0, int parenth = 0) override;
    void pushlist() override;
    void poplist() override;
    bool allowautotab(bool on) override;
    bool shouldtab() override;
    void tab(const char *name = nullptr, int colour = 0) override;
    int image(gltexture *t, float scale, bool overlaid) override;
    int slotview(vslot &v, float scale, bool overlaid) override;
    int playerpreview(int model, int team, int weapon, float scale, bool overlaid) override;
    int modelpreview(const char *name, int anim, float scale, bool overlaid) override;
    int prefabpreview(const char *name, const vec3f &colour, float scale, bool overlaid) override;
    void slider(int &value, int min, int max, int colour, const char *label = nullptr) override;
    void separator() override;
    void progress(float fraction) override;
    void strut(float size) override;
    void space(float size) override;
    void spring(int weight = 1) override;
    void column(int index) override;
    char *keyfield(const char *name, int colour, int length, int height = 0, const char *initval = nullptr, int initmode = 1) override;
    char *field(const char *name, int colour, int length, int height = 0, const char *initval = nullptr, int initmode = 1) override;
    void textbox(const char *text, int width, int height, int colour = 0xFFFFFF) override;
    bool mergehits(bool on) override;

    // Places an item of w x h at the cursor; in the draw pass answers the
    // mouse-state word when the item is under the cursor on the shown tab.
    int layout(int w, int h);
    // Whether the cursor lies on the item at (x, y) of w x h: across the
    // whole open row or column unless hits are merged.
    bool ishit(int w, int h, int x, int y);
    // Starts a new tab when the page has grown past `guiautotab` rows.
    void autotab();
    // True while the items being placed belong to the shown tab page.
    bool visible() const;
    // Draw pass: whether the rectangle at (x, y) of w x h can be seen, at
    // least a pixel across and down and not wholly off the screen. Items
    // that cannot are placed and hit but not drawn, so that what a frame
    // draws is bounded by the screen, not by the number of items.
    bool onscreen(float x, float y, float w, float h) const;
    // Draw pass: the bounding box on the screen (x1, y1, x2, y2 from -1 to
    // 1, y upwards) of the rectangle at (x, y) of w x h; false when part of
    // it lies at or behind the eye.
    bool screenbox(float x, float y, float w, float h, float box[4]) const;

    // The common routine of text, button and title lines.
    int drawbutton(const char *text, int colour, const char *icon, bool clickable, bool center);
    // Draws t fitted into a size x size square at (x, cury).
    void drawicon(gltexture *t, bool overlaid, int x, int size, bool hit);
    // The bar of separators, progress bars and slider tracks; advances by
    // one text row.
    int drawbar(int size, float fraction);
    // Text with an optional drop shadow; force ignores colour codes.
    void shadowtext(const char *text, int x, int y, int colour, bool shadow, bool force);
    // An outline (lines) or a filled rectangle; the caller binds the
    // "hudnotexture" shader and sets the colour.
    void drawrect(float x, float y, float w, float h, bool lines = false);
    // The frame laid over overlaid icons and previews.
    void drawoverlay(int x, int y, int size);
    // The variant slot's textures (diffuse, glow, second layer) turned and
    // offset as the variant says, in a size x size square at (curx, cury).
    void drawslot(vslot &v, int size, bool overlaid, bool hit);
};

// The panels of this frame, on the screen and in the world, nearest first
// once sorted. Their storage stays from frame to frame.
extern growarray<gui> guis2d, guis3d;
// The panel under the cursor this frame, or null.
extern gui *focusedgui;
// A 2D panel that takes input is shown: the mouse moves the GUI cursor.
extern bool guimousefocus;
// The 2D cursor in screen fractions, 0..1.
extern float guicursorx, guicursory;
// Text-field editing state (`field*` values above).
extern int fieldmode;
// Settings.
extern int guiautotab, guiclicktab, guifadein, guipushdist, guifollow, gui2d;
extern float guisens;

// Queues a panel for this frame at pos (the owner's stored position, which
// the wheel and the follow flag may change); flags are the `gui*` flags.
void gui3dadd(g3d_callback *cb, vec3f &pos, int flags = 0);
// Once a frame after the post effects and before the HUD: asks the owners to
// queue, lays out and draws every panel, tests the cursor and runs the
// text-input state of the fields.
void gui3drender();
// Mouse motion; true when it moved the GUI cursor (the view then stays).
bool g3d_movecursor(int dx, int dy);
// Puts the cursor at the screen centre.
void g3d_resetcursor();
// Where the HUD draws the cursor: the GUI cursor while a 2D panel is shown,
// else the centre.
void g3d_cursorpos(float &x, float &y);
// Key and mouse-button events (buttons as negative codes); true when taken.
bool g3d_key(int code, bool isdown);
// Typed text while a field is edited; true when taken.
bool g3d_input(const char *text, int len);
// The button part of `g3d_key`: with act the action button, else a release
// over a panel closes the top menu.
bool g3d_windowhit(bool on, bool act);
// The largest height, as a fraction of the screen, of a 2D panel.
void g3d_limitscale(float scale);

// Skin drawing: records start..start + count - 1 of "data/guiskin.png" at
// (x, y), stretched records spread over gapw x gaph; passes 2 draws the
// parts behind other geometry faintly (3D panels).
void drawskin(int x, int y, int gapw, int gaph, int start, int count, int passes, const vec3f &colour, float alpha);
// The window skin at alpha 0.6 fitted into the HUD rectangle (x1, y1)-(x2, y2).
void drawskinbox(int x1, int y1, int x2, int y2);
// Width of a text in the current font, rounded up.
int textwidth(const char *text);
// A textured strip over the rectangle; turn 1 turns the image a quarter.
void drawtexquad(float x, float y, float w, float h, int turn = 0);
