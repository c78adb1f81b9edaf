// Host-name lookups on two worker threads.
//
// Looking a name up blocks for as long as the name service takes, so two
// "resolver" threads do it. The server browser queues names and collects
// results without waiting (`resolverquery`, `resolvercheck`); connecting to a
// named server or to the master server waits for one name behind a progress
// screen that Escape aborts (`resolvehostwait`). A lookup older than 3000 ms
// is abandoned: its thread is detached to finish on its own, a fresh thread
// takes the slot, and the late result is thrown away. The threads are never
// joined.
//
// Names are told apart by their pointer, not their text: the asker keeps the
// name's storage alive until it has the result or calls `resolverclear`. A
// thread copies the name before it looks it up, so an abandoned lookup never
// reads the asker's storage afterwards.
//
// The queue, the results and the slots are guarded by one recursive mutex;
// everything else here is main-thread only.
#pragma once

typedef struct _ENetAddress ENetAddress;

// Queues a name for the browser; its result comes through `resolvercheck`.
void resolverquery(const char *name);
// One finished lookup, without waiting: true with the name and its address
// (host 0 when it failed or was abandoned after 3000 ms), else false.
bool resolvercheck(const char *&name, ENetAddress &address);
// Forgets queued names and results and abandons every running lookup.
void resolverclear();
// Looks one name up and waits (at most 3000 ms, Escape aborts) behind the
// progress screen. Writes only the address's host; false when it failed.
bool resolvehostwait(const char *name, ENetAddress &address);

// Tests only: the blocking lookup the threads run (ENet's by default).
// Called without the lock, from a resolver thread.
typedef int (*resolverlookup)(ENetAddress *address, const char *name);
void setresolverlookup(resolverlookup lookup);
