// pending: the server's bans replace this; weak so that the real ones win.
#include "net/bans_pending.h"

namespace server
{
    // Mode 0 is the open server, so no caller sees a restriction from here.
    __attribute__((weak)) int mastermode = 0;
    __attribute__((weak)) void addban(uint address, int duration) { (void)address; (void)duration; }
    __attribute__((weak)) void expirebans() {}
    // Nobody is turned away as banned, and with isallowedip also false nobody passes into a
    // private server by address.
    __attribute__((weak)) bool isbanned(uint address) { (void)address; return false; }
    __attribute__((weak)) bool isallowedip(uint address) { (void)address; return false; }
    __attribute__((weak)) int restrictpausegame = 1, restrictgamespeed = 1, restrictdemos = 1;
    // Each claim is answered with a refusal, so a caller that checks the result grants nothing.
    __attribute__((weak)) bool claimprivilege(servplayer *, bool, const char *, const char *, const char *, int, bool, bool)
    {
        return false;
    }
    __attribute__((weak)) bool trykick(servplayer *, int, const char *, const char *, const char *, int, bool) { return false; }
    __attribute__((weak)) void changemastermode(servplayer *, int) {}
    __attribute__((weak)) void clearbans() {}
}
