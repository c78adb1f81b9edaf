// The server browser as the shell sees it.
//
// pending: the server browser replaces this interim header and its placeholder.
#pragma once

// Writes "servers.cfg" (at exit).
void saveserverlist();
// Adds a server to the browser's list unless it is there (a given password
// replaces the stored one); `keep` keeps it across list refreshes.
void addserverentry(const char *name, int port, const char *password, bool keep);
