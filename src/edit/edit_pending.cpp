// pending: the editing subsystem replaces these placeholders; they are weak so
// that a real definition takes precedence.
#include "edit/edit_pending.h"

#define PENDING __attribute__((weak))

PENDING void updateblendpaint() {}
PENDING void cleanupprefabs() {}
PENDING void cleanupblendbrushes() {}
