// pending: the game server's later parts replace these placeholders.
#include "net/gameserver_pending.h"

#include "game/tables.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "net/serverlog.h"
#include "shared/charset.h"
#include "shared/packing.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "ui/console.h"

#define PENDING __attribute__((weak))

namespace server
{
    PENDING bool demorecording() { return false; }

    PENDING void recorddemopacket(int channel, const unsigned char *data, int length)
    {
        (void)channel;
        (void)data;
        (void)length;
    }
    PENDING void stopdemoplayback() {}
    PENDING bool demonextmatch = false;
    PENDING void startdemorecord() {}
    PENDING void stopdemorecord() {}
    PENDING void startdemoplayback() {}
    PENDING void demoplaybackstep() {}
    PENDING void listdemos(servplayer *ci) { (void)ci; }
    PENDING void senddemo(servplayer *ci, int n) { (void)ci; (void)n; }
    PENDING void recordnextmatch(servplayer *ci, int value)
    {
        (void)value;
        sendformatted(ci->hostnumber, channelmessages, "ris", msgservertext, "the server has disabled demo recording");
    }
    PENDING void stopdemo() {}
    PENDING void cleardemos(int n) { (void)n; }
    PENDING void receivemap(servplayer *ci, const unsigned char *data, int length) { (void)ci; (void)data; (void)length; }
    PENDING void sendmapfile(servplayer *ci)
    {
        sendformatted(ci->clientnumber, channelmessages, "ris", msgservertext, "no map to send");
    }
    PENDING void relayclipboard(servplayer *ci) { (void)ci; }
    PENDING void checkmapcrcs(int requester) { (void)requester; }
    PENDING bool startauth(servplayer *ci, const char *user, const char *domain)
    {
        (void)ci; (void)user; (void)domain;
        return false;
    }
    PENDING bool onauthanswer(servplayer *ci, unsigned int id, const char *answer, const char *domain)
    {
        (void)ci; (void)id; (void)answer; (void)domain;
        return false;
    }
    PENDING int localuserprivilege(const char *user, const char *domain)
    {
        (void)user; (void)domain;
        return -1;
    }
}
