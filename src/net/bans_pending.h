// Timed address bans, the master mode and the private-mode allow list as the
// game server's other rules call them.
//
// pending: the server's privileges, kicks and bans replace this interim
// header and its placeholders; until then a ban is not kept, the server is
// open and no address is allowed in private mode.
#pragma once

#include "shared/containers.h"

namespace server
{
    // Bans an IPv4 address (network order) for `duration` ms of real time.
    void addban(uint address, int duration);
    // Removes the timed bans whose time is up.
    void expirebans();
    // Whether the address (network order) is banned now.
    bool isbanned(uint address);
    // Whether the address may join while the server is private.
    bool isallowedip(uint address);
    // 0 open, 1 veto, 2 locked, 3 private.
    extern int mastermode;
}
