// Menus: the script-defined 3D GUI panels, the main menu and the apply dialog.
//
// pending: the user interface's menus replace this interim header; only the
// main-menu flag and the list of changes waiting for the apply dialog exist.
#pragma once

#include "shared/containers.h"

// 1 while the main menu is shown (the map reader clears it once a game runs).
extern int mainmenu;

// A setting change that takes effect only when the user applies it; `type`
// holds the kind bits (display, sound).
struct pendingchange
{
    char *desc;   // owned
    int type;
};
extern growarray<pendingchange> pendingchanges;

// Adds the change unless one with the same description is listed.
void addpendingchange(const char *desc, int type);
// Removes those type bits from every change, dropping changes left without bits.
void clearpendingchanges(int type);
