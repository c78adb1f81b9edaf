// World vertices and triangles of face polygons, gathered by the vertex-array
// builder's collector.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gl/texture.h"
#include "gl/slots.h"
#include "lighting/lightmaps.h"
#include "lighting/surfaces.h"
#include "render/tjoints.h"
#include "render/va_local.h"
#include "world/testworld.h"
#include "world/world.h"
#include "world/solidcube.h"

namespace
{
    // A vertex as the vertex buffer holds it (signed normal and tangent).
    struct signedvertex
    {
        float x, y, z;
        signed char n[4];
        float s, t;
        short lu, lv;
        signed char tg[4];
    };

    bool samevertex(const signedvertex &a, const signedvertex &b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z && !memcmp(a.n, b.n, 4) && a.s == b.s && a.t == b.t &&
               a.lu == b.lu && a.lv == b.lv && !memcmp(a.tg, b.tg, 4);
    }

    signedvertex uploaded(worldvertex v)
    {
        signvertex(v);
        signedvertex s;
        static_assert(sizeof(s) == sizeof(v), "same layout");
        memcpy(&s, &v, sizeof(s));
        return s;
    }

    std::ostream &operator<<(std::ostream &o, const signedvertex &v)
    {
        return o << "(" << v.x << " " << v.y << " " << v.z << " | n " << int(v.n[0]) << " " << int(v.n[1]) << " "
                 << int(v.n[2]) << " " << int(v.n[3]) << " | tc " << v.s << " " << v.t << " | lm " << v.lu << " "
                 << v.lv << " | tg " << int(v.tg[0]) << " " << int(v.tg[1]) << " " << int(v.tg[2]) << " "
                 << int(v.tg[3]) << ")";
    }

    struct triangle
    {
        signedvertex v[3];
        int list;
        batchkey key;
    };

    class Collector : public TestWorld
    {
    protected:
        gltexture fake;
        gltexture *savednotexture = nullptr;
        growarray<vslot *> savedvslots;
        texslot owners[3];   // without images: faces draw with the fallback texture

        void SetUp() override
        {
            TestWorld::SetUp();
            savednotexture = notexture;
            fake.w = 64;
            fake.h = 32;
            notexture = &fake;
            savedvslots = vslots;
            vslots.shrink(0);
            for(int i = 0; i < 3; i++) initvslot(**vslots.add(new vslot), &owners[i], i);
            vc.clear();
        }

        void TearDown() override
        {
            for(vslot *vs : vslots) delete vs;
            vslots = savedvslots;
            notexture = savednotexture;
            lightmaps.shrink(0);
            lightmaptextures.shrink(reservedlightmaps);
            tjointlist.shrink(0);
            vc.clear();
            TestWorld::TearDown();
        }

        diza &place(const ivec3 &p, int size, int tex = 1)
        {
            diza &c = placesolidcube(p, size, tex);
            c.visible = 0x80;
            return c;
        }

        // Every triangle gathered so far, in signed form, with its list.
        static std::vector<triangle> triangles()
        {
            std::vector<triangle> out;
            for(const batchlists &b : vc.batches)
            {
                for(int l = 0; l < 2; l++)
                {
                    const growarray<ushort> &ix = b.indices[l];
                    for(int k = 0; k + 2 < ix.length; k += 3)
                    {
                        triangle t;
                        for(int c = 0; c < 3; c++) t.v[c] = uploaded(vc.verts[ix[k + c]]);
                        t.list = l;
                        t.key = b.key;
                        out.push_back(t);
                    }
                }
            }
            return out;
        }

        static const triangle *findtriangle(const std::vector<triangle> &tris, const signedvertex &a,
                                            const signedvertex &b, const signedvertex &c)
        {
            for(const triangle &t : tris)
            {
                for(int r = 0; r < 3; r++)
                {
                    if(samevertex(t.v[r], a) && samevertex(t.v[(r + 1) % 3], b) && samevertex(t.v[(r + 2) % 3], c))
                        return &t;
                }
            }
            return nullptr;
        }
    };
}

TEST_F(Collector, onecubeverticesmatchhandtable)
{
    // An 8-unit cube at (8, 8, 8) in a 64 x 32 texture. The top face uses a
    // variant with scale 2, rotation 1 (flip t, swap) and offset (16, 8), a
    // lightmap page and a stored straight-up normal; the -y face a stored
    // normal along -y; the others no stored vertices.
    vslot &top = *vslots[2];
    top.scale = 2;
    top.rotation = 1;
    top.offset[0] = 16;
    top.offset[1] = 8;
    diza &c = place(ivec3(8, 8, 8), 8);
    c.texture[5] = 2;
    brightencube(c);
    const facevert up[4] = {{64, 64, 128, 0, 0, 64801}, {128, 64, 128, 1280, 0, 64801},
                            {128, 128, 128, 1280, 1280, 64801}, {64, 128, 128, 0, 1280, 64801}};
    setcubesurface(c, 5, facesurf{{6, 0}, 0, 0x24}, up, 4);
    const facevert side[4] = {{128, 64, 128, 0, 0, 32581}, {64, 64, 128, 0, 0, 32581},
                              {64, 64, 64, 0, 0, 32581}, {128, 64, 64, 0, 0, 32581}};
    setcubesurface(c, 2, facesurf{{2, 0}, 0, 0x24}, side, 4);
    lightmap page = {};
    page.tex = 6;
    page.offsetx = page.offsety = 0;
    page.unlitx = page.unlity = -1;
    lightmaps.add(page);
    lightmaptextures.add({512, 512, 0, 0, -1, -1});

    emitcubefaces(c, ivec3(8, 8, 8), 8);

    // Positions; texture coordinates from the planes (scale 1: s = b / 8 and
    // t = -a / 4 on side faces with a = z, t = y / 4 on the bottom; the top
    // swaps: s = y / 16 - 0.125, t = -x / 8 + 0.5); lightmap u, v =
    // ceil((texels x 128 x 255.99219 + 16383.5) / 512); normal and tangent
    // bytes (c + 1) x 127.5 truncated, then signed: 0 becomes -1.
    const signed char dn[4] = {0, 0, 127, -128}, dt[4] = {127, 0, 0, 127};
    const signed char yn[4] = {-1, -128, -1, -128}, yt[4] = {127, -1, -1, -128};
    const signed char zn[4] = {-1, -1, 127, -128}, zt[4] = {-1, 127, -1, 127};
    struct facecase
    {
        int orient;
        float pos[4][3], tc[4][2];
        short lm[4][2];
        const signed char *n, *t;
        int list;
    };
    const facecase faces[6] = {
        {0, {{8, 16, 16}, {8, 16, 8}, {8, 8, 8}, {8, 8, 16}}, {{2, -4}, {2, -2}, {1, -2}, {1, -4}}, {}, dn, dt, 0},
        {1, {{16, 16, 16}, {16, 8, 16}, {16, 8, 8}, {16, 16, 8}}, {{2, -4}, {1, -4}, {1, -2}, {2, -2}}, {}, dn, dt, 0},
        {2, {{16, 8, 16}, {8, 8, 16}, {8, 8, 8}, {16, 8, 8}}, {{2, -4}, {1, -4}, {1, -2}, {2, -2}}, {}, yn, yt, 0},
        {3, {{8, 16, 8}, {8, 16, 16}, {16, 16, 16}, {16, 16, 8}}, {{1, -2}, {1, -4}, {2, -4}, {2, -2}}, {}, dn, dt, 1},
        {4, {{8, 8, 8}, {8, 16, 8}, {16, 16, 8}, {16, 8, 8}}, {{1, 2}, {1, 4}, {2, 4}, {2, 2}}, {}, dn, dt, 0},
        {5,
         {{8, 8, 16}, {16, 8, 16}, {16, 16, 16}, {8, 16, 16}},
         {{0.375f, -0.5f}, {0.375f, -1.5f}, {0.875f, -1.5f}, {0.875f, -0.5f}},
         {{32, 32}, {672, 32}, {672, 672}, {32, 672}},
         zn,
         zt,
         1},
    };
    std::vector<triangle> tris = triangles();
    EXPECT_EQ(tris.size(), 12u);
    for(const facecase &f : faces)
    {
        SCOPED_TRACE(f.orient);
        signedvertex v[4];
        for(int k = 0; k < 4; k++)
        {
            v[k] = {f.pos[k][0], f.pos[k][1], f.pos[k][2], {}, f.tc[k][0], f.tc[k][1], f.lm[k][0], f.lm[k][1], {}};
            memcpy(v[k].n, f.n, 4);
            memcpy(v[k].tg, f.t, 4);
        }
        for(int k = 1; k <= 2; k++)
        {
            const triangle *t = findtriangle(tris, v[0], v[k], v[k + 1]);
            if(!t)
            {
                ADD_FAILURE() << "missing " << v[0] << " " << v[k] << " " << v[k + 1];
                continue;
            }
            // The shadow-map light comes from above and +y.
            EXPECT_EQ(t->list, f.list);
            EXPECT_EQ(t->key.slotindex, f.orient == 5 ? 2 : 1);
            EXPECT_EQ(t->key.lightmapid, f.orient == 5 ? 6 : 2);
            EXPECT_EQ(t->key.texgenaxis, 3);
            EXPECT_EQ(t->key.layerkind, 0x20);
        }
    }
    // The +x and +y faces meet in two corners with equal texture coordinates
    // and default normals: those are shared.
    EXPECT_EQ(vc.verts.length, 22);
    EXPECT_EQ(vc.worldindices, 36);
}

TEST_F(Collector, vertexsharingandlimits)
{
    worldvertex base = {};
    base.pos = vec3f(1, 2, 3);
    base.tc = vec2f(0.5f, 0.25f);
    const uchar n[4] = {128, 128, 255, 0}, t[4] = {255, 128, 128, 255};
    memcpy(base.norm, n, 4);
    memcpy(base.tangent, t, 4);
    base.lm[0] = 7;
    base.lm[1] = 9;
    ASSERT_EQ(addworldvertex(base), 0);

    struct sharecase
    {
        const char *what;
        short lu, lv;
        float s;
        uchar tangentw;
        bool shared;
    };
    const sharecase cases[] = {
        {"same", 7, 9, 0.5f, 255, true},
        {"no lightmap coordinates", 0, 0, 0.5f, 255, true},
        {"only u zero", 0, 9, 0.5f, 255, false},
        {"other lightmap coordinates", 8, 9, 0.5f, 255, false},
        {"other texture coordinate", 7, 9, 0.75f, 255, false},
        {"other bitangent sign", 7, 9, 0.5f, 0, false},
    };
    for(const sharecase &c : cases)
    {
        worldvertex v = base;
        v.lm[0] = c.lu;
        v.lm[1] = c.lv;
        v.tc.x = c.s;
        v.tangent[3] = c.tangentw;
        int before = vc.verts.length, got = addworldvertex(v);
        EXPECT_EQ(got == 0, c.shared) << c.what;
        EXPECT_EQ(vc.verts.length, before + (c.shared ? 0 : 1)) << c.what;
    }

    // A full vertex list refuses new vertices; a face that needs one adds no
    // triangles, and nothing else changes.
    vc.clear();
    worldvertex fill = base;
    for(int i = 0; i < maxworldvertices; i++)
    {
        fill.pos.x = float(i);
        ASSERT_EQ(addworldvertex(fill), i);
    }
    fill.pos.x = -1;
    EXPECT_EQ(addworldvertex(fill), -1);
    EXPECT_EQ(addworldvertex(base), 1);   // an existing vertex is still found
    diza &c = place(ivec3(512, 512, 512), 8);
    emitcubefaces(c, ivec3(512, 512, 512), 8);
    EXPECT_EQ(vc.worldindices, 0);
    EXPECT_EQ(vc.verts.length, maxworldvertices);

    // Indices stop before passing 65535: a face that would cross adds none.
    vc.clear();
    vc.worldindices = maxworldindices - 5;
    emitcubefaces(c, ivec3(512, 512, 512), 8);
    EXPECT_EQ(vc.worldindices, maxworldindices - 2);
}

TEST_F(Collector, skyfacesleavethebatches)
{
    // A cube with its top textured with the sky slot: the top's triangles go
    // to the sky list and lower the sky floor; the sides are in batches.
    diza &c = place(ivec3(8, 8, 8), 8);
    c.texture[5] = 0;
    emitcubefaces(c, ivec3(8, 8, 8), 8);
    EXPECT_EQ(vc.skytexindices.length, 6);
    EXPECT_EQ(vc.skyindices, 6);
    EXPECT_EQ(vc.worldindices, 30);
    EXPECT_EQ(vc.skyfloor, 16);
    EXPECT_EQ(vc.skysides, 0x3f & ~(1 << 5));
    for(const triangle &t : triangles()) EXPECT_NE(t.key.slotindex, 0);
    // Only faces that face the light widen the casters' box; the sky slot
    // never does.
    EXPECT_EQ(vc.castermax.z, 16);
    EXPECT_EQ(vc.castermin.z, 8);
    EXPECT_EQ(vc.castermax.y, 16);
}

TEST_F(Collector, scrollingvariantsbatchperaxis)
{
    vslots[2]->scroll[0] = 0.5f;
    diza &a = place(ivec3(8, 8, 8), 8, 1), &b = place(ivec3(32, 8, 8), 8, 2);
    emitcubefaces(a, ivec3(8, 8, 8), 8);
    emitcubefaces(b, ivec3(32, 8, 8), 8);
    int axes[2] = {0, 0};
    for(const batchlists &bl : vc.batches)
    {
        if(bl.key.slotindex == 1) EXPECT_EQ(bl.key.texgenaxis, 3);
        else axes[1] |= 1 << bl.key.texgenaxis;
        axes[0]++;
    }
    // One batch (two lists) for the still variant; one per axis for the
    // scrolling one.
    EXPECT_EQ(axes[1], 7);
    EXPECT_EQ(axes[0], 4);
}

TEST_F(Collector, tjointsfanthroughinsertedvertices)
{
    // A 16-unit cube beside four 8-unit ones: each side face of the big cube
    // has a t-joint in the middle of its edge on the shared plane. Its
    // triangles must use the inserted vertex, keep the face's winding and
    // cover the face exactly.
    const ivec3 o(512, 512, 512);
    diza &b = place(o, 16);
    for(int y = 0; y < 16; y += 8)
        for(int z = 0; z < 16; z += 8) place(ivec3(528, 512 + y, 512 + z), 8, 2);
    fixtjoints();
    ASSERT_NE(b.ext, nullptr);
    ASSERT_GE(b.ext->tjoints, 0);
    emitcubefaces(b, o, 16);
    const vec3f outward[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    float area[6] = {}, plane = 528;
    int usesjoint[6] = {};
    for(const triangle &t : triangles())
    {
        vec3f p[3];
        for(int c = 0; c < 3; c++) p[c] = vec3f(t.v[c].x, t.v[c].y, t.v[c].z);
        vec3f n = (p[1] - p[0]).cross(p[2] - p[0]);
        int face = -1;
        for(int f = 0; f < 6; f++) if(n.dot(outward[f]) > 0 && n.cross(outward[f]).iszero()) face = f;
        ASSERT_GE(face, 0) << "a triangle against its face's winding or degenerate";
        area[face] += n.magnitude() / 2;
        for(const vec3f &q : p)
        {
            // The joint lies halfway along the edge on the shared plane.
            if(q.x == plane && (q.y == 520 || q.z == 520)) usesjoint[face]++;
        }
    }
    for(int f = 0; f < 6; f++)
    {
        if(f == 1) continue;   // covered by the small cubes
        EXPECT_FLOAT_EQ(area[f], 256) << f;
        if(f >= 2) { EXPECT_GT(usesjoint[f], 0) << f; }
    }
    EXPECT_EQ(area[1], 0);
}

TEST(VertexArrayBounds, subtreeboxesandtheskybit)
{
    // A root array over a 64-unit diza with one child array and a map-model
    // link record: the box is the union, clamped to the diza.
    auto make = [](const ivec3 &o, int size, const ivec3 &lo, const ivec3 &hi) {
        vertexarray *va = new vertexarray;
        va->origin = o;
        va->size = size;
        va->vertexmin = lo;
        va->vertexmax = hi;
        va->materialmin = o + ivec3(size, size, size);
        va->materialmax = o;
        return va;
    };
    vertexarray *root = make(ivec3(0, 0, 0), 64, ivec3(8, 8, 8), ivec3(16, 16, 16));
    vertexarray *child = make(ivec3(32, 0, 0), 32, ivec3(40, 4, 4), ivec3(48, 12, 12));
    child->parent = root;
    root->children.add(child);
    cubeentlinks links = {};
    links.bbmin = ivec3(-10, 20, 20);
    links.bbmax = ivec3(30, 90, 24);
    root->modellinks.add(&links);
    allvertexarrays.add(root);
    allvertexarrays.add(child);
    vertexarraycount += 2;

    updatevabb(root);
    EXPECT_EQ(root->boundsmin, ivec3(0, 4, 4));
    EXPECT_EQ(root->boundsmax, ivec3(48, 64, 24));
    EXPECT_EQ(child->boundsmin, ivec3(40, 4, 4));

    // Without force a computed box stays; with force the subtree is redone.
    child->vertexmax = ivec3(60, 12, 12);
    updatevabb(root);
    EXPECT_EQ(root->boundsmax.x, 48);
    updatevabb(root, true);
    EXPECT_EQ(child->boundsmax.x, 60);
    EXPECT_EQ(root->boundsmax.x, 60);

    // Sky faces toward -x keep bit 7 only while the box reaches
    // that side and spans the other two axes.
    struct skycase
    {
        ivec3 lo, hi;
        bool spans;
    };
    const skycase cases[] = {
        {ivec3(0, 0, 0), ivec3(10, 64, 64), true},
        {ivec3(1, 0, 0), ivec3(10, 64, 64), false},
        {ivec3(0, 0, 0), ivec3(10, 63, 64), false},
    };
    vertexarray *sky = make(ivec3(0, 0, 0), 64, ivec3(0, 0, 0), ivec3(0, 0, 0));
    for(const skycase &c : cases)
    {
        sky->vertexmin = c.lo;
        sky->vertexmax = c.hi;
        sky->skysides = 0x01;
        sky->edgeskyindices = 6;
        updatevabb(sky, true);
        EXPECT_EQ((sky->skysides & 0x80) != 0, c.spans) << c.lo.x << " " << c.hi.y;
    }
    sky->edgeskyindices = 0;
    sky->vertexmin = ivec3(1, 1, 1);
    updatevabb(sky, true);
    EXPECT_TRUE(sky->skysides & 0x80);
    delete sky;

    // Destroying with reparenting hands the children up.
    vertexarray *mid = make(ivec3(32, 0, 0), 32, ivec3(40, 4, 4), ivec3(48, 12, 12));
    mid->parent = root;
    root->children.add(mid);
    root->children.removevalue(child);
    child->parent = mid;
    mid->children.add(child);
    allvertexarrays.add(mid);
    vertexarraycount++;
    destroyva(mid);
    EXPECT_EQ(child->parent, root);
    ASSERT_EQ(root->children.length, 1);
    EXPECT_EQ(root->children[0], child);
    EXPECT_EQ(allvertexarrays.find(mid), -1);
    destroyva(child);
    destroyva(root);
    EXPECT_EQ(allvertexarrays.length, 0);
    EXPECT_EQ(vertexarraycount, 0);
}
