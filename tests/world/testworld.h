// A scratch world for the world tests: replaces the world and the entity
// list for one test and restores both afterwards.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "models/model.h"
#include "physics/bih.h"
#include "script/script.h"
#include "shared/files.h"
#include "world/world.h"

// A model with a fixed bounding box and nothing to draw or load.
struct fixedboxmodel : model
{
    vec3f center, radius;
    fixedboxmodel(const char *name, const vec3f &radius) : model(name), radius(radius) {}
    void calcbb(vec3f &c, vec3f &r) override { c = center; r = radius; }
    bool load() override { return true; }
    int type() const override { return modelobj; }
};

class TestWorld : public testing::Test
{
protected:
    diza *savedroot = nullptr;
    int savedsize = 0, savedscale = 0;
    growarray<worldent *> savedents;
    growarray<model *> models;
    // The corners that the trees given by `boxtree` read (the models own
    // the trees).
    struct boxmesh
    {
        vec3f corners[8];
    };
    std::vector<std::unique_ptr<boxmesh>> boxmeshes;

    void SetUp() override
    {
        savedroot = worldroot;
        savedsize = mapsize;
        savedscale = mapscale;
        savedents = worldents;
        worldents.shrink(0);
        worldroot = nullptr;
        makeworld(10, facesempty);
    }

    void TearDown() override
    {
        clearents();
        freecubeoctet(worldroot);
        worldroot = savedroot;
        mapsize = savedsize;
        mapscale = savedscale;
        worldents = savedents;
        pathdepth = -1;
        mapmodels.shrink(0);
        for(model *m : models)
        {
            modeltable.remove(m->name);
            delete m;
        }
        models.shrink(0);
        // Models a map load or a drawn frame loaded go as at the program's exit.
        clearmodels();
        boxmeshes.clear();
        resetcubeplanecache();
    }

    void clearents()
    {
        for(int i = 0; i < worldents.length; i++) unlinkent(i);
        for(worldent *e : worldents) delete e;
        worldents.shrink(0);
        outsideents.shrink(0);
    }

    void makeworld(int scale, uint face)
    {
        clearents();
        if(worldroot) freecubeoctet(worldroot);
        mapscale = scale;
        mapsize = 1 << scale;
        worldroot = newcubeoctet(face, matair);
        resetcubeplanecache();
    }

    // Splits every leaf larger than `to` inside the subtree.
    static void subdivide(diza *octet, int size, int to)
    {
        for(int i = 0; i < 8; i++)
        {
            if(size <= to) continue;
            splitcube(octet[i]);
            subdivide(octet[i].children, size / 2, to);
        }
    }
    void subdivideworld(int to) { subdivide(worldroot, mapsize / 2, to); }

    int addent(int type, const vec3f &o, int a1 = 0, int a2 = 0, int a3 = 0)
    {
        worldent *e = new worldent();
        e->type = uchar(type);
        e->o = o;
        e->attr1 = short(a1);
        e->attr2 = short(a2);
        e->attr3 = short(a3);
        worldents.add(e);
        return worldents.length - 1;
    }

    // A model with a fixed box of the given half-extents about its origin.
    model *addmodel(const char *name, const vec3f &radius, bool mapmodel)
    {
        model *m = new fixedboxmodel(name, radius);
        m->bbcenter = vec3f(0, 0, 0);
        m->bbradius = radius;
        models.add(m);
        modeltable.access(m->name).m = m;
        if(mapmodel)
        {
            mapmodelentry &mmi = mapmodels.add();
            copybounded(mmi.name, name);
            mmi.m = m;
        }
        return m;
    }

    // Gives m a tree of the 12 triangles of its fixed box, facing out, so
    // that rays meet the model where its box is.
    void boxtree(model *m)
    {
        static const ushort faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                         2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        boxmeshes.push_back(std::make_unique<boxmesh>());
        boxmesh &b = *boxmeshes.back();
        for(int i = 0; i < 8; i++)
            b.corners[i] = m->bbcenter + vec3f(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1) * m->bbradius;
        growarray<bihmesh> list;
        bihmesh &mesh = list.add();
        mesh.tris = faces;
        mesh.numtris = 12;
        mesh.pos = reinterpret_cast<const uchar *>(b.corners);
        mesh.posstride = sizeof(vec3f);
        m->bih = new bihtree(list);
    }
};

// The link records holding an entity, as (origin, size) pairs.
struct linkednode
{
    ivec3 o;
    int size;
    bool asmodel;
};

inline void findlinks(const diza *octet, const ivec3 &o, int size, int id, std::vector<linkednode> &out)
{
    for(int i = 0; i < 8; i++)
    {
        ivec3 co(i, o, size);
        const diza &c = octet[i];
        if(c.ext && c.ext->ents)
        {
            const cubeentlinks &oe = *c.ext->ents;
            if(oe.other.find(id) >= 0) out.push_back({co, size, false});
            if(oe.mapmodels.find(id) >= 0) out.push_back({co, size, true});
        }
        if(c.children) findlinks(c.children, co, size / 2, id, out);
    }
}

inline std::vector<linkednode> linksof(int id)
{
    std::vector<linkednode> out;
    findlinks(worldroot, ivec3(0, 0, 0), mapsize / 2, id, out);
    return out;
}

inline int countrecords(const diza *octet)
{
    int n = 0;
    for(int i = 0; i < 8; i++)
    {
        if(octet[i].ext && octet[i].ext->ents) n++;
        if(octet[i].children) n += countrecords(octet[i].children);
    }
    return n;
}

// A scratch world with a home folder of its own (and `subfolder` made inside
// it) for tests that read and write map files; the map state is reset and the
// old home folder restored afterwards.
class TestWorldHome : public TestWorld
{
protected:
    std::string oldhome, home;

    void makehome(const char *prefix, const char *subfolder)
    {
        TestWorld::SetUp();
        initargidents();
        oldhome = homefolder() ? homefolder() : "";
        home = std::string(testing::TempDir()) + prefix + std::to_string(getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(system(("rm -rf '" + home + "' && mkdir -p '" + home + "/" + subfolder + "'").c_str()), 0);
        ASSERT_TRUE(assignhomefolder(home.c_str()));
        home = homefolder();
    }
    void TearDown() override
    {
        clearmapstate();
        if(!oldhome.empty()) assignhomefolder(oldhome.c_str());
        if(system(("rm -rf '" + home + "'").c_str())) {}
        TestWorld::TearDown();
    }
};
