// pending: the lighting subsystem replaces these placeholders; they are weak
// so that a real definition takes precedence.
#include "lighting/light_pending.h"

#define PENDING __attribute__((weak))

PENDING void deletelightmaptextures() {}
PENDING void applylightmaps() {}
