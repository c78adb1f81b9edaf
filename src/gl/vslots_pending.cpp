// pending: the variant slots compact themselves by use; until then every
// variant is kept.
#include "gl/slots.h"

__attribute__((weak)) int docompactvslots() { return vslots.length; }
