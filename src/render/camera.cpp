// pending: the renderer's camera set-up fills these each frame (projection x
// camera matrix, and the camera matrix's inverse); until it exists they stay
// identity so math callers have defined values.
#include "shared/geom.h"

mat4f camprojmatrix, invviewmatrix;
