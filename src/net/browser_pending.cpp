// pending: the server browser writes its list; until then there is none.
#include "net/browser_pending.h"

__attribute__((weak)) void saveserverlist() {}
