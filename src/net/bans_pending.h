// Timed address bans as the team-kill rules call them.
//
// pending: the server's privileges, kicks and bans replace this interim
// header and its placeholder; until then a ban is not kept.
#pragma once

#include "shared/containers.h"

namespace server
{
    // Bans an IPv4 address (network order) for `duration` ms of real time.
    void addban(uint address, int duration);
}
