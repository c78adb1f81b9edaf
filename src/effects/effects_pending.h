// Environment and effects services the shell calls.
//
// pending: the effects subsystem (particles, decals, blob shadows, sky,
// water, glare, depth effects) replaces this interim header and its
// placeholders.
#pragma once

// Start-up: the particle renderers and the decal buffers.
void initparticles();
void initdecals();
// Once a frame: the particle emitters of map entities.
void updateparticles();
// GL reset, in the order the reset calls them.
void cleanupparticles();
void cleanupdecals();
void cleanupblobs();
void cleanupsky();
void cleanreflections();
void cleanupglare();
void cleanupdepthfx();
