#include "net/inforate.h"

#include <arpa/inet.h>

namespace
{
    // Sources remembered at once; more than this many live sources within a
    // few seconds only happens under a flood, and then new ones wait.
    enum { maxsources = 4096 };

    // Brings a bucket up to time `now`: `rate` thousandths a millisecond is
    // `rate` replies a second, kept to `burst` replies.
    void refill(inforatelimiter::bucket &b, int rate, int burst, long long now)
    {
        long long cap = (long long)burst * 1000;
        long long gained = (now - b.stamp) * rate;
        b.tokens = gained >= cap - b.tokens ? cap : b.tokens + gained;
        b.stamp = now;
    }

    bool full(const inforatelimiter::bucket &b, int rate, int burst, long long now)
    {
        return b.tokens + (now - b.stamp) * rate >= (long long)burst * 1000;
    }
}

bool inforatelimiter::take(uint address, int count, long long now)
{
    if(count <= 0) return true;
    long long need = (long long)count * 1000;
    if(total > 0)
    {
        if(!sharedstarted)
        {
            shared.stamp = now;
            shared.tokens = (long long)total * 1000;
            sharedstarted = true;
        }
        refill(shared, total, total, now);
        if(shared.tokens < minimum(need, (long long)total * 1000)) return false;
    }
    if(rate > 0)
    {
        int burstcap = maximum(burst, 1);
        entry *found = nullptr;
        for(entry &e : sources) if(e.address == address)
        {
            found = &e;
            break;
        }
        if(!found)
        {
            // A bucket that has filled up again says nothing a new one
            // would not: those are forgotten to make room.
            if(sources.length >= maxsources)
                for(int i = sources.length - 1; i >= 0; i--)
                    if(full(sources[i].b, rate, burstcap, now))
                    {
                        sources[i] = sources.last();
                        sources.pop();
                    }
            if(sources.length >= maxsources) return false;
            entry &e = sources.add();
            e.address = address;
            e.b.stamp = now;
            e.b.tokens = (long long)burstcap * 1000;
            found = &e;
        }
        refill(found->b, rate, burstcap, now);
        if(found->b.tokens < minimum(need, (long long)burstcap * 1000)) return false;
        found->b.tokens -= need;
    }
    if(total > 0) shared.tokens -= need;
    return true;
}

int inforatelimiter::tracked() const { return sources.length; }

void inforatelimiter::clear()
{
    sources.shrink(0);
    sharedstarted = false;
}

bool infosourceallowed(uint address, int port)
{
    if(port == 0) return false;
    uint host = ntohl(address);
    if(host == 0 || host == 0xFFFFFFFFu) return false;
    if((host & 0xF0000000u) == 0xE0000000u) return false; // 224.0.0.0/4
    return true;
}
