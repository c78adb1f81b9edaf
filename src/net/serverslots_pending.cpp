// pending: the engine server replaces these; weak so that its definitions win.
#include "net/serverslots_pending.h"

// The linker prefers an ordinary definition to a weak one; without the attribute the two would
// clash as duplicates.
#define PENDING __attribute__((weak))

PENDING ENetPacket *sendformatted(int cn, int channel, const char *format, ...)
{
    (void)cn; (void)channel; (void)format;
    // The header promises null when ENet holds no packet, so callers need no special case.
    return nullptr;
}
PENDING void sendpackettoclients(int cn, int channel, ENetPacket *packet, int exclude)
{
    (void)cn; (void)channel; (void)packet; (void)exclude;
}
PENDING void dropclient(int n, int reason) { (void)n; (void)reason; }
PENDING uint getclientip(int n) { (void)n; return 0; }
PENDING ENetPeer *getclientpeer(int n) { (void)n; return nullptr; }
PENDING server::servplayer *getclientrecord(int n) { (void)n; return nullptr; }
