// Timed bans, address-and-mask bans and the private-mode allow list.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/bots.h"
#include "net/gameserver.h"
#include "net/messages.h"
#include "net/privileges.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "script/script.h"
#include "shell/clock.h"
#include "ui/console.h"

namespace server
{
    // Consulted only through isallowedip. addban takes the address out again, so a timed ban also
    // ends its pass into a private server.
    growarray<uint> allowedips;
    // Neither expirebans, clearbans nor onserverempty touches these two lists; clearipbans empties
    // ipbans alone.
    growarray<ipmask> ipbans, masterbans;

    namespace
    {
        struct netban
        {
            int bantime, expiry;   // totalmillis
            uint address;
        };
        // Ordered by expiry, soonest first.
        growarray<netban> netbans;

        // Every joined human that is not local, in join order.
        void remotehumans(growarray<servplayer *> &out)
        {
            for(servplayer *ci : servplayers)
                if(!ci->isbot() && !ci->islocal) out.add(ci);
        }
    }

    bool isallowedip(uint address) { return allowedips.find(address) >= 0; }

    // An earlier ban on the same address is not replaced: both entries stand, and the address
    // stays banned until the later one has gone.
    void addban(uint address, int duration)
    {
        allowedips.removevalue(address);
        netban b = {totalmillis, totalmillis + duration, address};
        // Goes in before the first ban that ends later, so equal expiries keep their order of
        // arrival. expirebans depends on this order, since it stops at the first ban still
        // running.
        for(int i = 0; i < netbans.length; i++)
            if(netbans[i].expiry - b.expiry > 0)
            {
                netbans.insert(i, b);
                return;
            }
        netbans.add(b);
    }

    void expirebans()
    {
        // Counts the run of finished bans at the front; one that ends exactly now counts as
        // finished. With expiries 100, 200 and 300 at time 200, two go and the third moves to
        // index 0.
        int expired = 0;
        while(expired < netbans.length && netbans[expired].expiry - totalmillis <= 0) expired++;
        if(!expired) return;
        for(int i = expired; i < netbans.length; i++) netbans[i - expired] = netbans[i];
        netbans.shrink(netbans.length - expired);
    }

    bool isbanned(uint address)
    {
        // The expiry is not looked at, so a timed ban holds until expirebans has taken it off the
        // list.
        for(const netban &b : netbans)
            if(b.address == address) return true;
        for(const growarray<ipmask> *list : {&ipbans, &masterbans})
            for(const ipmask &m : *list)
                if(m.matches(address)) return true;
        return false;
    }

    void clearbans()
    {
        netbans.shrink(0);
        sendservertext("cleared all bans");
    }

    void dropbannedclients()
    {
        // Dropping takes a client off the list, so collect first.
        growarray<servplayer *> humans;
        remotehumans(humans);
        // The last to join goes first, and each record is read only before its own client is
        // dropped.
        for(int i = humans.length - 1; i >= 0; i--)
        {
            const servplayer *ci = humans[i];
            if(ci->privilege < privadmin && isbanned(getclientip(ci->clientnumber)))
                dropclient(ci->clientnumber, disconnectipbanned);
        }
    }

    // Admins and the kicker are spared. Others are spared only if their privilege is above `priv`,
    // so at 2 a client holding 2 still goes. A null or local kicker skips that comparison.
    void kickbyaddress(uint address, const servplayer *kicker, int priv)
    {
        growarray<servplayer *> humans;
        remotehumans(humans);
        for(int i = humans.length - 1; i >= 0; i--)
        {
            const servplayer *ci = humans[i];
            if(ci == kicker || ci->privilege >= privadmin) continue;
            if(kicker && !kicker->islocal && ci->privilege > priv) continue;
            if(getclientip(ci->clientnumber) == address) dropclient(ci->clientnumber, disconnectkicked);
        }
    }

    void onserverempty()
    {
        netbans.shrink(0);
        clearbots();
    }

    bool parseipmask(const char *text, ipmask &out)
    {
        uchar address[4] = {0, 0, 0, 0}, mask[4] = {0, 0, 0, 0};
        bool any = false;
        const char *s = text;
        for(int i = 0; i < 4 && *s && *s != '/'; i++)
        {
            if(isdigit(uchar(*s)))
            {
                // Cut to eight bits at each digit, so a long number cannot overflow; 300 is read
                // as 44.
                uint value = 0;
                while(isdigit(uchar(*s))) value = (value * 10 + uint(*s++ - '0')) & 0xFF;
                address[i] = uchar(value);
                mask[i] = 0xFF;
                any = true;
            }
            // Whatever stands between octets is skipped; a '/' ends them.
            while(*s && *s != '.' && *s != '/') s++;
            if(*s == '.') s++;
        }
        // Without an octet the mask would be 0 and match every address.
        if(!any) return false;
        while(*s && *s != '/') s++;
        if(*s == '/')
        {
            // A positive prefix length replaces the mask built from the octets; 0 or text that is
            // no number leaves that mask alone.
            long bits = strtol(s + 1, nullptr, 10);
            if(bits > 0)
            {
                // Shifting a 32-bit value by 32 is undefined, hence the separate case. For /20 top
                // is 0xFFFFF000, giving mask bytes 255, 255, 240, 0.
                uint top = bits >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
                for(int i = 0; i < 4; i++) mask[i] = uchar(top >> (24 - 8 * i));
            }
        }
        for(int i = 0; i < 4; i++) address[i] &= mask[i];
        // Copied in the order written, so both words are in network order whatever the machine's
        // own.
        memcpy(&out.address, address, 4);
        memcpy(&out.mask, mask, 4);
        return true;
    }

    // Text that does not parse leaves the list unchanged. After an addition, connected clients are
    // checked at once against ipbans and masterbans.
    bool addipmask(growarray<ipmask> &list, const char *text)
    {
        ipmask m;
        if(!parseipmask(text, m)) return false;
        list.add(m);
        dropbannedclients();
        return true;
    }

    namespace
    {
        void ipban(const char *text)
        {
            if(!addipmask(ipbans, text)) conprintf(conmsgerror, "ipban: not an address: \"%s\"", text);
        }
        COMMAND(ipban, "s");
        ICOMMAND(clearipbans, "", (), ipbans.shrink(0));
    }
}
