// Texture slots across map files: a saved and reloaded map keeps its palette
// and its faces' variants, hostile settings and variant links in a
// downloaded map leave the tables sound.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "gl/slots.h"
#include "script/script.h"
#include "shared/stream.h"
#include "testworld.h"
#include "ui/console.h"
#include "world/mapfile.h"
#include "world/worldops.h"

namespace
{
    class MapSlots : public TestWorldHome
    {
    protected:
        void SetUp() override { makehome("mapslots_", "packages/base"); }

        void writefile(const char *rel, const std::string &text)
        {
            std::ofstream out(home + rel, std::ios::binary);
            out << text;
        }

        struct slotview
        {
            std::string names;
            int base;
        };
        static std::vector<slotview> palette()
        {
            std::vector<slotview> out;
            for(const texslot *s : slots)
            {
                slotview v{"", s->variants ? s->variants->index : -1};
                for(const slottex &t : s->textures) v.names += std::to_string(t.type) + ":" + t.name + " ";
                out.push_back(v);
            }
            return out;
        }
    };

    const char *palettecfg =
        "texturereset\n"
        "texture 0 sky.png\n"
        "texture 0 stone.png 1\n"
        "texture s stone_s.png\n"
        "texture n stone_n.png\n"
        "texture 0 brick.png 0 16 8 2\n"
        "texture water water.png\n"
        "texture c after.png\n";
}

TEST_F(MapSlots, SavedAndReloadedMapShowsTheSameSlots)
{
    writefile("packages/base/pal.cfg", palettecfg);
    makeworld(10, facesempty);
    ASSERT_TRUE(writemapfile("pal"));
    ASSERT_TRUE(readmapfile("pal"));
    ASSERT_EQ(slots.length, 4);
    std::vector<slotview> before = palette();

    // Faces use the base variants and one edited variant of slot 2.
    vslot *edited = new vslot();
    initvslot(*edited, slots[2], vslots.length);
    edited->changed = vslotcolor;
    edited->colorscale = vec3f(1, 0.5f, 0.25f);
    vslots.add(edited);
    spreadvslot(*slots[2]->variants, vslotall);
    solidfaces(worldroot[0]);
    solidfaces(worldroot[1]);
    for(int n = 0; n < 6; n++)
    {
        worldroot[0].texture[n] = ushort(n % 4);
        worldroot[1].texture[n] = ushort(edited->index);
    }
    ASSERT_TRUE(writemapfile("pal"));
    clearmapstate();
    EXPECT_TRUE(slots.empty());
    ASSERT_TRUE(readmapfile("pal"));

    std::vector<slotview> after = palette();
    ASSERT_EQ(after.size(), before.size());
    for(size_t i = 0; i < after.size(); i++)
    {
        EXPECT_EQ(after[i].names, before[i].names) << i;
        EXPECT_EQ(after[i].base, before[i].base) << i;
    }
    EXPECT_EQ(slots[2]->variants->offset[0], 16);
    EXPECT_EQ(slots[2]->variants->scale, 2.0f);
    EXPECT_EQ(materialslots[4].textures.length, 1);
    for(int n = 0; n < 6; n++)
    {
        EXPECT_EQ(&lookupvslot(worldroot[0].texture[n], false), slots[n % 4]->variants) << n;
        vslot &vs = lookupvslot(worldroot[1].texture[n], false);
        EXPECT_EQ(vs.slot, slots[2]) << n;
        EXPECT_EQ(vs.colorscale.y, 0.5f) << n;
        EXPECT_EQ(vs.offset[0], 16) << n;   // follows its base
    }
}

// A map's own settings are outside text: bad types and materials are
// refused and the tables stay within their bounds.
TEST_F(MapSlots, HostileSettingsLeaveTheTablesIntact)
{
    writefile("packages/base/bad.cfg",
              "texturereset\n"
              "texture 0 sky.png\n"
              "texture 40 x.png\n"
              "texture -3 x.png\n"
              "texture \"<mix:7,7,7>x.png\" x.png\n"
              "texture c \"<mix:7,7,7>x.png\"\n"
              "texture clip x.png\n"
              "texture death x.png\n"
              "texture n x_n.png\n"
              "texture c many.png\n"
              "texture u 1.png\ntexture u 2.png\ntexture u 3.png\ntexture u 4.png\ntexture u 5.png\n"
              "texture u 6.png\ntexture u 7.png\ntexture u 8.png\ntexture u 9.png\n");
    makeworld(10, facesempty);
    ASSERT_TRUE(writemapfile("bad"));
    ASSERT_TRUE(readmapfile("bad"));
    // sky, the command-named file (type text read as 0), mix, clip, death, many
    ASSERT_EQ(slots.length, 6);
    EXPECT_EQ(vslots.length, 6);
    for(int i = 0; i < slots.length; i++)
    {
        EXPECT_EQ(slots[i]->index, i);
        EXPECT_EQ(slots[i]->variants->index, i);
        EXPECT_LT(slots[i]->texmask, 1 << numtextypes);
    }
    EXPECT_EQ(slots[4]->textures.length, 2);   // the normal map after "death"
    EXPECT_EQ(slots[5]->textures.length, 10);
    for(const matslot &m : materialslots) EXPECT_TRUE(m.textures.empty());
}

// Variant links come from the file: a loop through a base variant is refused
// with the links, so that the settings adopting it end.
TEST_F(MapSlots, VariantLoopsInAFileEndTheSettings)
{
    writefile("packages/base/loop.cfg", "texturereset\ntexture 0 a.png\n");
    std::string bytes = "OCTA";
    for(int v : {33, 40, 1024, 0, 0, 0, 0, 0, 3})
        for(int k = 0; k < 4; k++) bytes += char((uint(v) >> (8 * k)) & 0xff);
    bytes += std::string("\x03" "fps", 5) + std::string(6, '\0');   // game name, extras, recent textures
    auto putint = [&](int v) { for(int k = 0; k < 4; k++) bytes += char((uint(v) >> (8 * k)) & 0xff); };
    putint(0); putint(2);                       // base 0 follows variant 2
    putint(vslotrotation); putint(0); putint(3);
    putint(vslotrotation); putint(1); putint(5);
    stream *f = opengzstream("packages/base/loop.ogz", "wb");
    ASSERT_TRUE(f);
    f->write(bytes.data(), bytes.size());
    ASSERT_TRUE(f->close());
    delete f;
    readmapfile("loop");
    bool refused = false;
    for(int i = 0; i < conlines.count && i < 10; i++) refused = refused || strstr(conlines.line(i).text, "garbage in map");
    EXPECT_TRUE(refused);
    ASSERT_EQ(vslots.length, 3);
    ASSERT_GE(slots.length, 1);
    int steps = 0;
    for(vslot *vs = slots[0]->variants; vs && steps < 10; vs = vs->next) steps++;
    EXPECT_EQ(steps, 1);
}

// Faces edited into many variants: the writer compacts them, and the map
// read back shows every face as before.
TEST_F(MapSlots, EditedVariantsSurviveCompactionSaveAndLoad)
{
    writefile("packages/base/edits.cfg", palettecfg);
    makeworld(10, facesempty);
    ASSERT_TRUE(writemapfile("edits"));
    ASSERT_TRUE(readmapfile("edits"));
    ASSERT_EQ(slots.length, 4);
    subdivideworld(mapsize / 8);
    std::vector<diza *> leaves;
    std::function<void(diza *)> collect = [&](diza *o)
    {
        for(int i = 0; i < 8; i++)
        {
            if(o[i].children) collect(o[i].children);
            else leaves.push_back(&o[i]);
        }
    };
    collect(worldroot);
    const char *param = internparamname("specscale");
    int n = 0;
    for(diza *c : leaves)
    {
        solidfaces(*c);
        for(ushort &t : c->texture)
        {
            n++;
            vslot change;
            change.changed = n % 2 ? vslotcolor | vslotshparam : vslotscale | vslotrotation;
            change.colorscale = vec3f(float(n % 13) / 13, 1, 0.5f);
            change.scale = float(1 + n % 3);
            change.rotation = n % 8;
            slotparam &p = change.params.add();
            p.name = param;
            p.loc = -1;
            p.val[0] = float(n % 5);
            p.val[1] = p.val[2] = p.val[3] = 0;
            vslot *vs = n % 7 ? editvslot(*slots[1 + n % 3]->variants, change) : slots[n % 4]->variants;
            ASSERT_NE(vs, nullptr);
            t = ushort(vs->index);
        }
    }
    // Some variants are made and never used.
    for(int k = 0; k < 20; k++)
    {
        vslot change;
        change.changed = vslotscale;
        change.scale = 0.25f + k * 0.01f;
        editvslot(*slots[2]->variants, change);
    }
    auto looks = [&]()
    {
        std::vector<std::string> out;
        for(diza *c : leaves)
            for(ushort t : c->texture)
            {
                const vslot &vs = lookupvslot(t, false);
                std::string s = std::to_string(vs.slot->index) + " " + std::to_string(vs.scale) + " " + std::to_string(vs.rotation) +
                                " " + std::to_string(vs.colorscale.x);
                for(const slotparam &p : vs.params) s += std::string(" ") + p.name + "=" + std::to_string(p.val[0]);
                out.push_back(s);
            }
        return out;
    };
    std::vector<std::string> before = looks();
    int made = vslots.length;
    ASSERT_TRUE(writemapfile("edits"));
    EXPECT_LT(vslots.length, made);
    int compacted = vslots.length;
    clearmapstate();
    ASSERT_TRUE(readmapfile("edits"));
    EXPECT_EQ(vslots.length, compacted);
    leaves.clear();
    collect(worldroot);
    ASSERT_EQ(leaves.size() * 6, before.size());
    EXPECT_EQ(looks(), before);
}

// A map's variant values at the ends of their types are read into their
// ranges, so that an edit merged into them later adds nothing that can
// overflow.
TEST_F(MapSlots, VariantValuesFromAFileAreReadIntoTheirRanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    std::string bytes;
    auto putint = [&](int v) { for(int k = 0; k < 4; k++) bytes += char((uint(v) >> (8 * k)) & 0xff); };
    auto putfloat = [&](float v) { uint u; memcpy(&u, &v, 4); putint(int(u)); };
    putint(vslotall & ~vslotshparam);
    putint(-1);                       // no variant before it
    putfloat(nan);                    // scale
    putint(least);                    // rotation
    putint(most); putint(least);      // offset
    putfloat(inf); putfloat(-inf);    // scroll
    putint(99);                       // layer: no such variant
    putfloat(nan); putfloat(5);       // alpha
    putfloat(inf); putfloat(-3); putfloat(nan);   // colour
    stream *out = opengzstream("packages/base/ranges.ogz", "wb");
    ASSERT_TRUE(out);
    out->write(bytes.data(), bytes.size());
    ASSERT_TRUE(out->close());
    delete out;
    stream *f = opengzstream("packages/base/ranges.ogz", "rb");
    ASSERT_TRUE(f);
    ASSERT_EQ(vslots.length, 0);
    EXPECT_TRUE(loadvslots(f, 1));
    delete f;
    ASSERT_EQ(vslots.length, 1);
    vslot &vs = *vslots[0];
    EXPECT_EQ(vs.scale, 1.0f);
    EXPECT_EQ(vs.rotation, 0);
    EXPECT_EQ(vs.offset[0], int(maxvslotoffset));
    EXPECT_EQ(vs.offset[1], 0);
    EXPECT_EQ(vs.scroll[0], 0.0f);
    EXPECT_EQ(vs.scroll[1], 0.0f);
    EXPECT_EQ(vs.layer, 0);
    EXPECT_EQ(vs.alphafront, 0.5f);
    EXPECT_EQ(vs.alphaback, 1.0f);
    EXPECT_EQ(vs.colorscale, vec3f(1, 0, 1));   // not numbers: the default

    // An edit's change adds to the read values (no texture to wrap by).
    vslot change;
    change.offset[0] = 100;
    change.offset[1] = most;
    change.rotation = most;
    mergevslot(vs, change, vslotoffset | vslotrotation, nullptr);
    EXPECT_EQ(vs.offset[0], int(maxvslotoffset) + 100);
    EXPECT_EQ(vs.offset[1], int(maxvslotoffset));
    EXPECT_EQ(vs.rotation, 7);
}
