// Packed-integer messages and IP masks, as they come from peers and from the
// ban lists: the input is read as a message of packed ints, uints, floats and
// strings (the kind of each field cycles with the first byte), every value
// read is packed again and must read back the same, and the input as text
// goes through parseipmask.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzzinit.h"
#include "shared/packing.h"

static void roundtrip(int kind, int i, float f, const char *s)
{
    uchar buf[1024];
    packetwriter w(buf, sizeof(buf));
    growarray<uchar> g;
    switch(kind)
    {
        case 0: w.packint(i); appendpackedint(g, i); break;
        case 1: w.packuint(uint(i)); appendpackeduint(g, uint(i)); break;
        case 2: w.packfloat(f); appendpackedfloat(g, f); break;
        default: w.packstring(s); appendpackedstring(g, s); break;
    }
    if(w.overwrote() || g.length != w.position || memcmp(g.buf, buf, size_t(w.position))) abort();
    bytebuf r(buf, w.position);
    char back[512];
    switch(kind)
    {
        case 0: if(r.unpackint() != i) abort(); break;
        case 1: if(r.unpackuint() != i) abort(); break;
        case 2: { float g2 = r.unpackfloat(); if(memcmp(&g2, &f, sizeof(f))) abort(); break; }
        default: unpackstring(back, r, sizeof(back)); if(strcmp(back, s)) abort(); break;
    }
    if(r.overread() || r.remaining()) abort();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!size) return 0;
    std::vector<uchar> msg(data + 1, data + size);
    bytebuf p(msg.data(), int(msg.size()));
    for(uint field = data[0]; !p.overread(); field = field * 5 + 1)
    {
        int kind = field & 3;
        int i = 0;
        float f = 0;
        char s[260];
        s[0] = '\0';
        switch(kind)
        {
            case 0: i = p.unpackint(); break;
            case 1: i = p.unpackuint(); break;
            case 2: f = p.unpackfloat(); break;
            default: unpackstring(s, p); break;
        }
        if(p.overread()) break;
        roundtrip(kind, i, f, s);
    }

    std::vector<char> text(data, data + size);
    text.push_back('\0');
    ipmask m;
    if(parseipmask(text.data(), m) && (m.address & ~m.mask)) abort();
    return 0;
}
