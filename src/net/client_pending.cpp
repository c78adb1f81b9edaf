// pending: the client connection creates this host when it connects and
// destroys it when it disconnects. Weak so that the real definition wins.
#include "net/client_pending.h"

__attribute__((weak)) ENetHost *clientnethost = nullptr;
