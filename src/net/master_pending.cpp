// pending: the master-server link; its settings exist so that the options
// and "server-init.cfg" can set them.
#include "net/master_pending.h"

#include "script/script.h"

#define PENDING __attribute__((weak))

SVAR(mastername, "");
VAR(updatemaster, 0, 1, 1);

PENDING void registerwithmaster() {}
PENDING bool masterregistrationdue() { return false; }
PENDING void updatemasterlink() {}
