// Texture slots on a real GL context: specular and depth maps merged into
// alpha (ImageMagick gives the reference values), material slots without
// merges, thumbnails, the GL reset, layer masks and sampler units of slots
// with many textures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "gl/gl.h"
#include "gl/gl_local.h"
#include "gl/slots.h"
#include "glcontext.h"
#include "imagetools.h"
#include "script/script.h"

using namespace imagetest;

namespace
{
    class SlotTextures : public testing::Test
    {
    protected:
        void SetUp() override
        {
            home();
            initargidents();
            clearslots();
        }
        void TearDown() override { clearslots(); }

        static void mapcfg(const char *text)
        {
            int old = identflags;
            identflags |= identoverridden;
            runscript(text);
            identflags = old;
        }
    };

    std::vector<uchar> texalpha(const gltexture *t)
    {
        std::vector<uchar> rgba(size_t(t->w) * t->h * 4);
        glBindTexture(GL_TEXTURE_2D, t->id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<uchar> alpha;
        for(size_t i = 3; i < rgba.size(); i += 4) alpha.push_back(rgba[i]);
        return alpha;
    }

    GLint levelsize(const gltexture *t, GLenum which)
    {
        GLint v = 0;
        glBindTexture(GL_TEXTURE_2D, t->id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &v);
        return v;
    }
}

TEST_F(SlotTextures, SpecularAndDepthMapsMergeIntoAlpha)
{
    REQUIRE_GL();
    ASSERT_TRUE(run("mkdir -p packages/m && cd packages/m && "
                    "convert -size 64x64 -seed 3 plasma:red-blue -depth 8 PNG24:a.png && "
                    "convert -size 64x64 -seed 5 plasma:green-yellow -depth 8 PNG24:a_s.png && "
                    "convert -size 64x64 gradient:'#8080ff'-'#80ff80' -depth 8 PNG24:b_n.png && "
                    "convert -size 32x32 gradient:black-white -colorspace gray -depth 8 PNG8:b_z.png"));
    mapcfg("texture c m/a.png; texture s m/a_s.png; texture c m/b.png; texture n m/b_n.png; texture z m/b_z.png");
    ASSERT_EQ(slots.length, 2);
    texslot &a = loadslot(*slots[0], false);
    EXPECT_TRUE(a.loaded);
    EXPECT_EQ(a.textures[1].combined, 0);
    EXPECT_EQ(a.textures[1].texture, nullptr);   // never loaded by itself
    gltexture *merged = texturetable.find("packages/m/a.png&packages/m/a_s.png");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(a.textures[0].texture, merged);
    EXPECT_TRUE(merged->type & texturetransient);
    EXPECT_TRUE(merged->type & texturealpha);
    // Mean of the three channels, integer division: within 1 of ImageMagick's.
    std::vector<uchar> mean = magickpixels("packages/m/a_s.png", "-fx '(r+g+b)/3' rgb"), want;
    for(size_t i = 0; i < mean.size(); i += 3) want.push_back(mean[i]);
    ASSERT_EQ(want.size(), 64u * 64u);
    EXPECT_LE(maxdiff(texalpha(merged), want), 1);

    // The depth map is half the normal map's size: scaled up, first channel.
    texslot &b = loadslot(*slots[1], false);
    EXPECT_EQ(b.textures[2].combined, 1);
    gltexture *normal = texturetable.find("packages/m/b_n.png&packages/m/b_z.png");
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(b.textures[1].texture, normal);
    std::vector<uchar> depth = magickpixels("packages/m/b_z.png", "-filter box -resize 64x64! gray");
    EXPECT_LE(maxdiff(texalpha(normal), depth), 8);   // scaled by different filters

    // The GL reset returns the slots to unloaded and undoes the merges.
    unloadslots();
    EXPECT_FALSE(a.loaded);
    EXPECT_EQ(a.textures[0].texture, nullptr);
    EXPECT_EQ(a.textures[1].combined, -1);
    loadslot(a, false);
    EXPECT_EQ(a.textures[0].texture, merged);   // the table kept it
}

TEST_F(SlotTextures, MaterialSlotsLoadWithoutMerges)
{
    REQUIRE_GL();
    ASSERT_TRUE(run("mkdir -p packages/m && cd packages/m && "
                    "convert -size 32x32 xc:'#204080' -depth 8 PNG24:w.png && "
                    "convert -size 32x32 xc:gray60 -depth 8 PNG24:w_s.png"));
    mapcfg("texture water m/w.png; texture s m/w_s.png; texture c m/missing.png; texture s m/missing_s.png");
    matslot &water = lookupmaterialslot(4);
    EXPECT_TRUE(water.loaded);
    EXPECT_TRUE(water.ownvslot.linked);
    EXPECT_EQ(water.textures[1].combined, -1);
    EXPECT_EQ(water.textures[0].texture, texturetable.find("packages/m/w.png"));
    ASSERT_NE(water.textures[1].texture, nullptr);
    EXPECT_EQ(water.textures[1].texture, texturetable.find("packages/m/w_s.png"));

    // A missing image is the fallback; its partner stays unmerged.
    vslot &vs = lookupvslot(0);
    EXPECT_TRUE(vs.linked);
    EXPECT_TRUE(slots[0]->loaded);
    EXPECT_EQ(slots[0]->textures[0].texture, notexture);
}

TEST_F(SlotTextures, ThumbnailsAreSmallAndKeepTheImageSize)
{
    REQUIRE_GL();
    ASSERT_TRUE(run("mkdir -p packages/m && cd packages/m && "
                    "convert -size 256x128 gradient:white-black -depth 8 PNG24:wide.png && "
                    "convert -size 16x16 xc:gray20 -depth 8 PNG8:glow.png && "
                    "convert -size 40x40 xc:'#ff0000' -depth 8 PNG24:red.png"));
    mapcfg("texture c m/wide.png; texture c m/red.png; texture g m/glow.png; texture c m/none.png");
    gltexture *t = genslotthumbnail(*slots[0]);
    ASSERT_NE(t, notexture);
    EXPECT_EQ(genslotthumbnail(*slots[0]), t);
    EXPECT_EQ(t, texturetable.find("<thumbnail>packages/m/wide.png"));
    EXPECT_EQ(levelsize(t, GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(levelsize(t, GL_TEXTURE_HEIGHT), 64);
    EXPECT_EQ(t->imagew, 256);
    EXPECT_EQ(t->imageh, 128);
    EXPECT_FALSE(t->mipmap);
    EXPECT_FALSE(slots[0]->loaded);   // a thumbnail loads nothing of the slot

    // A glow image adds to the colour; a small image keeps its size.
    gltexture *g = genslotthumbnail(*slots[1]);
    EXPECT_EQ(g, texturetable.find("<thumbnail>packages/m/red.png&<glow:1.00/1.00/1.00>packages/m/glow.png"));
    EXPECT_EQ(g->imagew, 40);
    std::vector<uchar> rgb(size_t(g->w) * g->h * 3);
    glBindTexture(GL_TEXTURE_2D, g->id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // Red plus the grey of the glow (gray20 is 51), through the upload's
    // rescale to a power of two.
    EXPECT_EQ(rgb[0], 255);
    EXPECT_NEAR(rgb[1], 51, 1);
    EXPECT_NEAR(rgb[2], 51, 1);

    EXPECT_EQ(genslotthumbnail(*slots[2]), notexture);
    EXPECT_EQ(genslotthumbnail(dummyslot), notexture);

    // A layer shows in the quarter away from the first row and column.
    mapcfg("texture c m/wide.png");
    slots[3]->variants->layer = 1;
    gltexture *l = genslotthumbnail(*slots[3]);
    EXPECT_EQ(l, texturetable.find("<thumbnail>packages/m/wide.png&<layer>packages/m/red.png"));
    ASSERT_EQ(l->w, 64);
    std::vector<uchar> px(64 * 64 * 3);
    glBindTexture(GL_TEXTURE_2D, l->id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    auto at = [&](int x, int y) { return &px[(size_t(y) * 64 + x) * 3]; };
    EXPECT_EQ(at(48, 48)[0], 255);
    EXPECT_EQ(at(48, 48)[1], 0);
    EXPECT_EQ(at(10, 48)[0], at(10, 48)[1]);   // the grey gradient
    EXPECT_EQ(at(48, 10)[0], at(48, 10)[2]);
}

TEST_F(SlotTextures, LayerMasksLoadForLoadedSlots)
{
    REQUIRE_GL();
    ASSERT_TRUE(run("mkdir -p packages/m && cd packages/m && "
                    "convert -size 8x8 xc:gray50 -depth 8 PNG8:mask.png && convert -size 8x8 xc:white -depth 8 PNG24:l.png"));
    mapcfg("texture c m/l.png; texture c m/l.png");
    slots[0]->layermaskname = dupstring("packages/m/mask.png");
    slots[1]->layermaskname = dupstring("packages/m/nomask.png");
    loadlayermasks();
    EXPECT_EQ(slots[0]->layermask, nullptr);   // not loaded yet
    loadslot(*slots[0], false);
    loadslot(*slots[1], false);
    loadlayermasks();
    ASSERT_NE(slots[0]->layermask, nullptr);
    EXPECT_EQ(slots[0]->layermask->w, 8);
    EXPECT_EQ(slots[1]->layermask, nullptr);
}

// Map settings may give a slot more textures than there are units, and
// image commands with channels the image lacks: the images load and the
// samplers stop at unit 7.
TEST_F(SlotTextures, ManyTexturesStopAtUnitSeven)
{
    REQUIRE_GL();
    ASSERT_TRUE(run("mkdir -p packages/m && convert -size 8x8 xc:'#336699' -depth 8 PNG24:packages/m/x.png"));
    mapcfg("texture c \"<mix:7,7,7>m/x.png\"; texture u m/x.png; texture u m/x.png; texture u m/x.png; texture u m/x.png;"
           "texture u m/x.png; texture u m/x.png; texture u m/x.png; texture u m/x.png; texture u m/x.png");
    ASSERT_EQ(slots[0]->textures.length, 10);
    texslot &s = loadslot(*slots[0], false);
    for(const slottex &t : s.textures) EXPECT_NE(t.texture, nullptr);

    std::string fs;
    for(int i = 0; i < 9; i++) fs += "uniform sampler2D stex" + std::to_string(i) + ";\n";
    fs += "uniform sampler2D diffusemap;\nvoid main(void) {\n    vec4 c = texture2D(diffusemap, vec2(0.5));\n";
    for(int i = 0; i < 9; i++) fs += "    c += texture2D(stex" + std::to_string(i) + ", vec2(0.5));\n";
    fs += "    gl_FragColor = c;\n}\n";
    shaderprogram *sh = createshader(0, "gltest_manytextures",
        "attribute vec4 vvertex;\nvoid main(void) {\n    gl_Position = vvertex;\n}\n", fs.c_str(), nullptr, 0);
    ASSERT_NE(sh, nullptr);
    while(glGetError() != GL_NO_ERROR) {}
    bindprogram(sh);
    flushshaderparams(&s);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    typedef void (APIENTRYP getuniformiv)(GLuint, GLint, GLint *);
    getuniformiv getuniform = reinterpret_cast<getuniformiv>(SDL_GL_GetProcAddress("glGetUniformiv"));
    ASSERT_NE(getuniform, nullptr);
    auto unitof = [&](const char *name)
    {
        GLint unit = -1;
        getuniform(sh->program, glGetUniformLocation(sh->program, name), &unit);
        return unit;
    };
    EXPECT_EQ(unitof("diffusemap"), 0);
    EXPECT_EQ(unitof("stex0"), 2);
    EXPECT_EQ(unitof("stex5"), 7);
    EXPECT_EQ(unitof("stex6"), 0);   // never assigned
}

// The shipped palette: every image loads, specular maps merge, and the
// pictures tile (the seam across the edge is no larger than a step inside).
TEST_F(SlotTextures, DefaultPaletteLoadsAndTiles)
{
    REQUIRE_GL();
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(GLIMMERHAVN_SOURCE), 0);
    int old = identflags;
    identflags |= identoverridden;
    EXPECT_TRUE(runscriptfile("data/default_map_settings.cfg", true));
    identflags = old;
    EXPECT_EQ(slots.length, 12);
    // Water has its surface, fall, wave and fall maps; lava a top, a side
    // and a normal map; glass a colour and a normal map.
    const int counts[][2] = {{4, 6}, {8, 3}, {12, 2}};
    for(const auto &c : counts)
    {
        int m = c[0];
        matslot &mat = lookupmaterialslot(m);
        ASSERT_EQ(mat.textures.length, c[1]) << m;
        for(const slottex &t : mat.textures) EXPECT_NE(t.texture, notexture) << m << " " << t.name;
    }
    for(texslot *s : slots)
    {
        loadslot(*s, false);
        for(const slottex &t : s->textures)
        {
            if(t.combined >= 0) continue;
            ASSERT_NE(t.texture, nullptr) << t.name;
            EXPECT_NE(t.texture, notexture) << t.name;
        }
        if(s->texmask & (1 << texspec))
        {
            EXPECT_TRUE(s->textures[0].texture->type & texturealpha) << s->textures[0].name;
        }
        if(s->index < 2) continue;   // the sky is a gradient; the default face is drawn by the same tool
        imagebuffer image;
        ASSERT_TRUE(loadimage(image, nullptr, &s->textures[0], true));
        auto columnstep = [&](int a, int b)
        {
            long sum = 0;
            for(int y = 0; y < image.h; y++)
                for(int c = 0; c < image.bpp; c++)
                    sum += std::abs(int(image.data[size_t(y) * image.pitch + size_t(a) * image.bpp + c]) -
                                    int(image.data[size_t(y) * image.pitch + size_t(b) * image.bpp + c]));
            return double(sum) / (image.h * image.bpp);
        };
        double seam = columnstep(image.w - 1, 0), inside = columnstep(image.w / 2 - 1, image.w / 2);
        EXPECT_LT(seam, inside * 2 + 4) << s->textures[0].name;
    }
    ASSERT_EQ(chdir(cwd), 0);
}
