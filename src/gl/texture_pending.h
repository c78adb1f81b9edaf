// pending: the texture table now has its own header; this one only forwards
// to it until the files that include it switch over, then it goes.
#pragma once

#include "gl/texture.h"
