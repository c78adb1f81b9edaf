// pending: the texture slots free their records here; none exist yet.
#include "gl/slots_pending.h"

__attribute__((weak)) void clearslots() {}
