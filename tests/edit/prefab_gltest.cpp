// Prefab previews on a real GL context: the mesh holds the block's visible
// faces only, a small and a large cube fill their previews alike, and the
// meshes a GL reset releases are built again on the next preview.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <string>
#include <vector>

#include "edit/editmode.h"
#include "edit/prefab.h"
#include "edit/selection.h"
#include "gl/glcontext.h"
#include "gl/shader.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "script/script.h"
#include "shell/clock.h"
#include "world/testworld.h"
#include "editprogram.h"

namespace
{
    class PrefabPreview : public TestWorldHome
    {
    protected:
        int savedmillis = 0;

        void SetUp() override
        {
            REQUIRE_GL();
            if(!shadersloaded)
            {
                char cwd[4096];
                ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
                ASSERT_EQ(chdir(GLIMMERHAVN_SOURCE), 0);
                initargidents();
                loadshaders();
                ASSERT_EQ(chdir(cwd), 0);
            }
            makehome("prefabpreview_", "packages/prefab");
            editmode = true;
            editinview = 0;
            savedmillis = gamemillis;
            // A turn of 36 degrees: no face is seen edge-on.
            gamemillis = 1000;
            cancelsel();
        }
        void TearDown() override
        {
            runscript("delprefab small; delprefab big");
            gamemillis = savedmillis;
            editmode = false;
            editinview = 1;
            cancelsel();
            TestWorldHome::TearDown();
        }

        // Fills the cube of n cells of edge 8 at o and saves it as the name.
        static void saveblock(const char *name, const ivec3 &o, int n)
        {
            for(int x = 0; x < n; x++)
                for(int y = 0; y < n; y++)
                    for(int z = 0; z < n; z++) solidfaces(lookupcube(o + ivec3(x, y, z) * 8, 8));
            cursel = editsel();
            cursel.origin = o;
            cursel.size = ivec3(n, n, n);
            cursel.grid = 8;
            cursel.orient = 5;
            runscript((std::string("saveprefab ") + name).c_str());
        }

        // The previews of the names side by side, each in a square of the
        // window's height; the window's pixels, bottom row first.
        static std::vector<unsigned char> drawpreviews(const std::vector<const char *> &names)
        {
            glViewport(0, 0, gltest::width, gltest::height);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            int size = gltest::height / 2;
            for(size_t i = 0; i < names.size(); i++)
            {
                startmodelpreview(int(i) * size, 0, size, size, true);
                previewprefab(names[i], vec3f(1, 0.5f, 0));
                endmodelpreview();
            }
            std::vector<unsigned char> p(size_t(gltest::width) * gltest::height * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, gltest::width, gltest::height, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
            return p;
        }

        // The tinted pixels of the square at column x0 and its bounding
        // box's width and height.
        static int tinted(const std::vector<unsigned char> &p, int x0, int &w, int &h)
        {
            int size = gltest::height / 2, n = 0, minx = size, maxx = -1, miny = size, maxy = -1;
            for(int y = 0; y < size; y++)
                for(int x = 0; x < size; x++)
                {
                    const unsigned char *q = &p[(size_t(y) * gltest::width + x0 + x) * 4];
                    // Orange: red over green over blue.
                    if(q[0] < 60 || q[0] <= q[1] || q[1] <= q[2]) continue;
                    n++;
                    minx = minimum(minx, x);
                    maxx = maximum(maxx, x);
                    miny = minimum(miny, y);
                    maxy = maximum(maxy, y);
                }
            w = maxx - minx + 1;
            h = maxy - miny + 1;
            return n;
        }

        static void keepshot(const std::vector<unsigned char> &p, const char *name)
        {
            // KEEPSHOTS names the folder the picture is kept in.
            const char *folder = getenv("KEEPSHOTS");
            if(!folder) return;
            std::vector<unsigned char> down(p.size());
            size_t row = size_t(gltest::width) * 4;
            for(int y = 0; y < gltest::height; y++) memcpy(&down[y * row], &p[(gltest::height - 1 - y) * row], row);
            SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(down.data(), gltest::width, gltest::height, 32, int(row),
                                                                SDL_PIXELFORMAT_ABGR8888);
            if(s) IMG_SavePNG(s, (std::string(folder) + "/" + name).c_str());
            SDL_FreeSurface(s);
        }
    };
}

// One cube of one cell and one of 16 x 16 x 16 cells: their meshes hold the
// outer faces alone (a vertex shared by the faces of one side), the scratch
// world of the build is gone again, and both previews show the same cube at
// the same size in the tint.
TEST_F(PrefabPreview, smallandlargecubesfillthepreviewalike)
{
    saveblock("small", ivec3(64, 64, 512), 1);
    saveblock("big", ivec3(256, 256, 512), 16);
    diza *root = worldroot;
    // The outline goes over every triangle's edges, which cover the large
    // cube's faces at this size: drawn in the tint, it leaves the outline
    // of the whole as what is compared.
    int oldoutline = outlinecolour;
    outlinecolour = 0xFF8000;
    std::vector<unsigned char> shot = drawpreviews({"small", "big"});
    outlinecolour = 0;
    std::vector<unsigned char> black = drawpreviews({"small", "big"});
    outlinecolour = oldoutline;
    keepshot(shot, "prefabpreview.png");
    keepshot(black, "prefabpreview_outlined.png");
    EXPECT_EQ(worldroot, root);
    EXPECT_EQ(mapsize, 1024);
    prefab *small = loadprefab("small", false), *big = loadprefab("big", false);
    ASSERT_TRUE(small && big);
    EXPECT_EQ(small->numtris, 12);
    EXPECT_EQ(small->numverts, 24);
    EXPECT_EQ(big->numtris, 6 * 16 * 16 * 2);
    EXPECT_EQ(big->numverts, 6 * 17 * 17);

    int size = gltest::height / 2, sw, sh, bw, bh;
    int s = tinted(shot, 0, sw, sh), b = tinted(shot, size, bw, bh);
    EXPECT_GT(s, size * size / 8) << "the cube fills a good part of its preview";
    EXPECT_LT(s, size * size * 3 / 4) << "and stays inside it";
    EXPECT_NEAR(b, s, s / 20);
    EXPECT_NEAR(bw, sw, 3);
    EXPECT_NEAR(bh, sh, 3);
    // The black outline shows on the cube's edges.
    int ow, oh;
    EXPECT_LT(tinted(black, 0, ow, oh), s - size);
}

// A GL reset releases the meshes; the next preview builds them again and
// draws the same picture. A prefab that cannot be loaded draws nothing.
TEST_F(PrefabPreview, meshesarerebuiltafterareset)
{
    saveblock("small", ivec3(64, 64, 512), 2);
    std::vector<unsigned char> first = drawpreviews({"small", "nosuchprefab"});
    prefab *p = loadprefab("small", false);
    ASSERT_NE(p, nullptr);
    EXPECT_GT(p->numtris, 0);
    cleanupprefabs();
    EXPECT_EQ(p->numtris, 0);
    EXPECT_EQ(p->vertexbuffer, 0u);
    std::vector<unsigned char> again = drawpreviews({"small", "nosuchprefab"});
    EXPECT_GT(p->numtris, 0);
    EXPECT_EQ(first, again);
    int size = gltest::height / 2, w, h;
    EXPECT_GT(tinted(first, 0, w, h), 100);
    EXPECT_EQ(tinted(first, size, w, h), 0);
}

// In the running program: a prefab saved on a new map, the cubes deleted,
// then pasted back from its file at the same selection gives the map that was
// saved before the delete, byte for byte. The file starts with the magic and
// version 0, and a name with a separator is saved under "packages/".
TEST(prefabprogram, savedeleteandpastebackgivesthesamemap)
{
    using namespace editprogram;
    std::string home = freshhome("prefabprogram_");
    // A paste leaves the cells it wrote split to its grid, and the cubes an
    // edit touches lose their baked light: a first copy, delete and paste
    // makes the region so before the first save. The cell is glass.
    std::string script = std::string(framestepsscript) +
                         "first = [gridpower 3; setselpos 512 512 504; copy; delcube; paste; editmat glass; "
                         "afterframes 2 second]; "
                         "second = [savemap p0; saveprefab box1; saveprefab a/b; delcube; savemap p1; delprefab box1; "
                         "pasteprefab box1; savemap p2; quit]; "
                         "newmap 10; edittoggle; editinview 0; afterframes 5 first";
    std::string log = runprogram(home, script);
    EXPECT_NE(log.find("wrote prefab file packages/prefab/box1.obr"), std::string::npos) << log;
    EXPECT_NE(log.find("wrote prefab file packages/a/b.obr"), std::string::npos) << log;
    EXPECT_NE(log.find("deleted prefab box1"), std::string::npos) << log;
    EXPECT_EQ(commandoutput("gzip -dc '" + home + "packages/prefab/box1.obr' | head -c 8 | xxd -p"), "4f45425200000000\n");
    EXPECT_TRUE(samemap(home, "p0", "p2")) << log;
    EXPECT_FALSE(samemap(home, "p0", "p1")) << log;
    if(!HasFailure()) (void)system(("rm -rf '" + home + "'").c_str());
}
