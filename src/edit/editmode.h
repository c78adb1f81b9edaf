// Edit mode: whether the local player edits the world, and whether an edit
// may run now.
//
// Edit mode is switched only by `switcheditmode`; entering it asks the game
// for permission (in multiplayer only a cooperative-edit mode allows it) and
// tells the server, leaving it puts the player back on its feet. The game's
// own code leaves edit mode with force (connecting, map and mode changes,
// a state set by the server). Main thread only.
#pragma once

// True while the local player edits (key binds then use their edit actions).
extern bool editmode;

// Editing in multiplayer needs cooperative-edit mode when this is on.
extern int nompedit;

// Toggles edit mode. Without force the connection, the player's state and
// `game::mayedit` must allow it and the server is told; force skips both.
void switcheditmode(bool force);

// True when an edit must not run now: outside edit mode ("operation only
// allowed in edit mode" when msg), or, unless view or entities are
// selected, with the selection wholly out of view while `editinview` is set
// ("selection not in view" when msg).
bool editblocked(bool view = false, bool msg = true);
