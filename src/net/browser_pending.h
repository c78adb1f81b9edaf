// The server browser as the shell, the client and the menus see it.
//
// pending: the server browser replaces this interim header and its placeholders.
#pragma once

#include "script/script.h"

struct g3d_gui;

// Writes "servers.cfg" (at exit).
void saveserverlist();
// Adds a server to the browser's list unless it is there (a given password
// replaces the stored one); `keep` keeps it across list refreshes.
void addserverentry(const char *name, int port, const char *password, bool keep);
// Draws the browser's rows into the menu panel g, pages pagemin..pagemax,
// with header run above each page; answers the command of a clicked row
// (connect to it), or null.
const char *serverlistgui(g3d_gui &g, codeword *header, int pagemin, int pagemax);
