// The engine's server and client connection as the shell drives them.
//
// pending: the networking subsystem (engine server with its ENet host, the
// client connection, the game server) replaces this interim header and the
// placeholders behind it; only the calls the shell makes are declared.
#pragma once

// True when the option (an argument beginning with "-") is a server option
// (c, i, j, m, u) and was taken.
bool parseserveroption(const char *arg);

// Starts the server: a network host when listening, the dedicated loop (which
// never returns) when dedicated.
void setupserver(bool listen, bool dedicated);

// One server step; the main loop calls it with no wait, not dedicated.
void serverframe(bool dedicated, int waitmillis);

// Adds the whole seconds of real time since the last call to the server's
// seconds counter.
void tickservseconds();

// True when connected to a remote server or remote clients are on the own
// server; with `complain` prints "operation not available in multiplayer".
bool isremotegame(bool complain = false);

// Exit path: write "servers.cfg", abort a pending connection, disconnect,
// drop the own server's local clients, destroy the server's host.
void saveserverlist();
void cancelconnectattempt();
void closeconnection(bool async, bool cleanup);
void droplocalclients(int flag);
void shutdownserverhost();

namespace server
{
    // Reads the game server's options from `gameargs`.
    void parsegameoptions();
}
