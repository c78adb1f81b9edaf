// The server browser as the shell sees it.
//
// pending: the server browser replaces this interim header and its placeholder.
#pragma once

// Writes "servers.cfg" (at exit).
void saveserverlist();
