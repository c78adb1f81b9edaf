// Prefab files on a scratch world with a home folder of its own: the bytes
// written, a save and paste that gives back the cubes, damaged and hostile
// files refused with their message, names that leave the package folders,
// a failed save that keeps the file there was, and the loaded prefab
// standing in for its file until it is deleted.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "edit/cubeblock.h"
#include "edit/editmode.h"
#include "edit/prefab.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "shared/stream.h"
#include "ui/console.h"
#include "ui/consolelines.h"
#include "world/testworld.h"
#include "memorystreams.h"
#include "testfiles.h"

namespace
{
    bool fakeremote() { return true; }

    void writefile(const std::string &path, const std::string &bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    std::string lines()
    {
        std::string all;
        for(int i = 0; i < conlines.count; i++) all += std::string(conlines.line(i).text) + "\n";
        return all;
    }

    class Prefabs : public TestWorldHome
    {
    protected:
        void SetUp() override
        {
            makehome("prefab_", "packages/prefab");
            editmode = true;
            editinview = 0;
            undomegs = 5;
            trimundos(0);
            cancelsel();
            // The lower half of the world is solid; a few cells above it
            // differ in shape, texture and material.
            makeworld(10, facesempty);
            for(int i = 0; i < 4; i++) solidfaces(worldroot[i]);
            for(int x = 0; x < 3; x++)
                for(int y = 0; y < 2; y++)
                {
                    diza &c = lookupcube(ivec3(64 + 8 * x, 64 + 8 * y, 512), 8);
                    solidfaces(c);
                    for(int i = 0; i < 6; i++) c.texture[i] = ushort(1 + (x + y + i) % 3);
                    c.edges[1] = uchar(0x80 + x + 2 * y);
                }
            lookupcube(ivec3(72, 72, 512), 8).material = matwater;
            clearconsole();
        }
        void TearDown() override
        {
            for(const char *name : {"box", "a/b", "bad", "cut"}) runscript((std::string("delprefab \"") + name + "\"").c_str());
            setremotegamehook(nullptr);
            nompedit = 1;
            editmode = false;
            editinview = 1;
            trimundos(0);
            cancelsel();
            TestWorldHome::TearDown();
        }

        static editsel selection(const ivec3 &o, const ivec3 &size, int grid)
        {
            editsel s;
            s.origin = o;
            s.size = size;
            s.grid = grid;
            s.orient = 5;
            s.facexsize = 2 * size.x;
            s.faceysize = 2 * size.y;
            return s;
        }
        // The region around the fixture's cells, packed.
        static std::vector<uchar> snapshot()
        {
            blockheader h;
            h.origin = ivec3(0, 0, 512);
            h.size = ivec3(16, 16, 4);
            h.grid = 8;
            cubeblock *b = cubeblock::create(h, -h.grid);
            growarray<uchar> bytes;
            EXPECT_TRUE(b && packcubeblock(*b, bytes));
            freecubeblock(b);
            return std::vector<uchar>(bytes.buf, bytes.buf + bytes.length);
        }
        std::string file(const char *rel) const { return readfile(home + rel); }
        std::string unzipped(const char *rel) const { return commandoutput("gzip -dc '" + home + rel + "'"); }
        // Writes the bytes gzipped as the prefab file of the name.
        void putprefab(const char *name, const std::string &bytes) const
        {
            stream *f = opengzstream((std::string("packages/prefab/") + name + ".obr").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            f->write(bytes.data(), bytes.size());
            EXPECT_TRUE(f->close());
            delete f;
        }
        // The fixture's 3 x 2 x 1 cells as the contents of a prefab file.
        static std::string goodcontents()
        {
            editsel s = selection(ivec3(64, 64, 512), ivec3(3, 2, 1), 8);
            cubeblock *b = cubeblock::create(s, s.grid);
            memorysink out;
            EXPECT_TRUE(b && writeprefab(&out, *b));
            freecubeblock(b);
            return out.bytes;
        }
    };
}

// The file is one gzip stream: "OEBR", version 0, then the block's 32-byte
// header and cubes. A name with a separator goes under "packages/".
TEST_F(Prefabs, savewritesthemagicversionandblock)
{
    cursel = selection(ivec3(64, 64, 512), ivec3(3, 2, 1), 8);
    runscript("saveprefab box");
    int type = 0;
    EXPECT_TRUE(sawline("wrote prefab file packages/prefab/box.obr", &type)) << lines();
    EXPECT_EQ(type, conmsginfo);
    std::string bytes = unzipped("packages/prefab/box.obr");
    ASSERT_GE(bytes.size(), 40u);
    EXPECT_EQ(commandoutput("gzip -dc '" + home + "packages/prefab/box.obr' | head -c 8 | xxd -p"), "4f45425200000000\n");
    const int header[8] = {64, 64, 512, 3, 2, 1, 8, 5};
    EXPECT_EQ(0, memcmp(bytes.data() + 8, header, sizeof(header)));
    EXPECT_EQ(bytes, goodcontents());
    // Nothing is left beside it.
    EXPECT_FALSE(pathexists((home + "packages/prefab/box.obr.tmp").c_str()));

    runscript("saveprefab a/b");
    EXPECT_TRUE(sawline("wrote prefab file packages/a/b.obr")) << lines();
    EXPECT_EQ(unzipped("packages/a/b.obr"), bytes);
}

// Saved, deleted from the world and from memory, then pasted from the file at
// the same selection: the cubes are back as they were, materials and
// textures included; one undo takes the paste away again.
TEST_F(Prefabs, saveandpastebackgivesthesamecubes)
{
    std::vector<uchar> before = snapshot();
    cursel = selection(ivec3(64, 64, 512), ivec3(3, 2, 1), 8);
    runscript("saveprefab box");
    // Saving leaves the world and the undo list alone.
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(undolist.empty());
    runscript("delprefab box");
    EXPECT_TRUE(sawline("deleted prefab box")) << lines();
    for(int x = 0; x < 3; x++)
        for(int y = 0; y < 2; y++)
        {
            diza &c = lookupcube(ivec3(64 + 8 * x, 64 + 8 * y, 512), 8);
            emptyfaces(c);
            c.material = matair;
        }
    std::vector<uchar> deleted = snapshot();
    ASSERT_NE(deleted, before);
    clearconsole();
    runscript("pasteprefab box");
    EXPECT_EQ(conlines.count, 0) << lines();
    EXPECT_EQ(snapshot(), before);
    runscript("undo");
    EXPECT_EQ(snapshot(), deleted);
}

// Files that are not prefabs, or damaged ones: each is refused with its
// message and loads nothing; the good file next to them loads.
TEST_F(Prefabs, damagedandhostilefilesarerefused)
{
    std::string good = goodcontents();
    auto withheader = [&](int k, int v) {
        std::string s = good;
        memcpy(&s[8 + 4 * k], &v, 4);
        return s;
    };
    const std::string badheader = "prefab packages/prefab/bad.obr has malformatted header",
                      badversion = "prefab packages/prefab/bad.obr uses unsupported version",
                      unpack = "could not unpack prefab packages/prefab/bad.obr";
    struct
    {
        const char *what;
        std::string bytes, message;
    } cases[] = {
        {"empty", "", badheader},
        {"seven bytes", good.substr(0, 7), badheader},
        {"wrong magic", "OEBX" + good.substr(4), badheader},
        {"version 1", withheader(-1, 1), badversion},
        {"version high byte", withheader(-1, 1 << 24), badversion},
        {"no block header", good.substr(0, 8), unpack},
        {"short block header", good.substr(0, 30), unpack},
        {"cubes cut short", good.substr(0, good.size() - 5), unpack},
        {"one cube missing", good.substr(0, good.size() - 26), unpack},
        {"too many cubes", withheader(3, 0x100001), unpack},
        {"negative sizes", withheader(4, -2).replace(8 + 12, 4, std::string("\xfd\xff\xff\xff", 4)), unpack},
        {"grid 0", withheader(6, 0), unpack},
        {"grid 8192", withheader(6, 8192), unpack},
        {"grid not a power of two", withheader(6, 12), unpack},
        {"orient 6", withheader(7, 6), unpack},
        {"unknown material", good.substr(0, 40) + std::string("\x55\x55", 2) + good.substr(42), unpack},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        putprefab("bad", c.bytes);
        clearconsole();
        EXPECT_EQ(loadprefab("bad", true), nullptr);
        int type = 0;
        EXPECT_TRUE(sawline(c.message, &type)) << lines();
        EXPECT_EQ(type, conmsgerror);
        EXPECT_EQ(loadprefab("bad", false), nullptr);
    }
    // A gzip stream cut inside its data or its check.
    putprefab("cut", good);
    std::string gz = file("packages/prefab/cut.obr");
    for(size_t cut : {gz.size() / 2, gz.size() - 4})
    {
        SCOPED_TRACE(cut);
        std::string path = home + "packages/prefab/cut.obr";
        writefile(path, gz.substr(0, cut));
        clearconsole();
        EXPECT_EQ(loadprefab("cut", true), nullptr);
        EXPECT_TRUE(sawline("could not unpack prefab packages/prefab/cut.obr")) << lines();
    }
    clearconsole();
    EXPECT_EQ(loadprefab("missing", true), nullptr);
    EXPECT_TRUE(sawline("could not read prefab packages/prefab/missing.obr")) << lines();

    putprefab("box", good);
    prefab *p = loadprefab("box", true);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->copy, nullptr);
    EXPECT_EQ(p->copy->size, ivec3(3, 2, 1));
    EXPECT_EQ(p->copy->cubes()[4].material, matwater);
}

// Names whose file would lie outside the package folders are refused by
// every command; their files are never made or read.
TEST_F(Prefabs, namesthatleavethepackagefoldersarerefused)
{
    writefile(home + "outside.obr", "");
    cursel = selection(ivec3(64, 64, 512), ivec3(3, 2, 1), 8);
    for(const char *name : {"../outside", "../../outside", "a/../../outside", "..\\outside", "a&b/../..", "a/b/../../../x"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(prefabpath(name), nullptr);
        clearconsole();
        runscript((std::string("saveprefab \"") + name + "\"").c_str());
        EXPECT_TRUE(sawline(std::string("prefab name ") + name + " leaves the package folders")) << lines();
        clearconsole();
        runscript((std::string("pasteprefab \"") + name + "\"").c_str());
        EXPECT_TRUE(sawline(std::string("prefab name ") + name + " leaves the package folders")) << lines();
    }
    EXPECT_EQ(file("outside.obr"), "");
    EXPECT_FALSE(pathexists((home + "../outside.obr").c_str()));
    // Folding inside the folders is fine.
    EXPECT_STREQ(prefabpath("x/../y"), "packages/y.obr");
    EXPECT_STREQ(prefabpath("box"), "packages/prefab/box.obr");
}

// A save that cannot pack its selection, or cannot write, says so and keeps
// the prefab there was, on disk and in memory.
TEST_F(Prefabs, afailedsavekeepstheoldprefab)
{
    cursel = selection(ivec3(64, 64, 512), ivec3(3, 2, 1), 8);
    runscript("saveprefab box");
    std::string saved = file("packages/prefab/box.obr");
    ASSERT_FALSE(saved.empty());

    clearconsole();
    cursel = selection(ivec3(64, 64, 512), ivec3(0, 2, 1), 8);
    runscript("saveprefab box");
    EXPECT_TRUE(sawline("could not pack prefab packages/prefab/box.obr")) << lines();
    cursel = selection(ivec3(0, 0, 0), ivec3(128, 128, 128), 8);   // 2 097 152 cubes
    runscript("saveprefab box");
    EXPECT_EQ(file("packages/prefab/box.obr"), saved);

    // The file cannot be made where the write goes first.
    ASSERT_EQ(mkdir((home + "packages/prefab/box.obr.tmp").c_str(), 0755), 0);
    cursel = selection(ivec3(0, 0, 0), ivec3(2, 2, 2), 8);
    clearconsole();
    runscript("saveprefab box");
    EXPECT_TRUE(sawline("could not write prefab to packages/prefab/box.obr")) << lines();
    EXPECT_FALSE(sawline("wrote prefab file packages/prefab/box.obr"));
    EXPECT_EQ(file("packages/prefab/box.obr"), saved);
    // The writes fail: the disk is full.
    ASSERT_EQ(rmdir((home + "packages/prefab/box.obr.tmp").c_str()), 0);
    ASSERT_EQ(symlink("/dev/full", (home + "packages/prefab/box.obr.tmp").c_str()), 0);
    clearconsole();
    runscript("saveprefab box");
    EXPECT_TRUE(sawline("could not write prefab to packages/prefab/box.obr")) << lines();
    EXPECT_EQ(file("packages/prefab/box.obr"), saved);
    prefab *p = loadprefab("box", false);
    ASSERT_TRUE(p && p->copy);
    EXPECT_EQ(p->copy->size, ivec3(3, 2, 1));
}

// A loaded prefab is pasted without reading its file again, even after the
// file changed; deleting it makes the next paste read the file.
TEST_F(Prefabs, aloadedprefabstandsforitsfileuntildeleted)
{
    cursel = selection(ivec3(64, 64, 512), ivec3(3, 2, 1), 8);
    runscript("saveprefab box");
    std::string good = goodcontents();
    putprefab("box", "OEBR" + std::string("\x01\x00\x00\x00", 4) + good.substr(8));
    cursel = selection(ivec3(128, 128, 512), ivec3(1, 1, 1), 8);
    clearconsole();
    runscript("pasteprefab box");
    EXPECT_EQ(conlines.count, 0) << lines();
    EXPECT_EQ(lookupcube(ivec3(136, 136, 512), 8).material, matwater);
    EXPECT_EQ(cursel.size, ivec3(3, 2, 1));
    runscript("delprefab box; delprefab box");
    EXPECT_TRUE(sawline("deleted prefab box"));
    clearconsole();
    runscript("pasteprefab box");
    EXPECT_TRUE(sawline("prefab packages/prefab/box.obr uses unsupported version")) << lines();
}

// Outside edit mode and in multiplayer while nompedit is on, saving and
// pasting are refused; an empty name does nothing.
TEST_F(Prefabs, refusalsoutsideeditmodeandinmultiplayer)
{
    cursel = selection(ivec3(64, 64, 512), ivec3(3, 2, 1), 8);
    runscript("saveprefab \"\"; pasteprefab \"\"; delprefab \"\"");
    EXPECT_EQ(conlines.count, 0) << lines();
    editmode = false;
    for(const char *cmd : {"saveprefab box", "pasteprefab box"})
    {
        SCOPED_TRACE(cmd);
        clearconsole();
        runscript(cmd);
        EXPECT_TRUE(sawline("operation only allowed in edit mode")) << lines();
    }
    editmode = true;
    setremotegamehook(fakeremote);
    for(const char *cmd : {"saveprefab box", "pasteprefab box"})
    {
        SCOPED_TRACE(cmd);
        clearconsole();
        runscript(cmd);
        EXPECT_TRUE(sawline("operation not available in multiplayer")) << lines();
    }
    EXPECT_FALSE(pathexists((home + "packages/prefab/box.obr").c_str()));
}
