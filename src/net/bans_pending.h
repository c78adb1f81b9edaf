// Timed address bans, the master mode and the private-mode allow list as the
// game server's other rules call them.
//
// pending: the server's privileges, kicks and bans replace this interim
// header and its placeholders; until then a ban is not kept, the server is
// open, no address is allowed in private mode and no privilege is given.
#pragma once

#include "shared/containers.h"

namespace server
{
    struct servplayer;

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
    // 1: admin needed to pause, change the game speed or record demos; 0: master.
    extern int restrictpausegame, restrictgamespeed, restrictdemos;
    // Claims or releases a privilege for p (the password hash may give admin).
    bool claimprivilege(servplayer *p, bool claim, const char *hash, const char *user, const char *domain, int wanted,
                        bool force, bool trial);
    // p's kick of the target with a reason; false when refused.
    bool trykick(servplayer *p, int target, const char *reason, const char *user, const char *domain, int authprivilege,
                 bool trial);
    // A privileged or local client asks for master mode 0..3.
    void changemastermode(servplayer *p, int mode);
    // Clears every timed ban and says so to all.
    void clearbans();
}
