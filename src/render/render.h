// The renderer's front door for other subsystems.
//
//   render/camera.h   the camera object, mouse look, zoom, camera matrices, fog
//   render/frame.h    the frame's pass order, motion blur, the GL reset
//   render/geometry.h texture batches and the world passes, frame statistics
//   render/hud.h      HUD matrices and screen quads
//   render/mapmodels.h map models: culling, front-to-back drawing, their queries
//   render/normals.h  normal codes of face vertices, integer directions
//   render/occlusion.h frustum culling, the visible lists, occlusion queries
//   render/rendertarget.h off-screen targets: formats, scissor box, tiles, blur
//   render/shadowmap.h the shadow map: casters, receivers, its projection
//   render/tjoints.h  t-joint points of the world's face edges
//   render/va.h       vertex arrays of the world geometry and their rebuild
#pragma once

#include "render/camera.h"
#include "render/frame.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "render/mapmodels.h"
#include "render/normals.h"
#include "render/occlusion.h"
#include "render/rendertarget.h"
#include "render/shadowmap.h"
#include "render/tjoints.h"
#include "render/va.h"
