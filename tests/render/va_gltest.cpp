// Vertex arrays' shared GL buffers: packing, use counts, release and reading
// an array back.
#include "gl/glcontext.h"

#include <cstring>
#include <string>

#include "render/va.h"
#include "ui/console.h"

namespace
{
    struct sharedbuffers : testing::Test
    {
        int savedvbosize = 0, savedprintvbo = 0;
        growarray<vertexarray *> made;

        void SetUp() override
        {
            REQUIRE_GL();
            savedvbosize = vbosize;
            savedprintvbo = printvbo;
        }

        void TearDown() override
        {
            uploadpending();
            while(!made.empty()) destroy(made.last());
            vbosize = savedvbosize;
            printvbo = savedprintvbo;
        }

        void destroy(vertexarray *va)
        {
            if(made.find(va) < 0) return;
            made.removevalue(va);
            destroyva(va, false);
        }

        // An array of n vertices at x = base .. base + n - 1 with a fan of
        // opaque triangles over them, packed as the builder packs it.
        vertexarray *makearray(int base, int n)
        {
            vertexarray *va = new vertexarray;
            made.add(va);
            allvertexarrays.add(va);
            vertexarraycount++;
            worldvertcount += n;
            worldtricount += n - 2;
            va->vertexcount = n;
            va->opaquetris = n - 2;
            if(pendingoverflow(n, 3 * (n - 2), 0)) uploadpending();
            va->firstvertex = ushort(pendingcount(pendingvertices));
            auto *v = reinterpret_cast<worldvertex *>(reservepending(va, pendingvertices, n, sizeof(worldvertex)));
            for(int i = 0; i < n; i++)
            {
                memset(static_cast<void *>(&v[i]), 0, sizeof(worldvertex));
                v[i].pos = vec3f(float(base + i), 1, 2);
                v[i].lm[0] = short(i);
            }
            va->indexoffset = size_t(pendingcount(pendingindices)) * 2;
            auto *ix = reinterpret_cast<ushort *>(reservepending(va, pendingindices, 3 * (n - 2), 2));
            for(int k = 0; k < n - 2; k++)
            {
                ix[3 * k] = va->firstvertex;
                ix[3 * k + 1] = ushort(va->firstvertex + k + 1);
                ix[3 * k + 2] = ushort(va->firstvertex + k + 2);
            }
            return va;
        }

        static int uses(GLuint name)
        {
            const vbouse *u = vbouses.find(int(name));
            return u ? u->uses : 0;
        }
    };
}

TEST_F(sharedbuffers, arraysshareonebufferuntilthelastgoes)
{
    vbosize = 1 << 14;
    printvbo = 1;
    int before = conlines.count;
    vertexarray *a = makearray(0, 4), *b = makearray(100, 5), *c = makearray(200, 3);
    EXPECT_EQ(a->vertexbuffer, 0u);
    uploadpending();
    ASSERT_NE(a->vertexbuffer, 0u);
    EXPECT_EQ(b->vertexbuffer, a->vertexbuffer);
    EXPECT_EQ(c->vertexbuffer, a->vertexbuffer);
    EXPECT_EQ(c->indexbuffer, a->indexbuffer);
    EXPECT_NE(a->indexbuffer, a->vertexbuffer);
    EXPECT_EQ(uses(a->vertexbuffer), 3);
    EXPECT_EQ(uses(a->indexbuffer), 3);
    EXPECT_EQ(b->firstvertex, 4);
    EXPECT_EQ(c->firstvertex, 9);

    // One debug line per buffer: name, kind, bytes, uses.
    ASSERT_EQ(conlines.count - before, 2);
    std::string vbo = "vbo " + std::to_string(a->vertexbuffer) + ": type 0, size 384, 3 uses";
    std::string ibo = "vbo " + std::to_string(a->indexbuffer) + ": type 1, size 36, 3 uses";
    EXPECT_EQ(conlines.line(1).text, vbo);
    EXPECT_EQ(conlines.line(0).text, ibo);

    // Reading back gives the array's own vertices and its indices in buffer
    // numbering.
    growarray<ushort> ix;
    growarray<worldvertex> vs;
    ASSERT_TRUE(readvertexarray(b, ix, vs));
    ASSERT_EQ(vs.length, 5);
    ASSERT_EQ(ix.length, 9);
    for(int i = 0; i < 5; i++)
    {
        EXPECT_EQ(vs[i].pos.x, 100 + i);
        EXPECT_EQ(vs[i].lm[0], i);
    }
    const ushort want[9] = {4, 5, 6, 4, 6, 7, 4, 7, 8};
    for(int i = 0; i < 9; i++) EXPECT_EQ(ix[i], want[i]) << i;

    // Destroying users lowers the count; the buffer goes with the last.
    GLuint vbuf = a->vertexbuffer, ibuf = a->indexbuffer;
    destroy(b);
    EXPECT_EQ(uses(vbuf), 2);
    // The others still read their data from the shared buffers.
    ASSERT_TRUE(readvertexarray(c, ix, vs));
    ASSERT_EQ(vs.length, 3);
    EXPECT_EQ(vs[2].pos.x, 202);
    EXPECT_EQ(ix[2], 11);
    destroy(a);
    EXPECT_EQ(uses(vbuf), 1);
    destroy(c);
    EXPECT_EQ(vbouses.find(int(vbuf)), nullptr);
    EXPECT_EQ(vbouses.find(int(ibuf)), nullptr);
    releasebuffer(vbuf);   // unknown now: ignored
}

TEST_F(sharedbuffers, packinglimits)
{
    // vbosize 0: every array uploads what is pending before its own data, so
    // each gets a buffer of its own.
    vbosize = 0;
    vertexarray *a = makearray(0, 4), *b = makearray(10, 4);
    EXPECT_NE(a->vertexbuffer, 0u);
    EXPECT_EQ(b->vertexbuffer, 0u);
    uploadpending();
    EXPECT_NE(b->vertexbuffer, a->vertexbuffer);
    EXPECT_EQ(uses(a->vertexbuffer), 1);
    EXPECT_EQ(uses(b->vertexbuffer), 1);
    EXPECT_EQ(b->firstvertex, 0);

    // The 16-bit index limit splits buffers as well.
    vbosize = 1 << 16;
    EXPECT_FALSE(pendingoverflow(100, 0xffff, 0));
    makearray(0, 3);
    EXPECT_TRUE(pendingoverflow(3, 0xffff - 2, 0));
    EXPECT_TRUE(pendingoverflow(0, 0, 0x10000));
    EXPECT_FALSE(pendingoverflow((1 << 16) - 3, 0, 0));
    EXPECT_TRUE(pendingoverflow((1 << 16) - 2, 0, 0));

    // An array without buffers reads nothing.
    vertexarray empty;
    growarray<ushort> ix;
    growarray<worldvertex> vs;
    EXPECT_FALSE(readvertexarray(&empty, ix, vs));
    EXPECT_EQ(vs.length, 0);
}

TEST_F(sharedbuffers, destroyingapendingarray)
{
    // An array destroyed before its buffer is made is not given the name.
    vertexarray *a = makearray(0, 4);
    makearray(10, 4);
    destroy(a);
    uploadpending();
    ASSERT_EQ(made.length, 1);
    EXPECT_EQ(uses(made[0]->vertexbuffer), 1);
}
