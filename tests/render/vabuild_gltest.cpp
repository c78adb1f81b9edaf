// The full geometry rebuild: the partition into vertex arrays, sky faces at
// the world's edge, the settings that tune the split, and rebuilds that must
// give the same geometry.
#include "gl/glcontext.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "gl/slots.h"
#include "render/frame.h"
#include "render/va.h"
#include "script/script.h"
#include "world/testworld.h"
#include "world/solidcube.h"

namespace
{
    class GeometryBuild : public TestWorldHome
    {
    protected:
        int saved[6];

        void SetUp() override
        {
            REQUIRE_GL();
            makehome("vabuild_", "media/map");
            // Map loads here find no data folder (whichever folder earlier
            // tests moved to), so a reload keeps the slots the test built with.
            ASSERT_EQ(chdir(home.c_str()), 0);
            int *vars[6] = {&vbosize, &vafacemax, &vafacemin, &vacubesize, &filltjoints, &printvbo};
            for(int i = 0; i < 6; i++) saved[i] = *vars[i];
        }

        void TearDown() override
        {
            int *vars[6] = {&vbosize, &vafacemax, &vafacemin, &vacubesize, &filltjoints, &printvbo};
            for(int i = 0; i < 6; i++) *vars[i] = saved[i];
            TestWorldHome::TearDown();
            EXPECT_EQ(vertexarraycount, 0);
            EXPECT_EQ(worldvertcount, 0);
            EXPECT_EQ(worldtricount, 0);
            EXPECT_EQ(vbouses.count, 0);
        }

        diza &place(const ivec3 &p, int size, int tex = 1) { return placesolidcube(p, size, tex); }

        // 8-unit cubes, n per axis, `spacing` apart; two textures.
        void grid(const ivec3 &o, int n, int spacing)
        {
            for(int x = 0; x < n; x++)
                for(int y = 0; y < n; y++)
                    for(int z = 0; z < n; z++) place(o + ivec3(x, y, z) * spacing, 8, 1 + (x + z) % 2);
        }

        // Every array's opaque indices (array-local) and vertices, in
        // creation order, as one byte string.
        static std::vector<unsigned char> geometrybytes()
        {
            std::vector<unsigned char> out;
            for(const vertexarray *va : allvertexarrays)
            {
                growarray<ushort> ix;
                growarray<worldvertex> vs;
                if(!readvertexarray(va, ix, vs)) continue;
                for(ushort &i : ix) i = ushort(i - va->firstvertex);
                const unsigned char *ib = reinterpret_cast<const unsigned char *>(ix.buf);
                const unsigned char *vb = reinterpret_cast<const unsigned char *>(vs.buf);
                out.insert(out.end(), ib, ib + ix.length * 2);
                out.insert(out.end(), vb, vb + vs.length * sizeof(worldvertex));
            }
            return out;
        }

        static int rangeindices(const vertexarray *va)
        {
            int n = 0;
            int ranges = va->opaqueranges + va->layerranges + va->backalpharanges + va->frontalpharanges;
            for(int k = 0; k < ranges; k++) n += va->ranges[k].counts[1];
            return n;
        }
    };
}

TEST_F(GeometryBuild, emptymapgetsthetoparraysandskyallround)
{
    rebuildgeometry(false);
    // One array for every diza of size min(4096, mapsize / 2): the eight
    // root children of a 1024 map, each with sky quads on its three outer
    // sides, facing in.
    EXPECT_EQ(vertexarraycount, 8);
    ASSERT_EQ(rootvertexarrays.length, 8);
    EXPECT_EQ(skyarea, 6.0 * 1024 * 1024);
    EXPECT_EQ(explicitsky, 0);
    for(int i = 0; i < 8; i++)
    {
        const vertexarray *va = worldroot[i].ext ? worldroot[i].ext->va : nullptr;
        ASSERT_NE(va, nullptr);
        EXPECT_EQ(va->size, 512);
        EXPECT_EQ(va->parent, nullptr);
        EXPECT_EQ(va->edgeskyindices, 18);
        EXPECT_EQ(va->opaquetris, 0);
        // The sky faces are not part of the bounds: an empty array's box
        // spans nothing.
        EXPECT_FALSE(va->skysides & 0x80);
        EXPECT_EQ(va->skysides & 0x3f, 0x3f);
        EXPECT_EQ(va->skyfloor, i & 4 ? 512 : 0);
    }
    // All share one vertex buffer and one sky index buffer.
    GLuint vbuf = rootvertexarrays[0]->vertexbuffer;
    for(const vertexarray *va : rootvertexarrays) EXPECT_EQ(va->vertexbuffer, vbuf);
    const vbouse *u = vbouses.find(int(vbuf));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->uses, 8);

    // The sky quads of the -z side lie on z = 0 and wind so that their
    // normal points up into the world.
    const vertexarray *low = worldroot[0].ext->va;
    std::vector<ushort> sky(size_t(low->edgeskyindices));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, low->skyindexbuffer);
    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(low->skyindexoffset), GLsizeiptr(sky.size() * 2), sky.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    std::vector<worldvertex> verts(size_t(low->vertexcount));
    glBindBuffer(GL_ARRAY_BUFFER, low->vertexbuffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(low->firstvertex) * 32, GLsizeiptr(verts.size() * 32), verts.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    int floors = 0;
    for(size_t k = 0; k + 2 < sky.size(); k += 3)
    {
        vec3f p[3];
        for(int c = 0; c < 3; c++) p[c] = verts[size_t(sky[k + c] - low->firstvertex)].pos;
        if(p[0].z != 0 || p[1].z != 0 || p[2].z != 0) continue;
        floors++;
        EXPECT_GT((p[1] - p[0]).cross(p[2] - p[0]).z, 0);
    }
    EXPECT_EQ(floors, 2);
}

TEST_F(GeometryBuild, splitsettingsandlimits)
{
    // Away from the world's sides (whose leaves count sky faces): cubes
    // every 16 units in [256, 512)^3, 384 faces per 64-unit subtree; cubes
    // every 32 units in [512, 768)^3, 384 faces per 128-unit subtree.
    grid(ivec3(264, 264, 264), 16, 16);
    grid(ivec3(520, 520, 520), 8, 32);
    struct splitcase
    {
        int facemax, cubesize;
    };
    const splitcase cases[] = {{384, 128}, {64, 128}, {384, 4096}};
    int arrays[3], tris[3], verts[3];
    for(int k = 0; k < 3; k++)
    {
        vafacemax = cases[k].facemax;
        vacubesize = cases[k].cubesize;
        rebuildgeometry(false);
        arrays[k] = vertexarraycount;
        tris[k] = worldtricount;
        verts[k] = worldvertcount;
        int sum = 0;
        for(const vertexarray *va : allvertexarrays)
        {
            sum += va->totaltris();
            EXPECT_LE(rangeindices(va), 0xffff);
            EXPECT_LE(va->vertexcount, 0xffff);
            EXPECT_EQ(rangeindices(va), 3 * va->totaltris());
            // Children lie inside their parent's diza.
            if(va->parent)
            {
                EXPECT_GE(va->parent->children.find(const_cast<vertexarray *>(va)), 0);
                for(int d = 0; d < 3; d++)
                {
                    EXPECT_GE(va->origin[d], va->parent->origin[d]);
                    EXPECT_LE(va->origin[d] + va->size, va->parent->origin[d] + va->parent->size);
                }
            }
            else EXPECT_GE(rootvertexarrays.find(const_cast<vertexarray *>(va)), 0);
        }
        EXPECT_EQ(sum, worldtricount);
    }
    // Defaults: the 8 root children, and 128-unit arrays: 8 over the dense
    // cubes (more than 384 faces), 8 over the sparse ones (at least 96 in a
    // diza of `vacubesize`). A face limit of 64 splits the dense cubes into
    // 64 arrays of 64 units; a cube size of 4096 keeps the sparse ones in
    // one 256-unit array.
    EXPECT_EQ(arrays[0], 8 + 8 + 8);
    EXPECT_EQ(arrays[1], 8 + 64 + 8);
    EXPECT_EQ(arrays[2], 8 + 8 + 1);
    for(int k = 0; k < 3; k++)
    {
        EXPECT_EQ(tris[k], (4096 + 512) * 12);
        EXPECT_EQ(verts[k], verts[0]);
    }

    // Setting a variable through the script rebuilds.
    runscript("vafacemax 64");
    EXPECT_EQ(vertexarraycount, arrays[1]);
}

TEST_F(GeometryBuild, toomanyverticesinonesubtreeendfacesquietly)
{
    // 24^3 separate cubes in one root child with splitting off: far more
    // than 65535 vertices and indices for the single array.
    vafacemax = 0x10000;
    vacubesize = 0x1000;
    for(int x = 0; x < 24; x++)
        for(int y = 0; y < 24; y++)
            for(int z = 0; z < 24; z++) place(ivec3(x, y, z) * 16 + ivec3(8, 8, 8), 8);
    rebuildgeometry(false);
    const vertexarray *va = worldroot[0].ext ? worldroot[0].ext->va : nullptr;
    ASSERT_NE(va, nullptr);
    EXPECT_TRUE(va->children.empty());
    EXPECT_LE(va->vertexcount, 0xffff);
    EXPECT_LE(rangeindices(va), 0xffff);
    EXPECT_GT(rangeindices(va), 0xffff - 6);
    EXPECT_LT(va->totaltris(), 24 * 24 * 24 * 12);
}

TEST_F(GeometryBuild, skyslotfacesneverreachabatch)
{
    diza &c = place(ivec3(512, 512, 512), 16);
    c.texture[5] = 0;
    rebuildgeometry(false);
    EXPECT_EQ(explicitsky, 6);
    int ranges = 0;
    for(const vertexarray *va : allvertexarrays)
    {
        int n = va->opaqueranges + va->layerranges + va->backalpharanges + va->frontalpharanges;
        for(int k = 0; k < n; k++, ranges++) EXPECT_NE(va->ranges[k].slotindex, 0);
        // The root child's edge sky reaches lower than the sky-textured top.
        if(va->skytexindices) { EXPECT_EQ(va->skyfloor, 512); }
    }
    EXPECT_GT(ranges, 0);
    EXPECT_EQ(worldtricount, 10);
}

TEST_F(GeometryBuild, rebuildsandmapreloadsgivethesamegeometry)
{
    grid(ivec3(256, 256, 256), 8, 16);
    place(ivec3(512, 512, 512), 32);
    // Smaller cubes beside the big one give t-joints.
    for(int y = 0; y < 32; y += 8) place(ivec3(544, 512 + y, 512), 8, 2);
    rebuildgeometry(false);
    int tris = worldtricount, verts = worldvertcount;
    std::vector<unsigned char> first = geometrybytes();
    ASSERT_FALSE(first.empty());
    // Faces without stored normals read back the signed default normal and
    // tangent.
    for(const vertexarray *va : allvertexarrays)
    {
        growarray<ushort> ix;
        growarray<worldvertex> vs;
        if(!readvertexarray(va, ix, vs)) continue;
        for(ushort i : ix)
        {
            const worldvertex &v = vs[i - va->firstvertex];
            const signed char *n = reinterpret_cast<const signed char *>(v.norm), *t = reinterpret_cast<const signed char *>(v.tangent);
            EXPECT_TRUE(n[0] == 0 && n[1] == 0 && n[2] == 127 && t[0] == 127 && t[1] == 0 && t[2] == 0 && t[3] == 127);
        }
    }

    runscript("recalc");
    EXPECT_EQ(worldtricount, tris);
    EXPECT_EQ(worldvertcount, verts);
    EXPECT_EQ(geometrybytes(), first);

    // A changed buffer size rebuilds into more buffers, the same geometry.
    int buffers = vbouses.count;
    runscript("vbosize 0");
    EXPECT_GT(vbouses.count, buffers);
    EXPECT_EQ(worldtricount, tris);
    EXPECT_EQ(geometrybytes(), first);
    runscript("vbosize 16384");

    ASSERT_TRUE(writemapfile("same"));
    ASSERT_TRUE(readmapfile("same"));
    EXPECT_EQ(worldtricount, tris);
    EXPECT_EQ(worldvertcount, verts);
    EXPECT_EQ(geometrybytes(), first);
}

TEST_F(GeometryBuild, mergedfacesaredrawnonce)
{
    place(ivec3(8, 8, 8), 8);
    place(ivec3(16, 8, 8), 8);
    rebuildgeometry(false);
    EXPECT_EQ(worldtricount, 20);   // ten faces; the two between them hidden
    mergeworldfaces();
    rebuildgeometry(false);
    // Four merged rectangles and the two end faces.
    EXPECT_EQ(worldtricount, 12);
    const vertexarray *va = worldroot[0].ext->va;
    ASSERT_NE(va, nullptr);
    // Queued, one face of the pair without vertices of its own, emitted here.
    EXPECT_EQ(va->mergeflags & 7, 7);
    EXPECT_EQ(va->highestmerge, 5);
    EXPECT_EQ(va->vertexmin, ivec3(8, 8, 8));
    EXPECT_EQ(va->vertexmax, ivec3(24, 16, 16));
}

TEST_F(GeometryBuild, buildvaskeepsthearraysleftbyanedit)
{
    grid(ivec3(264, 264, 264), 16, 16);
    rebuildgeometry(false);
    vertexarray *top = worldroot[0].ext->va;
    ASSERT_EQ(top->children.length, 8);
    int arrays = vertexarraycount, tris = worldtricount, verts = worldvertcount;
    std::vector<vertexarray *> kept(top->children.begin() + 1, top->children.end());
    vertexarray *edited = top->children[0];
    ivec3 o = edited->origin;
    int size = edited->size;

    // As the edit commit does: the changed subtree's array and the arrays
    // above it go, the others stay.
    ivec3 co;
    int cs;
    diza &c = findcubeat(o, -size, co, cs);
    ASSERT_EQ(c.ext->va, edited);
    destroyva(edited);
    c.ext->va = nullptr;
    destroyva(top);
    worldroot[0].ext->va = nullptr;
    EXPECT_EQ(vertexarraycount, arrays - 2);

    buildvas();
    EXPECT_EQ(vertexarraycount, arrays);
    EXPECT_EQ(worldtricount, tris);
    EXPECT_EQ(worldvertcount, verts);
    vertexarray *newtop = worldroot[0].ext->va;
    ASSERT_NE(newtop, nullptr);
    ASSERT_EQ(newtop->children.length, 8);
    for(vertexarray *va : kept)
    {
        EXPECT_GE(newtop->children.find(va), 0);
        EXPECT_EQ(va->parent, newtop);
    }
    ASSERT_NE(c.ext->va, nullptr);
    EXPECT_EQ(c.ext->va->parent, newtop);
    EXPECT_EQ(rootvertexarrays.length, 8);
}

TEST_F(GeometryBuild, rebuildsfollowachangedvariant)
{
    // The builder remembers variants and their texture scales while it
    // builds; a later build must see the variant as it is then.
    grid(ivec3(256, 256, 256), 4, 16);
    rebuildgeometry(false);
    auto texcoords = []() {
        std::vector<vec2f> out;
        for(const vertexarray *va : allvertexarrays)
        {
            growarray<ushort> ix;
            growarray<worldvertex> vs;
            if(!readvertexarray(va, ix, vs)) continue;
            for(const worldvertex &v : vs) out.push_back(v.tc);
        }
        return out;
    };
    std::vector<vec2f> before = texcoords();
    ASSERT_FALSE(before.empty());
    vslot &vs = lookupvslot(1);
    float scale = vs.scale;
    int rotation = vs.rotation;
    vs.scale = scale * 2;
    rebuildgeometry(false);
    vs.scale = scale;
    std::vector<vec2f> scaled = texcoords();
    ASSERT_EQ(scaled.size(), before.size());
    int changed = 0;
    for(size_t k = 0; k < before.size(); k++)
    {
        if(scaled[k].x != before[k].x || scaled[k].y != before[k].y) changed++;
    }
    // The variant's faces halve theirs (those at zero stay).
    EXPECT_GT(changed, 0);
    for(size_t k = 0; k < before.size(); k++)
    {
        if(scaled[k].x == before[k].x && scaled[k].y == before[k].y) continue;
        EXPECT_FLOAT_EQ(scaled[k].x * 2, before[k].x);
        EXPECT_FLOAT_EQ(scaled[k].y * 2, before[k].y);
    }

    // A rotation that swaps the axes, and back.
    vs.rotation = 1;
    rebuildgeometry(false);
    vs.rotation = rotation;
    std::vector<vec2f> rotated = texcoords();
    ASSERT_EQ(rotated.size(), before.size());
    changed = 0;
    for(size_t k = 0; k < before.size(); k++)
    {
        if(rotated[k].x != before[k].x || rotated[k].y != before[k].y) changed++;
    }
    EXPECT_GT(changed, 0);
    rebuildgeometry(false);
    std::vector<vec2f> again = texcoords();
    ASSERT_EQ(again.size(), before.size());
    for(size_t k = 0; k < before.size(); k++)
    {
        EXPECT_EQ(again[k].x, before[k].x);
        EXPECT_EQ(again[k].y, before[k].y);
    }
}
