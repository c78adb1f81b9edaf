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
    // Names starting with "slow" take 5 seconds to fail; the rest are looked
    // up for real. Every name looked up is noted.
    SDL_mutex *seenlock = SDL_CreateMutex();
    std::vector<std::string> seen;

    int slowlookup(ENetAddress *address, const char *name)
    {
        SDL_LockMutex(seenlock);
        seen.push_back(name);
        SDL_UnlockMutex(seenlock);
        if(!strncmp(name, "slow", 4))
        {
            SDL_Delay(5000);
            return -1;
        }
        return enet_address_set_host(address, name);
    }

    void forgetseen()
    {
        SDL_LockMutex(seenlock);
        seen.clear();
        SDL_UnlockMutex(seenlock);
    }

    bool wasseen(const std::string &name)
    {
        SDL_LockMutex(seenlock);
        bool found = std::find(seen.begin(), seen.end(), name) != seen.end();
        SDL_UnlockMutex(seenlock);
        return found;
    }
}

TEST(resolver, slowlookupsareabandonedandtheirnamesforgotten)
{
    // No results of earlier tests' lookups are left to read below.
    resolverclear();
    forgetseen();
    setresolverlookup(slowlookup);
    // A lookup that hangs is given up after 3000 ms.
    static const char slow[] = "slow.invalid";
    ENetAddress address = { 0, 1234 };
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(resolvehostwait(slow, address));
    long long waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 3000);
    EXPECT_LT(waited, 4500);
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
    SDL_Delay(200);
    char *queued = strdup("queued.invalid");
    EXPECT_FALSE(resolvehostwait(queued, address));
    free(queued);
    // The late results of the slow lookups and of the first abandoned one
    // are discarded or reported once each; the queued name never runs.
    SDL_Delay(2500);
    const char *name = nullptr;
    int results = 0;
    while(resolvercheck(name, address))
    {
        EXPECT_TRUE(name == slowa || name == slowb);
        EXPECT_EQ(address.host, 0u);
        results++;
    }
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
    SDL_Delay(200);
    resolverquery(c);
    resolverquery(d);
    resolverquery(e);
    // Both threads are busy for 5 s; dropping everything abandons both and
    // forgets the queue.
    resolverclear();
    SDL_Delay(300);
    const char *name = nullptr;
    ENetAddress address = { 0, 0 };
    EXPECT_FALSE(resolvercheck(name, address));
    for(const char *n : { "localhost", "127.0.0.2", "127.0.0.3" }) EXPECT_FALSE(wasseen(n)) << n;
    // Fresh threads take new names.
    resolverquery(d);
    resolverquery(e);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int got = 0;
    while(got < 2 && std::chrono::steady_clock::now() < end)
    {
        if(resolvercheck(name, address))
        {
            EXPECT_TRUE(name == d || name == e);
            EXPECT_EQ(address.host, name == d ? 0x0200007Fu : 0x0300007Fu);
            got++;
        }
        else SDL_Delay(10);
    }
    EXPECT_EQ(got, 2);
    setresolverlookup(nullptr);
}
