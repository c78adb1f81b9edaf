// pending: the networking subsystem keeps these.
#include "net/mapclients_pending.h"

#define PENDING __attribute__((weak))

PENDING ENetPeer *serverpeer = nullptr;
PENDING int localclientcount = 0, remoteclientcount = 0;
