// The renderer's globals that other subsystems read.
//
// pending: the renderer core (camera set-up, frame drawing) replaces this
// interim header; only the camera pointer exists so far.
//   render/normals.h  normal codes of face vertices, integer directions
//   render/tjoints.h  t-joint points of the world's face edges
//   render/va.h       vertex arrays of the world geometry and their rebuild
#pragma once

#include "render/normals.h"
#include "render/tjoints.h"
#include "render/va.h"

struct physobj;

// The object the camera looks from (the local player once the game runs);
// its position and yaw are also the listener of the sound. Null before start-up
// places it.
extern physobj *curcamera;
