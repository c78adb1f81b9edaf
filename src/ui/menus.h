// Menus: 3D GUI panels whose contents are scripts.
//
// `newgui` stores a menu's script. While a menu is open, the 3D GUI calls it
// in both of its passes and the menu runs its script, whose `gui*` widget
// commands add items to the panel being built (`currentgui`). Widgets never
// change an identifier while a panel is being built: a moved slider or a
// clicked button queues a change, and `menuprocess` applies the queue once a
// frame, before that frame is drawn. Open menus form a stack; only the top
// one is shown, standing in the world in front of where the camera was when
// the first of them opened (or on the screen with `gui2d`, and always while
// the main menu is up).
//
// Display and sound settings that only take effect after a reset are listed
// as pending changes; the built-in apply menu offers to reset the GL or the
// sound for them.
//
// Main thread only.
#pragma once

#include "script/script.h"
#include "shared/containers.h"
#include "ui/gui.h"

// 1 while the main menu is shown (read-only to scripts); cleared when a map
// starts while connected, set again when the game is left.
extern int mainmenu;
// How far in front of the camera a menu opened in the world floats (setting).
extern int menudistance;
// How far the camera may move from a menu in the world before it closes.
extern int menuautoclose;

// A menu defined by `newgui`.
struct menu : g3d_callback
{
    const char *key = nullptr;       // the name, as the menu table's key
    char *name = nullptr;            // owned
    char *header = nullptr;          // the tab title, or null for the name
    codeword *contents = nullptr;    // compiled script
    codeword *init = nullptr;        // run when the menu opens, or null
    codeword *onclear = nullptr;     // run when menus are cleared, or null
    bool showtab = true;
    int menutab = 1;                 // the selected tab
    bool recursionsaid = false;      // the recursion limit was reported since it was shown

    ~menu() override;
    void gui(g3d_gui &g, bool firstpass) override;
    // Called whenever the menu leaves the stack.
    virtual void clear();
};

// The panel being built by a menu, null otherwise: the widget commands do
// nothing while it is null.
extern g3d_gui *currentgui;
// Queued actions close the menus one frame later unless this is off
// (`guistayopen`).
extern bool closemenuonaction;
// The menu that showed the server list and asked to connect, or null.
extern menu *serversmenu;
// A queued action will close the menus at the next `menuprocess`.
bool menuclosing();

// Once a frame, right after the input events: applies the queued changes,
// closes the menus a clicked action asked to close, opens "main" while the
// main menu is up and nothing else is open.
void menuprocess();
// Called by the GUI frame before its panels are laid out: queues the top
// menu, or closes all menus once the camera has walked away from 3D ones.
void queuetopmenu();
// Closes the top n menus (all when n < 1); "main" stays while the main menu
// is up and the client is not connected. Answers how many were counted as
// closed.
int popmenus(int n);
// When a map starts: leaves the main menu if connected or playing locally.
void leavemainmenu();
// When the server welcomes the client: closes the menus if the one that
// asked to connect is still on top.
void closeserversmenu();

// The open menus, the last one on top.
extern growarray<menu *> menustack;
// The top menu, or null.
menu *topmenu();

// Queue entries for the widget commands. Names of identifiers are looked up
// when queued; values out of range are clamped when applied.
void queuemenuaction(const char *script);
void queuemenuvalue(const char *name, int value, const char *onchange);
void queuemenuvalue(const char *name, float value, const char *onchange);
void queuemenuvalue(const char *name, const char *value, const char *onchange);
// The current value of an identifier as a widget shows it: 0, 0.0 or ""
// for unknown names, commands and arguments the running call has not set.
int menuvalueint(const char *name);
float menuvaluefloat(const char *name);
// The result lives until the next call.
const char *menuvaluestring(const char *name);

// A setting that takes effect only after a reset; `type` holds the kind
// bits (pendingdisplay, pendingsound of shell/window.h).
struct pendingchange
{
    const char *desc;   // a literal of the caller
    int type;
};
extern growarray<pendingchange> pendingchanges;

// Lists the change unless one with the same description is listed (or
// `applydialog` is off) and opens the apply menu.
void addpendingchange(const char *desc, int type);
// Removes those type bits from every change, dropping changes left without
// bits; closes the apply menu once the list is empty.
void clearpendingchanges(int type);
