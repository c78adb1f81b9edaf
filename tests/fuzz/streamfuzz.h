// Reads a whole stream the ways its users do: in pieces, by lines, after
// seeks back and forth (the seek plan comes from the input), and checks that
// positions and sizes agree with what was read.
#pragma once

#include <cstdlib>
#include <vector>

#include "shared/stream.h"

namespace fuzz
{
    // Bytes that steer a harness, taken one at a time (0 when used up).
    struct plan
    {
        const unsigned char *p;
        size_t n;
        unsigned next() { return n ? (n--, *p++) : 0; }
        // A value in [lo, hi] from two bytes.
        long long range(long long lo, long long hi)
        {
            unsigned v = next() << 8 | next();
            return lo + (long long)(v % (unsigned long long)(hi - lo + 1));
        }
    };

    inline void readwhole(stream *s, std::vector<unsigned char> &out)
    {
        unsigned char buf[4096];
        for(size_t n; (n = s->read(buf, sizeof(buf))) > 0;) out.insert(out.end(), buf, buf + n);
    }

    inline void exercisestream(stream *s, plan &steer)
    {
        std::vector<unsigned char> first;
        readwhole(s, first);
        if(!s->atend()) abort();
        stream::offset size = s->totalsize();
        if(size >= 0 && s->position() >= 0 && s->position() != stream::offset(first.size())) abort();
        for(int i = 0; i < 8 && steer.n; i++)
        {
            static const int whences[] = { SEEK_SET, SEEK_CUR, SEEK_END };
            int whence = whences[steer.next() % 3];
            stream::offset pos = steer.range(-stream::offset(first.size()) - 2, stream::offset(first.size()) + 2);
            stream::offset before = s->position();
            if(!s->seek(pos, whence)) continue;
            stream::offset at = s->position();
            stream::offset got = stream::offset(first.size()), end = maximum(got, s->totalsize());
            stream::offset want = whence == SEEK_SET ? pos : whence == SEEK_CUR ? before + pos : end + pos;
            // A seek that succeeds lands where it was asked (a place outside
            // the data may be clamped to it; a truncated member may still
            // report its declared size) and the bytes there are the bytes
            // read the first time.
            if(at < 0 || at > end || (want >= 0 && want <= got && at != want)) abort();
            unsigned char buf[64];
            size_t n = s->read(buf, size_t(steer.range(0, sizeof(buf))));
            for(size_t k = 0; k < n && at + stream::offset(k) < got; k++) if(buf[k] != first[size_t(at) + k]) abort();
            char line[32];
            s->getline(line, sizeof(line));
        }
    }
}
