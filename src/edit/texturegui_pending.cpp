// pending: the texture browser queues its panel here; until editing exists it
// is never shown. Weak so that the real definition takes precedence.
#include "edit/texturegui_pending.h"

__attribute__((weak)) void queuetexturegui() {}
