// The minimap as the frame drawer refreshes it.
//
// pending: the minimap (its texture drawn from above the world) replaces
// this interim header and its placeholders.
#pragma once

// Draws the minimap texture again (after environment maps are made).
void drawminimap();
// GL reset: the minimap texture.
void cleanupminimap();
