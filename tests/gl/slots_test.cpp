// Texture slots as map settings define them, without GL: the `texture` line
// and its clamps, material slots, hostile lines, the resets and their
// variant indices, lookups and fixinsidefaces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "edit/editmode.h"
#include "gl/gl_local.h"
#include "gl/slots.h"
#include "script/script.h"
#include "ui/console.h"
#include "world/testworld.h"

namespace
{
    class Slots : public testing::Test
    {
    protected:
        void SetUp() override
        {
            initargidents();
            clearslots();
        }
        void TearDown() override { clearslots(); }

        // Runs lines as a map's configuration runs them.
        static void mapcfg(const char *text)
        {
            int old = identflags;
            identflags |= identoverridden;
            runscript(text);
            identflags = old;
        }

        static bool sawline(const char *text)
        {
            for(int i = 0; i < conlines.count && i < 20; i++) if(strstr(conlines.line(i).text, text)) return true;
            return false;
        }

        static std::vector<int> baseindices()
        {
            std::vector<int> out;
            for(texslot *s : slots) out.push_back(s->variants ? s->variants->index : -1);
            return out;
        }
    };
}

TEST_F(Slots, LinesBuildSlotsAndBaseVariants)
{
    mapcfg("texture c a.png; texture s a_s.png; texture 3 \"sub\\a_n.png\"; texture c b.png 9 -5 -5 0;"
           "texture 0 c.png 3 7 2 2.5; texture c d.png 0 0 0 -1");
    ASSERT_EQ(slots.length, 4);
    texslot &a = *slots[0];
    ASSERT_EQ(a.textures.length, 3);
    EXPECT_EQ(a.textures[1].type, texspec);
    EXPECT_EQ(a.textures[1].combined, -1);   // merged only when loaded
    EXPECT_STREQ(a.textures[2].name, "sub/a_n.png");
    EXPECT_EQ(a.texmask, (1 << texprimary) | (1 << texspec) | (1 << texnormal));
    EXPECT_FALSE(a.loaded);

    struct { int rotation, x, y; float scale; } expect[] = {{0, 0, 0, 1}, {7, 0, 0, 1}, {3, 7, 2, 2.5f}, {0, 0, 0, 1}};
    for(int i = 0; i < 4; i++)
    {
        const vslot &vs = *slots[i]->variants;
        EXPECT_EQ(vs.index, i);
        EXPECT_EQ(vs.slot, slots[i]);
        EXPECT_EQ(vs.rotation, expect[i].rotation) << i;
        EXPECT_EQ(vs.offset[0], expect[i].x) << i;
        EXPECT_EQ(vs.offset[1], expect[i].y) << i;
        EXPECT_EQ(vs.scale, expect[i].scale) << i;
    }
    EXPECT_EQ(vslots.length, 4);
}

TEST_F(Slots, MaterialLinesFillMaterialSlots)
{
    mapcfg("texture c first.png; texture water w.png 1; texture n w_n.png; texture lava3 l.png;"
           "texture c next.png; texture n next_n.png");
    ASSERT_EQ(slots.length, 2);
    EXPECT_EQ(slots[0]->textures.length, 1);
    EXPECT_EQ(slots[1]->textures.length, 2);
    matslot &water = materialslots[4];
    ASSERT_EQ(water.textures.length, 2);
    EXPECT_STREQ(water.textures[1].name, "w_n.png");
    EXPECT_EQ(water.variants, &water.ownvslot);
    EXPECT_EQ(water.ownvslot.rotation, 1);
    EXPECT_EQ(materialslots[10].textures.length, 1);
    EXPECT_EQ(vslots.length, 2);   // material variants are not in the list
    EXPECT_EQ(&lookupmaterialslot(4, false), &water);

    mapcfg("materialreset");
    EXPECT_TRUE(water.textures.empty());
    EXPECT_EQ(water.ownvslot.rotation, 0);
    EXPECT_EQ(slots.length, 2);
}

// Map settings come with downloaded maps: bad types and materials are
// refused, and the tables stay as they were.
TEST_F(Slots, HostileLinesLeaveTheTablesIntact)
{
    mapcfg("texture c base.png");
    struct { const char *line, *message; int slots, textures; } cases[] = {
        {"texture 40 x.png", "unknown texture type 40", 1, 1},
        {"texture -3 x.png", "unknown texture type -3", 1, 1},
        {"texture 99999999999 x.png", "unknown texture type", 1, 1},
        // No material slot: an ordinary slot of its own.
        {"texture clip x.png", "material clip has no texture slot", 2, 1},
        {"texture alpha x.png; texture n y.png", "material alpha has no texture slot", 3, 2},
        {"texture c \"<mix:7,7,7>x.png\"", nullptr, 4, 1},
    };
    for(const auto &c : cases)
    {
        mapcfg(c.line);
        if(c.message)
        {
            EXPECT_TRUE(sawline(c.message)) << c.line;
        }
        ASSERT_EQ(slots.length, c.slots) << c.line;
        EXPECT_EQ(slots.last()->textures.length, c.textures) << c.line;
        EXPECT_EQ(vslots.length, c.slots) << c.line;
        for(const matslot &m : materialslots) EXPECT_TRUE(m.textures.empty()) << c.line;
        for(texslot *s : slots) EXPECT_LT(s->texmask, 1 << numtextypes) << c.line;
    }

    // Ten textures: warned from the ninth on, kept all the same.
    mapcfg("texture c many.png; texture u 1.png; texture u 2.png; texture d 3.png; texture n 4.png;"
           "texture g 5.png; texture s 6.png; texture z 7.png");
    EXPECT_FALSE(sawline("too many textures"));
    mapcfg("texture u 8.png; texture u 9.png");
    EXPECT_TRUE(sawline("warning: too many textures in slot 4"));
    EXPECT_EQ(slots.last()->textures.length, 10);
}

TEST_F(Slots, SecondaryLinesNeedASlot)
{
    mapcfg("texture n lonely.png; texture s lonely_s.png");
    EXPECT_TRUE(slots.empty());
    EXPECT_TRUE(vslots.empty());
}

// A map's settings reset the palette and define it again: the slots find
// their base variants at the same indices, so faces keep their textures,
// and variants that editing made stay with their slots.
TEST_F(Slots, TextureResetKeepsBaseVariantIndices)
{
    const char *lines = "texture 0 sky.png; texture 0 a.png 1; texture 0 b.png; texture 0 c.png";
    mapcfg(lines);
    ASSERT_EQ(baseindices(), (std::vector<int>{0, 1, 2, 3}));
    // An edited variant of slot 1 after the base variants.
    vslot *edited = new vslot();
    initvslot(*edited, slots[1], vslots.length);
    edited->changed = vslotscale;
    edited->scale = 4;
    vslots.add(edited);
    spreadvslot(*slots[1]->variants, vslotall);
    EXPECT_EQ(edited->rotation, 1);
    EXPECT_EQ(edited->scale, 4);

    mapcfg("texturereset 0");
    EXPECT_TRUE(slots.empty());
    EXPECT_EQ(vslots.length, 5);   // the edited variant is still in use
    EXPECT_EQ(edited->slot, &dummyslot);
    mapcfg(lines);
    EXPECT_EQ(baseindices(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(vslots.length, 5);
    EXPECT_EQ(edited->slot, slots[1]);
    EXPECT_EQ(slots[1]->variants->next, edited);

    // Trailing base variants go and are made anew at the same indices.
    vslots.pop();
    slots[1]->variants->next = nullptr;
    delete edited;
    mapcfg("texturereset 2");
    EXPECT_EQ(slots.length, 2);
    EXPECT_EQ(vslots.length, 2);
    mapcfg("texture 0 b2.png; texture 0 c2.png");
    EXPECT_EQ(baseindices(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_STREQ(slots[2]->textures[0].name, "b2.png");
}

// The map reader makes base variants before the settings run; the lines
// adopt them in order.
TEST_F(Slots, LinesAdoptVariantsTheMapMade)
{
    for(int i = 0; i < 3; i++)
    {
        vslot *vs = new vslot();
        initvslot(*vs, nullptr, i);
        vslots.add(vs);
    }
    vslots[2]->changed = vslotcolor;
    vslots[2]->colorscale = vec3f(0.5f, 0.5f, 0.5f);
    vslots[0]->next = vslots[2];
    mapcfg("texture 0 x.png 2; texture 0 y.png");
    EXPECT_EQ(baseindices(), (std::vector<int>{0, 1}));
    EXPECT_EQ(vslots.length, 3);
    EXPECT_EQ(vslots[2]->slot, slots[0]);
    EXPECT_EQ(vslots[2]->rotation, 2);
    EXPECT_EQ(vslots[2]->colorscale.x, 0.5f);
}

TEST_F(Slots, LookupsFallBackToSlotOne)
{
    EXPECT_EQ(&lookupslot(0), &dummyslot);
    EXPECT_EQ(&lookupvslot(0, false), &dummyvslot);
    EXPECT_EQ(dummyvslot.slot, &dummyslot);
    mapcfg("texture 0 sky.png; texture 0 one.png; texture 0 two.png");
    EXPECT_EQ(&lookupslot(2), slots[2]);
    EXPECT_EQ(&lookupslot(3), slots[1]);
    EXPECT_EQ(&lookupslot(-1), slots[1]);
    EXPECT_EQ(&lookupvslot(2, false), vslots[2]);
    EXPECT_EQ(&lookupvslot(70000, false), slots[1]->variants);
    // A variant the map made that no line adopted names no slot.
    vslot *orphan = new vslot();
    initvslot(*orphan, nullptr, vslots.length);
    vslots.add(orphan);
    EXPECT_EQ(&lookupvslot(3, false), slots[1]->variants);
}

TEST_F(Slots, ShaderAndParametersGoToNewSlots)
{
    shaderprogram *chosen = newshaderrecord("slotstest_chosen");
    slotshader = chosen;
    slotparam &p = pendingparams.add();
    p.name = internparamname("specscale");
    p.loc = -1;
    p.val[0] = 2; p.val[1] = p.val[2] = p.val[3] = 0;
    mapcfg("texture 0 a.png; texture 0 b.png");
    ASSERT_EQ(slots.length, 2);
    for(texslot *s : slots)
    {
        EXPECT_EQ(s->shader, chosen);
        ASSERT_EQ(s->params.length, 1);
        EXPECT_EQ(s->params[0].name, internparamname("specscale"));
    }
    mapcfg("texturereset 0");
    EXPECT_EQ(slotshader, nullptr);
    EXPECT_TRUE(pendingparams.empty());
    mapcfg("texture 0 c.png");
    EXPECT_EQ(slots[0]->shader, stdworldshader);
    EXPECT_TRUE(slots[0]->params.empty());
}

TEST_F(Slots, AutograssKeepsImageCommandsInFront)
{
    mapcfg("autograss g.png");
    mapcfg("texture 0 a.png; autograss \"<mix:1,1,1>grass/g.png\"");
    EXPECT_STREQ(slots[0]->autograss, "<mix:1,1,1><premul>packages/grass/g.png");
    mapcfg("autograss \"\"");
    EXPECT_EQ(slots[0]->autograss, nullptr);
}

class InsideFaces : public TestWorld
{
protected:
    void SetUp() override
    {
        TestWorld::SetUp();
        initargidents();
        clearslots();
        for(int i = 0; i < 4; i++)
        {
            vslot *vs = new vslot();
            initvslot(*vs, nullptr, i);
            vslots.add(vs);
        }
    }
    void TearDown() override
    {
        editmode = false;
        clearslots();
        TestWorld::TearDown();
    }
};

TEST_F(InsideFaces, HiddenFacesTakeTheTexture)
{
    // Two solid cubes side by side in an empty world: the faces they share
    // are hidden, the others stay.
    subdivideworld(mapsize / 4);
    diza &a = worldroot[0].children[0], &b = worldroot[0].children[1];
    solidfaces(a);
    solidfaces(b);
    for(int n = 0; n < 6; n++) a.texture[n] = b.texture[n] = 2;
    runscript("fixinsidefaces 3");
    EXPECT_TRUE(strstr(conlines.line(0).text, "operation only allowed in edit mode"));
    EXPECT_EQ(a.texture[1], 2);

    editmode = true;
    struct { int arg, tex; } cases[] = {{3, 3}, {0, 1}, {9, 1}, {-2, 1}};
    for(const auto &c : cases)
    {
        runscript(("fixinsidefaces " + std::to_string(c.arg)).c_str());
        EXPECT_EQ(a.texture[1], c.tex) << c.arg;   // +x face of a meets b
        EXPECT_EQ(b.texture[0], c.tex) << c.arg;   // -x face of b meets a
        EXPECT_EQ(a.texture[0], c.tex) << c.arg;   // against the world's edge
        EXPECT_EQ(a.texture[3], 2) << c.arg;       // open to the empty cube beside it
        EXPECT_EQ(b.texture[5], 2) << c.arg;
    }
}

// A linked variant takes its glow colour from its own values, else the
// slot's, else the shader's default, clamped to 0..1.
TEST_F(Slots, LinkingTakesTheGlowColour)
{
    shaderprogram *s = newshaderrecord("slotstest_glow");
    s->detailshader = s;
    shaderuniform &u = s->defaults.add();
    u.name = internparamname("glowcolor");
    u.location = -1;
    u.size = 1;
    u.type = 0;
    u.value[0] = 0.25f; u.value[1] = 2; u.value[2] = -1; u.value[3] = 0;
    slotshader = s;
    mapcfg("texture c a.png; texture g a_g.png; texture c b.png");
    auto glow = [](int slot) { vslot &vs = *slots[slot]->variants; linkvslotshader(vs); return vs.glowcolor; };
    EXPECT_EQ(glow(0), vec3f(0.25f, 1, 0));
    EXPECT_EQ(glow(1), vec3f(1, 1, 1));   // no glow map

    slotparam &p = slots[0]->params.add();
    p.name = internparamname("glowcolor");
    p.val[0] = 0.5f; p.val[1] = 0.5f; p.val[2] = 0.5f; p.val[3] = 0;
    EXPECT_EQ(glow(0), vec3f(0.5f, 0.5f, 0.5f));
    slotparam &v = slots[0]->variants->params.add();
    v = p;
    v.val[0] = 0.75f;
    EXPECT_EQ(glow(0), vec3f(0.75f, 0.5f, 0.5f));
    EXPECT_EQ(slots[0]->variants->params[0].loc, 0);   // differs from the default
    slotshader = nullptr;
    s->detailshader = nullptr;
    s->defaults.shrink(0);
}
