// The particle emitters' state that entity changes touch.
//
// pending: the effects subsystem (particle emitters of map entities) replaces
// this interim header and its placeholders.
#pragma once

// Emitters built from the map's entities; setting the count to 0 and the
// dirty flag makes them rebuild on the next frame.
extern int emittercount;
extern bool emittersdirty;

// Map reset: every particle renderer's particles, and the decals of the three
// decal renderers.
void clearparticles();
void cleardecals();
// After a full geometry rebuild: runs every emitter briefly to measure its
// reach.
void seedemitters();
