#include "net/resolver.h"

#include <SDL.h>
#include <enet/enet.h>

#include "shared/containers.h"
#include "shared/strings.h"
#include "shell/input.h"
#include "shell/loading.h"

namespace
{
    enum { resolverslots = 2, resolvelimit = 3000, waitstep = 250 };

    struct resolverslot
    {
        SDL_Thread *thread = nullptr;
        const char *query = nullptr; // the asker's pointer; null when idle
        Uint32 starttime = 0;        // SDL ticks when the lookup began
    };

    struct resolverresult
    {
        const char *query;
        ENetAddress address;
    };

    // All of this is guarded by `lock` (recursive: `stopslot` runs with it
    // held by its callers). Times are SDL ticks, which any thread may read.
    SDL_mutex *lock = nullptr;
    SDL_cond *querycond = nullptr, *resultcond = nullptr;
    resolverslot slots[resolverslots];
    growarray<const char *> queries;
    growarray<resolverresult> results;
    resolverlookup lookup = enet_address_set_host;

    int resolverloop(void *data);

    void startthread(resolverslot &slot)
    {
        slot.thread = SDL_CreateThread(resolverloop, "resolver", &slot);
    }

    void startresolvers()
    {
        if(lock) return;
        lock = SDL_CreateMutex();
        querycond = SDL_CreateCond();
        resultcond = SDL_CreateCond();
        SDL_LockMutex(lock);
        for(resolverslot &slot : slots) startthread(slot);
        SDL_UnlockMutex(lock);
    }

    // Abandons the slot's running lookup: its thread is left to finish alone
    // and a fresh one takes the slot. Called with the lock held.
    void stopslot(resolverslot &slot)
    {
        SDL_LockMutex(lock);
        if(slot.query)
        {
            SDL_DetachThread(slot.thread);
            startthread(slot);
            slot.query = nullptr;
            slot.starttime = 0;
        }
        SDL_UnlockMutex(lock);
    }

    int resolverloop(void *data)
    {
        resolverslot &slot = *static_cast<resolverslot *>(data);
        SDL_LockMutex(lock);
        SDL_Thread *self = slot.thread;
        // A thread replaced before it first ran has nothing to do.
        if(!self || SDL_GetThreadID(self) != SDL_ThreadID())
        {
            SDL_UnlockMutex(lock);
            return 0;
        }
        while(slot.thread == self)
        {
            while(queries.empty()) SDL_CondWait(querycond, lock);
            const char *name = queries.pop();
            slot.query = name;
            slot.starttime = maximum(SDL_GetTicks(), Uint32(1));
            // The asker may free its name once it stops waiting; the lookup
            // reads a copy.
            fixedstring copy;
            copybounded(copy, name, sizeof(copy));
            resolverlookup run = lookup;
            SDL_UnlockMutex(lock);

            ENetAddress address = { 0, 0 };
            if(run(&address, copy) < 0) address.host = 0;

            SDL_LockMutex(lock);
            if(slot.query == name && slot.thread == self)
            {
                resolverresult &r = results.add();
                r.query = name;
                r.address = address;
                slot.query = nullptr;
                slot.starttime = 0;
                SDL_CondSignal(resultcond);
            }
        }
        SDL_UnlockMutex(lock);
        return 0;
    }

    bool expired(const resolverslot &slot)
    {
        return slot.query && SDL_GetTicks() - slot.starttime > Uint32(resolvelimit);
    }
}

void setresolverlookup(resolverlookup fn)
{
    if(lock) SDL_LockMutex(lock);
    lookup = fn ? fn : enet_address_set_host;
    if(lock) SDL_UnlockMutex(lock);
}

void resolverquery(const char *name)
{
    startresolvers();
    SDL_LockMutex(lock);
    queries.add(name);
    SDL_CondSignal(querycond);
    SDL_UnlockMutex(lock);
}

bool resolvercheck(const char *&name, ENetAddress &address)
{
    if(!lock) return false;
    bool found = false;
    SDL_LockMutex(lock);
    if(!results.empty())
    {
        resolverresult r = results.pop();
        name = r.query;
        address.host = r.address.host;
        found = true;
    }
    else for(resolverslot &slot : slots) if(expired(slot))
    {
        name = slot.query;
        address.host = ENET_HOST_ANY;
        stopslot(slot);
        found = true;
        break;
    }
    SDL_UnlockMutex(lock);
    return found;
}

void resolverclear()
{
    if(!lock) return;
    SDL_LockMutex(lock);
    queries.shrink(0);
    results.shrink(0);
    for(resolverslot &slot : slots) stopslot(slot);
    SDL_UnlockMutex(lock);
}

bool resolvehostwait(const char *name, ENetAddress &address)
{
    startresolvers();
    fixedstring text;
    formatfixed(text, "resolving %s... (esc to abort)", name);
    showprogress(0, text);

    SDL_LockMutex(lock);
    queries.add(name);
    SDL_CondSignal(querycond);
    Uint32 start = SDL_GetTicks();
    bool resolved = false;
    for(;;)
    {
        SDL_CondWaitTimeout(resultcond, lock, waitstep);
        int found = -1;
        for(int i = 0; i < results.length; i++) if(results[i].query == name)
        {
            found = i;
            break;
        }
        if(found >= 0)
        {
            address.host = results[found].address.host;
            results.remove(found);
            resolved = true;
            break;
        }
        Uint32 elapsed = SDL_GetTicks() - start;
        showprogress(minimum(float(elapsed) / resolvelimit, 1.0f), text);
        if(pollescape() || elapsed > Uint32(resolvelimit)) break;
    }
    if(!resolved)
    {
        // Nothing may keep the name once this returns: a lookup under way is
        // abandoned and a name still queued leaves the queue.
        for(resolverslot &slot : slots) if(slot.query == name) stopslot(slot);
        for(int i = queries.length - 1; i >= 0; i--) if(queries[i] == name) queries.remove(i);
    }
    SDL_UnlockMutex(lock);
    return resolved && address.host != ENET_HOST_ANY;
}
