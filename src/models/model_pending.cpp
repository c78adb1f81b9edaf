// pending: the model subsystem replaces these placeholders; they are weak so
// that a real definition takes precedence.
#include "models/model_pending.h"

#define PENDING __attribute__((weak))

PENDING void cleanupmodels() {}
PENDING void clearmodels() {}
