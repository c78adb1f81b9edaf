// Water and lava colours and fog depths as the camera's fog reads them.
//
// pending: the water and lava surfaces (their map-set colour and fog
// variables) replace this interim header and its placeholders.
#pragma once

#include "shared/containers.h"

// By material value (index = material & 3): the colour as bytes red, green,
// blue, and the fog depth.
const uchar *getwatercolour(int mat);
int getwaterfog(int mat);
const uchar *getlavacolour(int mat);
int getlavafog(int mat);
