// The resolver threads with a lookup that can be made slow. Also built alone
// under the thread sanitizer (scripts/tsan-resolver.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>
#include <enet/enet.h>

#include "net/resolver.h"

namespace
{
    // Names starting with "slow" hang until the test lets them fail; the
    // rest are looked up for real. Every name looked up is noted, and so is
    // every slow lookup that has returned.
    SDL_mutex *seenlock = SDL_CreateMutex();
    SDL_cond *slowgate = SDL_CreateCond();
    std::vector<std::string> seen;
    bool slowopen = false;
    int slowreturned = 0;

    int slowlookup(ENetAddress *address, const char *name)
    {
        SDL_LockMutex(seenlock);
        seen.push_back(name);
        if(!strncmp(name, "slow", 4))
        {
            while(!slowopen) SDL_CondWait(slowgate, seenlock);
            slowreturned++;
            SDL_UnlockMutex(seenlock);
            return -1;
        }
        SDL_UnlockMutex(seenlock);
        return enet_address_set_host(address, name);
    }

    // A fresh start: nothing seen, slow lookups hang.
    void forgetseen()
    {
        SDL_LockMutex(seenlock);
        seen.clear();
        slowopen = false;
        slowreturned = 0;
        SDL_UnlockMutex(seenlock);
    }

    // Lets every slow lookup, hanging or to come, fail.
    void openslow()
    {
        SDL_LockMutex(seenlock);
        slowopen = true;
        SDL_CondBroadcast(slowgate);
        SDL_UnlockMutex(seenlock);
    }

    int returnedslow()
    {
        SDL_LockMutex(seenlock);
        int n = slowreturned;
        SDL_UnlockMutex(seenlock);
        return n;
    }

    bool wasseen(const std::string &name)
    {
        SDL_LockMutex(seenlock);
        bool found = std::find(seen.begin(), seen.end(), name) != seen.end();
        SDL_UnlockMutex(seenlock);
        return found;
    }

    // Polls until the test holds; false when it never does in a minute.
    template<class F> bool eventually(F test)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while(!test())
        {
            if(std::chrono::steady_clock::now() > end) return false;
            SDL_Delay(10);
        }
        return true;
    }
}

TEST(resolver, slowlookupsareabandonedandtheirnamesforgotten)
{
    // No results of earlier tests' lookups are left to read below.
    resolverclear();
    forgetseen();
    setresolverlookup(slowlookup);
    // A lookup that hangs is given up after 3000 ms, while it still hangs.
    static const char slow[] = "slow.invalid";
    ENetAddress address = { 0, 1234 };
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(resolvehostwait(slow, address));
    long long waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 3000);
    EXPECT_TRUE(wasseen(slow));
    EXPECT_EQ(returnedslow(), 0);
    EXPECT_EQ(address.port, 1234);

    // The slot has a fresh thread: the next lookup goes through at once.
    static const char local[] = "localhost";
    EXPECT_TRUE(resolvehostwait(local, address));
    EXPECT_EQ(address.host, 0x0100007Fu);
    EXPECT_EQ(address.port, 1234);

    // Both threads busy: a waiter's name stays queued until it gives up, and
    // then leaves the queue, so its storage may go.
    static const char slowa[] = "slow-a.invalid", slowb[] = "slow-b.invalid";
    resolverquery(slowa);
    resolverquery(slowb);
    ASSERT_TRUE(eventually([&] { return wasseen(slowa) && wasseen(slowb); }));
    char *queued = strdup("queued.invalid");
    EXPECT_FALSE(resolvehostwait(queued, address));
    free(queued);
    // The slow lookups are reported once each as they expire; once every
    // hanging lookup has failed, their late results and that of the first
    // abandoned one are discarded. The queued name never runs.
    const char *name = nullptr;
    int results = 0;
    auto drain = [&] {
        while(resolvercheck(name, address))
        {
            EXPECT_TRUE(name == slowa || name == slowb);
            EXPECT_EQ(address.host, 0u);
            results++;
        }
        return results >= 2;
    };
    EXPECT_TRUE(eventually(drain));
    openslow();
    EXPECT_TRUE(eventually([] { return returnedslow() == 3; }));
    drain();
    EXPECT_EQ(results, 2);
    EXPECT_FALSE(wasseen("queued.invalid"));
    resolverclear();
    setresolverlookup(nullptr);
}

TEST(resolver, clearabandonsbusythreadsandforgetsthequeue)
{
    forgetseen();
    setresolverlookup(slowlookup);
    static const char a[] = "slow-1.invalid", b[] = "slow-2.invalid", c[] = "localhost", d[] = "127.0.0.2",
                      e[] = "127.0.0.3";
    resolverquery(a);
    resolverquery(b);
    ASSERT_TRUE(eventually([&] { return wasseen(a) && wasseen(b); }));
    resolverquery(c);
    resolverquery(d);
    resolverquery(e);
    // Both threads hang; dropping everything abandons both and forgets the
    // queue.
    resolverclear();
    SDL_Delay(300);
    const char *name = nullptr;
    ENetAddress address = { 0, 0 };
    EXPECT_FALSE(resolvercheck(name, address));
    for(const char *n : { "localhost", "127.0.0.2", "127.0.0.3" }) EXPECT_FALSE(wasseen(n)) << n;
    // Fresh threads take new names.
    resolverquery(d);
    resolverquery(e);
    int got = 0;
    EXPECT_TRUE(eventually([&] {
        if(resolvercheck(name, address))
        {
            EXPECT_TRUE(name == d || name == e);
            EXPECT_EQ(address.host, name == d ? 0x0200007Fu : 0x0300007Fu);
            got++;
        }
        return got >= 2;
    }));
    EXPECT_EQ(got, 2);
    EXPECT_FALSE(wasseen("localhost"));
    // The abandoned lookups end; nothing of theirs is reported.
    openslow();
    EXPECT_TRUE(eventually([] { return returnedslow() == 2; }));
    EXPECT_FALSE(resolvercheck(name, address));
    setresolverlookup(nullptr);
}
