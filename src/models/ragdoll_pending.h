// Ragdolls as the game's records hold them.
//
// pending: the model subsystem (skeletal models and their ragdolls) replaces
// this interim header and its placeholder.
#pragma once

struct ragdolldata;

// Frees an entity's ragdoll; the caller clears its pointer.
void deleteragdolldata(ragdolldata *d);
