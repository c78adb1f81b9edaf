// The map models of the world as the off-screen passes draw them.
//
// pending: the map-model pass replaces this interim header and its
// placeholder; until then those passes draw no map models.
#pragma once

// The visible map models of the current camera.
void drawmapmodels();
