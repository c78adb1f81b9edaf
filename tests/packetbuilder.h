// Packets of packed values built field by field, as tests write what a peer
// sends: ints, unsigned ints, strings, raw bytes. A test's packet derives
// from it (packetbuilder<packet>) and adds the messages of its own, so that
// every call chains on the test's type.
#pragma once

#include <initializer_list>
#include <vector>

#include "shared/containers.h"
#include "shared/packing.h"

template<class P> struct packetbuilder
{
    growarray<uchar> b;

    P &i(int n)
    {
        appendpackedint(b, n);
        return self();
    }
    P &u(uint n)
    {
        appendpackeduint(b, n);
        return self();
    }
    P &ints(std::initializer_list<int> values)
    {
        for(int v : values) appendpackedint(b, v);
        return self();
    }
    P &s(const char *text)
    {
        appendpackedstring(b, text);
        return self();
    }
    P &raw(const void *data, int n)
    {
        b.putbytes(static_cast<const uchar *>(data), n);
        return self();
    }
    P &raw(const std::vector<uchar> &bytes) { return raw(bytes.data(), int(bytes.size())); }

private:
    P &self() { return static_cast<P &>(*this); }
};
