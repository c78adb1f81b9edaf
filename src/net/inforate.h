// The reply budget of the info sockets.
//
// Info queries are single UDP datagrams whose source address anybody can
// forge, and a reply is larger than its query; unlimited replies would turn
// the server into a flood aimed at whoever's address was forged. Each source
// address gets a token bucket (`rate` replies a second, at most `burst`
// saved up) and all sources together share a budget of `total` replies a
// second. A limit of 0 is no limit. Main thread only.
#pragma once

#include "shared/containers.h"

struct inforatelimiter
{
    int rate = 4, burst = 8, total = 200;

    // Takes `count` replies for the source at time `now` (milliseconds, never
    // going back) from its bucket and the shared budget: both or neither. A
    // reply of more datagrams than a bucket holds (a long player listing) goes
    // out when the bucket is full and leaves it in debt, so that a source
    // still gets no more than `rate` datagrams a second however many players
    // a listing has.
    bool take(uint address, int count, long long now);
    // Sources tracked now (bounded; see the implementation).
    int tracked() const;
    void clear();

    struct bucket
    {
        long long stamp = 0; // when `tokens` was last brought up to date
        long long tokens = 0; // in thousandths of a reply
    };

private:
    bucket shared;
    bool sharedstarted = false;
    struct entry
    {
        uint address;
        bucket b;
    };
    growarray<entry> sources;
};

// Whether a datagram from this source may be answered at all: never port 0,
// the unspecified address, limited broadcast or multicast sources (replies
// there reach nobody who asked). Address in network byte order.
bool infosourceallowed(uint address, int port);
