#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "scripttest.h"

namespace
{
    // A heap buffer like the compiler makes: header, a nested block, end.
    codeword *makebuffer(int count)
    {
        codeword *buf = static_cast<codeword *>(malloc(8 * sizeof(codeword)));
        buf[0] = op::blockhead | (count << 8);
        buf[1] = op::pushblock | (3 << 8);
        buf[2] = op::blockoffset | (3 << 8);
        buf[3] = op::pushinline | retint | (7 << 8);
        buf[4] = op::blockend;
        buf[5] = op::dropvalue;
        buf[6] = op::blockend;
        return buf;
    }
}

// Under the sanitizer build a wrong free or a leak shows here.
TEST(codebuffers, referencecounts)
{
    codeword *buf = makebuffer(1);
    releasecode(buf + 3);            // the block start finds the header through the offset
    // freed: nothing left to check but the sanitizer's silence

    buf = makebuffer(2);
    releasecode(buf);
    EXPECT_EQ(buf[0], 0x100u);
    retaincode(buf + 1);             // the word after the header
    EXPECT_EQ(buf[0], 0x200u);
    releasecode(buf + 5);            // preceded by a blockend: not a block start
    EXPECT_EQ(buf[0], 0x200u);
    releasecode(nullptr);
    releasecode(buf + 1);
    releasecode(buf);

    // A value owning a buffer of count 0; a retain keeps it past the value.
    buf = makebuffer(0);
    scriptvalue v;
    v.setcode(buf + 1);
    retaincode(v.code);
    freevalue(v);                    // the header is no longer 0: not owned
    EXPECT_EQ(buf[0], 0x100u);
    releasecode(buf + 3);

    buf = makebuffer(0);
    v.setcode(buf + 1);
    freevalue(v);                    // owned: freed with the value
}
