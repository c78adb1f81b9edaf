// Variant slots without GL: the base-variant commands, merges and offset
// wraps, the packed form against bytes computed outside the engine, and
// compaction over a world of faces.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gl/slots.h"
#include "script/script.h"
#include "shared/packing.h"
#include "testfiles.h"
#include "world/testworld.h"

namespace
{
    // Runs a line of script with the identoverridden bit added to identflags. The whole old value
    // is put back afterwards, so a bit the caller had already set survives.
    void mapcfg(const char *text)
    {
        int old = identflags;
        identflags |= identoverridden;
        runscript(text);
        identflags = old;
    }

    // Bytes as two upper-case digits with single spaces between them and none at the ends, the
    // same form the Python helper prints, so the two can be compared as text.
    std::string hex(const growarray<uchar> &buf)
    {
        std::string out;
        // Room for a space, two digits and the terminator.
        char b[4];
        for(uchar c : buf)
        {
            snprintf(b, sizeof(b), out.empty() ? "%02X" : " %02X", c);
            out += b;
        }
        return out;
    }

    // A slot whose first texture has the given size, as if loaded.
    struct sizedslot
    {
        // The slot's texture entry points at tex in the same object, so a sizedslot has to stay
        // where it was built and outlive each merge that uses it. A copy would still point into
        // the first object.
        texslot slot;
        gltexture tex;
        sizedslot(int w, int h, int type = 0)
        {
            tex.imagew = w;
            tex.imageh = h;
            tex.type = type;
            slottex &t = slot.textures.add();
            t.texture = &tex;
            slot.loaded = true;
        }
    };

    class VariantSlots : public testing::Test
    {
    protected:
        // Slots and variants are global, and the tests count on the first one made being number 0,
        // so every test begins with empty lists.
        void SetUp() override
        {
            initargidents();
            clearslots();
        }
        // The tests delete none of the variants they add to vslots and leave them to clearslots.
        void TearDown() override { clearslots(); }
    };
}

// The bytes come from Python's struct module (IEEE floats, little-endian)
// and the packed-int rules written out by hand: -126..127 one byte, 0x80
// and 16 bits, unsigned 7 bits a byte with the high bit for more.
TEST_F(VariantSlots, PackedBytesMatchAnOutsideEncoder)
{
    // Variants 0 to 300 exist, so layer 300 is the last that can be named and 301 the first that
    // cannot.
    for(int i = 0; i < 301; i++)
    {
        vslot *vs = new vslot();
        initvslot(*vs, nullptr, i);
        vslots.add(vs);
    }
    // Variant 7 is the only one with a changed property, which makes it unusable as a layer when
    // packing.
    vslots[7]->changed = vslotscale;
    // Evaluates a Python expression that yields bytes and returns them in the form hex gives. The
    // trailing newline is cut so that the result can be spliced into the middle of an expected
    // string.
    auto python = [](const std::string &expr)
    {
        std::string out = commandoutput("/usr/bin/python3 -c \"import struct; print(' '.join('%02X' % b for b in " + expr + "))\"");
        while(!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    };
    struct packcase
    {
        const char *what;
        void (*fill)(vslot &);
        std::string bytes;
    };
    // Each property is its code followed by its value, and FF ends the list. Scale 2 is the float
    // 0x40000000, stored as 00 00 00 40. Offset 300 is 0x012C and does not fit one byte, so it
    // becomes 80 2C 01, while 5 stays 05. Layer 300 splits into its low seven bits, 2C, with the
    // high bit set (AC), and then 02. A layer that is missing or is itself a changed variant is
    // written as 0. Offset -127 needs the long form, and -126 still fits as 82.
    const packcase cases[] = {
        {"nothing changed", [](vslot &) {}, "FF"},
        {"scale, rotation, offset", [](vslot &v) { v.changed = vslotscale | vslotrotation | vslotoffset; v.scale = 2; v.rotation = 3; v.offset[0] = 300; v.offset[1] = 5; },
         "01 00 00 00 40 02 03 03 80 2C 01 05 FF"},
        {"layer 300", [](vslot &v) { v.changed = vslotlayer; v.layer = 300; }, "05 AC 02 FF"},
        {"layer naming a changed variant", [](vslot &v) { v.changed = vslotlayer; v.layer = 7; }, "05 00 FF"},
        {"layer out of range", [](vslot &v) { v.changed = vslotlayer; v.layer = 301; }, "05 00 FF"},
        {"negative offset", [](vslot &v) { v.changed = vslotoffset; v.offset[0] = -127; v.offset[1] = -126; }, "03 80 81 FF 82 FF"},
        {"parameter", [](vslot &v) {
             // The name holds a byte above 127, which has to come through as it is. It is followed
             // by a zero byte and four floats.
             v.changed = vslotshparam;
             slotparam &p = v.params.add();
             p.name = internparamname("gl\xe9w");
             p.val[0] = 0.5f; p.val[1] = -1; p.val[2] = 3.25f; p.val[3] = 1e-3f; },
         "00 67 6C E9 77 00 " + python("struct.pack('<4f', 0.5, -1, 3.25, 1e-3)") + " FF"},
        {"scroll, alpha, colour", [](vslot &v) {
             // Three properties in one variant show that they are written in the order of their
             // codes, 4, 6 and 7, each with its own number of floats.
             v.changed = vslotscroll | vslotalpha | vslotcolor;
             v.scroll[0] = 0.5f; v.scroll[1] = -0.25f; v.alphafront = 0.75f; v.alphaback = 0.1f; v.colorscale = vec3f(1, 0.5f, 2); },
         "04 " + python("struct.pack('<2f', 0.5, -0.25)") + " 06 " + python("struct.pack('<2f', 0.75, 0.1)") + " 07 " +
         python("struct.pack('<3f', 1, 0.5, 2)") + " FF"},
    };
    for(const packcase &c : cases)
    {
        vslot v;
        c.fill(v);
        growarray<uchar> buf;
        packvslot(buf, v);
        EXPECT_EQ(hex(buf), c.bytes) << c.what;

        // And back: the same properties, nothing left over.
        vslot back;
        // Read with the delta flag, because without it a negative offset such as -127 would be
        // raised to 0 and the comparison would fail.
        bytebuf in(buf.begin(), buf.length);
        EXPECT_TRUE(unpackvslot(in, back, true)) << c.what;
        EXPECT_EQ(back.changed, v.changed) << c.what;
        // The layer is left out of the comparison, since layers 7 and 301 were packed as 0 and
        // cannot come back as they were.
        EXPECT_TRUE(samevslotprops(back, v, v.changed & ~vslotlayer)) << c.what;
        EXPECT_EQ(in.remaining(), 0) << c.what;
    }
}

TEST_F(VariantSlots, UnpackingChecksCodesAndLength)
{
    // Only variants 0, 1 and 2 exist, so a layer of 2 is kept and a layer of 3 turns into 0.
    for(int i = 0; i < 3; i++)
    {
        vslot *vs = new vslot();
        initvslot(*vs, nullptr, i);
        vslots.add(vs);
    }
    struct unpackcase
    {
        // A row holds the input, the delta flag, the expected return value and then the state left
        // in the variant. That state is checked for failing rows too, because whatever was read
        // before the failure stays.
        std::vector<uchar> bytes;
        bool delta, ok;
        int changed;
        float scale;
        int rotation, offsetx, layer;
        float alpha, red;
    };
    // An end marker is optional as long as the bytes stop between properties, and even an empty
    // buffer is accepted. Codes 9 and 7F are refused. A property's flag is set before its value is
    // complete, so a cut scale fails with vslotscale set and the scale still 1. In the last row
    // red was whole before the cut, so 3 has already been clamped to 2. F6 is -10, which becomes 0
    // as a setting but is kept as a delta.
    const unpackcase cases[] = {
        {{0xFF}, false, true, 0, 1, 0, 0, 0, 0.5f, 1},
        {{}, false, true, 0, 1, 0, 0, 0, 0.5f, 1},
        {{0x09, 0x01}, false, false, 0, 1, 0, 0, 0, 0.5f, 1},
        {{0x7F}, false, false, 0, 1, 0, 0, 0, 0.5f, 1},
        {{0x01, 0x00, 0x00}, false, false, vslotscale, 1, 0, 0, 0, 0.5f, 1},                 // cut inside the float
        {{0x01, 0, 0, 0, 0, 0x02, 0x0C, 0xFF}, false, true, vslotscale | vslotrotation, 1, 7, 0, 0, 0.5f, 1},
        {{0x01, 0, 0, 0x80, 0x41, 0x02, 0x0C}, false, true, vslotscale | vslotrotation, 8, 7, 0, 0, 0.5f, 1},   // 16 clamped
        {{0x01, 0, 0, 0x80, 0x41, 0x02, 0x0C}, true, true, vslotscale | vslotrotation, 16, 7, 0, 0, 0.5f, 1},   // delta: 16 kept, 12 to the widest turn
        {{0x01, 0, 0, 0x80, 0xC1}, true, true, vslotscale, 1, 0, 0, 0, 0.5f, 1},            // -16 is not a scale
        {{0x03, 0xF6, 0x05}, false, true, vslotoffset, 1, 0, 0, 0, 0.5f, 1},
        {{0x03, 0xF6, 0x05}, true, true, vslotoffset, 1, 0, -10, 0, 0.5f, 1},
        {{0x05, 0x02}, false, true, vslotlayer, 1, 0, 0, 2, 0.5f, 1},
        {{0x05, 0x03}, false, true, vslotlayer, 1, 0, 0, 0, 0.5f, 1},                       // no variant 3
        {{0x06, 0, 0, 0x80, 0x40, 0, 0, 0x80, 0xBF}, true, true, vslotalpha, 1, 0, 0, 0, 1, 1},
        {{0x07, 0, 0, 0x40, 0x40, 0, 0, 0, 0, 0, 0, 0, 0}, true, true, vslotcolor, 1, 0, 0, 0, 0.5f, 2},
        {{0x07, 0, 0, 0x40, 0x40, 0, 0}, true, false, vslotcolor, 1, 0, 0, 0, 0.5f, 2},     // cut
    };
    for(size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        const unpackcase &c = cases[i];
        // The rows are const, so the reader gets a copy of the bytes.
        std::vector<uchar> bytes = c.bytes;
        bytebuf in(bytes.data(), int(bytes.size()));
        vslot v;
        EXPECT_EQ(unpackvslot(in, v, c.delta), c.ok) << i;
        EXPECT_EQ(v.changed, c.changed) << i;
        EXPECT_EQ(v.scale, c.scale) << i;
        EXPECT_EQ(v.rotation, c.rotation) << i;
        EXPECT_EQ(v.offset[0], c.offsetx) << i;
        EXPECT_EQ(v.layer, c.layer) << i;
        EXPECT_EQ(v.alphafront, c.alpha) << i;
        EXPECT_EQ(v.colorscale.x, c.red) << i;
    }

    // A parameter name longer than a fixed string is read whole and cut.
    growarray<uchar> buf;
    // Code 0 starts a parameter. The scale after it proves that the reader consumed all 400
    // letters: had it stopped at the cut, the remaining letters would be taken for the floats and
    // the scale of 2 would not be found.
    buf.add(0);
    std::string name(400, 'q');
    appendpackedstring(buf, name.c_str());
    for(int k = 0; k < 4; k++) appendpackedfloat(buf, 1.0f);
    buf.add(1);
    appendpackedfloat(buf, 2.0f);
    bytebuf in(buf.begin(), buf.length);
    vslot v;
    EXPECT_TRUE(unpackvslot(in, v, false));
    ASSERT_EQ(v.params.length, 1);
    // 259 of the 400 letters are kept.
    EXPECT_EQ(strlen(v.params[0].name), 259u);
    EXPECT_EQ(v.scale, 2.0f);
}

TEST_F(VariantSlots, MergesAndOffsetWraps)
{
    // The wrap sizes are 256 by 256, 512 by 256 and, because mirroring doubles both sides, 200 by
    // 100.
    sizedslot square(256, 256), wide(512, 256), mirrored(100, 50, texturemirror);
    struct mergecase
    {
        texslot *slot;
        float scale, byscale, wantscale;
        int rotation, byrotation, offx, offy, byx, byy, wantx, wanty;
    };
    // Scales multiply and then clamp: 2 times 8 is 16 and ends at 8, and 0.1 times 0.01 ends at
    // 0.125. Offsets add and then wrap into the texture: 300 on 256 leaves 44, -10 becomes 246,
    // and 600 on 512 leaves 88. On the mirrored texture 250 wraps at 200 to 50, and -1 wraps at
    // 100 to 99. Without a slot there is no size to wrap by, so -5 is only raised to 0 and 7
    // stays.
    const mergecase cases[] = {
        {&square.slot, 2, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0},
        {&square.slot, 0.1f, 0.01f, 0.125f, 0, 0, 0, 0, 0, 0, 0, 0},
        {&square.slot, 1, 1, 1, 0, 0, 0, 0, 300, -10, 44, 246},
        {&wide.slot, 1, 1, 1, 0, 0, 0, 0, 600, 300, 88, 44},
        {&wide.slot, 1, 1, 1, 1, 0, 0, 0, 300, 600, 44, 88},        // axes swapped: 256 across, 512 down
        {&wide.slot, 1, 1, 1, 0, 1, 300, 600, 0, 0, 44, 88},        // a rotation wraps the offset it finds
        {&wide.slot, 1, 1, 1, 6, 5, 0, 0, 0, 0, 0, 0},              // 11 clamped to 7
        {&mirrored.slot, 1, 1, 1, 0, 0, 0, 0, 250, -1, 50, 99},     // mirrored: twice the size
        {nullptr, 1, 1, 1, 0, 0, 0, 0, -5, 7, 0, 7},
    };
    for(size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        const mergecase &c = cases[i];
        vslot dst, change;
        dst.scale = c.scale;
        dst.rotation = c.rotation;
        dst.offset[0] = c.offx;
        dst.offset[1] = c.offy;
        change.scale = c.byscale;
        change.rotation = c.byrotation;
        change.offset[0] = c.byx;
        change.offset[1] = c.byy;
        // The change's own flags were never set: the properties to merge are named by the third
        // argument.
        mergevslot(dst, change, vslotscale | vslotrotation | vslotoffset, c.slot);
        EXPECT_EQ(dst.scale, c.wantscale) << i;
        // Rotations add and then clamp, so the expected value is worked out here and the table
        // needs no column for it.
        EXPECT_EQ(dst.rotation, clampvalue(c.rotation + c.byrotation, 0, 7)) << i;
        EXPECT_EQ(dst.offset[0], c.wantx) << i;
        EXPECT_EQ(dst.offset[1], c.wanty) << i;
    }

    // Parameters replace by name or join; colours multiply; the rest replace.
    vslot dst, change;
    slotparam &a = dst.params.add();
    a.name = internparamname("specscale");
    a.val[0] = 1;
    slotparam &b = change.params.add();
    // Copies the name along with the values. The shared name is what makes this parameter replace
    // the one in dst.
    b = a;
    b.val[0] = 3;
    // Added after the last use of b, since an array that grows may move its elements.
    slotparam &c = change.params.add();
    // Nothing in dst has this name, so the parameter joins and dst ends up with two.
    c.name = internparamname("glowcolor");
    dst.colorscale = vec3f(0.5f, 1, 1);
    change.colorscale = vec3f(0.5f, 0.5f, 2);
    change.layer = 4;
    change.alphafront = 0.25f;
    change.scroll[0] = 0.5f;
    dst.scroll[0] = 0.25f;
    // Colours multiply per channel: 0.5 by 0.5, 1 by 0.5 and 1 by 2 give 0.25, 0.5 and 2. Scroll
    // is summed, 0.25 and 0.5 giving 0.75, while layer and alpha take the change's value.
    mergevslot(dst, change, vslotshparam | vslotcolor | vslotlayer | vslotalpha | vslotscroll, nullptr);
    ASSERT_EQ(dst.params.length, 2);
    EXPECT_EQ(dst.params[0].val[0], 3);
    EXPECT_EQ(dst.colorscale, vec3f(0.25f, 0.5f, 2));
    EXPECT_EQ(dst.layer, 4);
    EXPECT_EQ(dst.alphafront, 0.25f);
    EXPECT_EQ(dst.scroll[0], 0.75f);
}

TEST_F(VariantSlots, CommandsSetTheLastBaseVariant)
{
    // The first texscroll comes before any slot exists, and the last check of the test shows that
    // it left no trace. The six textures make slots 0 to 5, and the commands below act on slot 5.
    mapcfg("texscroll 1 1; texture 0 a.png; texture 0 b.png; texture 0 c.png; texture 0 d.png; texture 0 e.png; texture 0 f.png");
    // The reference stays good while vslots grows, because that array holds pointers and not the
    // variants themselves.
    vslot &base = *slots.last()->variants;
    vslot *edited = new vslot();
    initvslot(*edited, slots.last(), vslots.length);
    // A variant's changed flags mark the properties it owns. A command on the base also reaches
    // this variant, except for scroll, where its own 9 must stay.
    edited->changed = vslotscroll;
    edited->scroll[0] = 9;
    vslots.add(edited);
    // The rows run in order on the same two variants. Texscroll counts in thousandths, so 500 is
    // 0.5. Offset -4 is raised to 0, rotation 12 is cut to 7, and a scale of -2 becomes 1. A
    // negative layer counts back from the slot's own number: 5 - 1 is 4, while 5 - 10 falls below
    // zero and becomes 0. Alpha and colour are held to 0..1, so colour 2 becomes 1 here, although
    // a merge lets it reach 2.
    struct { const char *line; bool (*check)(const vslot &, const vslot &); } cases[] = {
        {"texscroll 500 -250", [](const vslot &b, const vslot &e) { return b.scroll[0] == 0.5f && b.scroll[1] == -0.25f && e.scroll[0] == 9; }},
        {"texoffset 30 -4", [](const vslot &b, const vslot &e) { return b.offset[0] == 30 && b.offset[1] == 0 && e.offset[0] == 30; }},
        {"texrotate 12", [](const vslot &b, const vslot &e) { return b.rotation == 7 && e.rotation == 7; }},
        {"texscale -2", [](const vslot &b, const vslot &e) { return b.scale == 1 && e.scale == 1; }},
        {"texscale 0.5", [](const vslot &b, const vslot &e) { return b.scale == 0.5f && e.scale == 0.5f; }},
        {"texlayer -1", [](const vslot &b, const vslot &e) { return b.layer == 4 && e.layer == 4; }},
        {"texlayer -10", [](const vslot &b, const vslot &) { return b.layer == 0; }},
        {"texlayer 2 \"<grey>masks/m.png\" 3 0", [](const vslot &b, const vslot &) { return b.layer == 2; }},
        {"texalpha 2 -1", [](const vslot &b, const vslot &e) { return b.alphafront == 1 && b.alphaback == 0 && e.alphafront == 1; }},
        {"texcolor 0.5 2 -1", [](const vslot &b, const vslot &e) { return b.colorscale == vec3f(0.5f, 1, 0) && e.colorscale == b.colorscale; }},
    };
    for(const auto &c : cases)
    {
        mapcfg(c.line);
        EXPECT_TRUE(c.check(base, *edited)) << c.line;
    }
    // These come from the texlayer row with a mask: packages/ goes in after the bracketed prefix,
    // and a mask scale of 0 turns into 1.
    EXPECT_STREQ(slots.last()->layermaskname, "<grey>packages/masks/m.png");
    EXPECT_EQ(slots.last()->layermaskmode, 3);
    EXPECT_EQ(slots.last()->layermaskscale, 1.0f);
    EXPECT_EQ(slots[0]->variants->scroll[0], 0);   // the line before any slot did nothing
}

TEST_F(VariantSlots, EditsFindOrMakeVariants)
{
    // The final 2 is the scale of the second slot. The two base variants take numbers 0 and 1, so
    // the first variant made by an edit is number 2.
    mapcfg("texture 0 a.png; texture 0 b.png 0 0 0 2");
    vslot &base = *slots[1]->variants;
    vslot change;
    change.changed = vslotcolor;
    change.colorscale = vec3f(1, 0, 0);
    vslot *red = editvslot(base, change);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->index, 2);
    EXPECT_EQ(red->slot, slots[1]);
    EXPECT_EQ(red->changed, vslotcolor);
    EXPECT_EQ(red->scale, 2.0f);   // the base's
    EXPECT_EQ(base.next, red);
    // The same edit again finds the variant it made before, so the count stays at 3.
    EXPECT_EQ(editvslot(base, change), red);
    EXPECT_EQ(vslots.length, 3);

    // The same colour on top of the red variant is the red variant.
    EXPECT_EQ(editvslot(*red, change), red);
    // An edit sets the value it names and does not multiply: on the red variant, whose scale is 2,
    // an edit to 4 gives 4. The colour that the red variant owns is carried along.
    vslot scaled;
    scaled.changed = vslotscale;
    scaled.scale = 4;
    vslot *both = editvslot(*red, scaled);
    EXPECT_EQ(both->changed, vslotcolor | vslotscale);
    EXPECT_EQ(both->colorscale, vec3f(1, 0, 0));
    EXPECT_EQ(both->scale, 4.0f);
    // Equal to the base under the base's settings: the base itself.
    vslot same;
    same.changed = vslotscale;
    same.scale = 2;
    EXPECT_EQ(editvslot(base, same), &base);

    vslot merged;
    // This form builds a new change out of two, joining their flags. Scales multiply here, so the
    // red variant's 2 and the 4 give 8, unlike the edit above.
    mergevslot(merged, *red, scaled);
    EXPECT_EQ(merged.changed, vslotcolor | vslotscale);
    EXPECT_EQ(merged.scale, 8.0f);
    // Also leaves the parameter array without storage, which the zero capacity shows.
    destroyvslot(merged);
    EXPECT_EQ(merged.params.capacity, 0);
}

class VariantCompaction : public TestWorld
{
protected:
    // The recent textures are global and compaction rewrites them, so they are emptied here and
    // again in TearDown, where the steps run in reverse and the world goes last.
    void SetUp() override
    {
        TestWorld::SetUp();
        initargidents();
        clearslots();
        recenttextures.shrink(0);
    }
    void TearDown() override
    {
        clearslots();
        recenttextures.shrink(0);
        TestWorld::TearDown();
    }

    // Every face texture of every leaf, in walk order.
    static void facetextures(const diza *octet, std::vector<const vslot *> &out)
    {
        for(int i = 0; i < 8; i++)
        {
            if(octet[i].children) facetextures(octet[i].children, out);
            else for(ushort t : octet[i].texture) out.push_back(&lookupvslot(t, false));
        }
    }
    // The raw numbers in the same walk order, for checks on the numbering itself.
    static void faceindices(const diza *octet, std::vector<int> &out)
    {
        for(int i = 0; i < 8; i++)
        {
            if(octet[i].children) faceindices(octet[i].children, out);
            else for(ushort t : octet[i].texture) out.push_back(t);
        }
    }

    // What a face shows: slot, scale and colour of its variant.
    struct look
    {
        const texslot *slot;
        float scale;
        vec3f colour;
        bool operator==(const look &o) const { return slot == o.slot && scale == o.scale && colour == o.colour; }
    };
    // Copies the values out of the variants, so a list taken before compaction can still be
    // compared after it.
    static std::vector<look> looks()
    {
        std::vector<const vslot *> faces;
        facetextures(worldroot, faces);
        std::vector<look> out;
        for(const vslot *vs : faces) out.push_back({vs->slot, vs->scale, vs->colorscale});
        return out;
    }
};

TEST_F(VariantCompaction, UsedVariantsAreRenumberedAndTheRestGo)
{
    mapcfg("texture 0 sky.png; texture 0 a.png; texture 0 b.png; texture 0 c.png");
    subdivideworld(mapsize / 8);
    // A fixed seed gives the same picks on every run.
    std::mt19937 rng(5);
    std::vector<vslot *> made;
    // Every third edit changes the scale of slot 1, and the others change the colour of slots 2
    // and 3. Scales only run from 2 to 6, so the 20 scale edits share five variants and made holds
    // some pointers more than once. The 40 colours all differ.
    for(int i = 0; i < 60; i++)
    {
        vslot change;
        change.changed = i % 3 ? vslotcolor : vslotscale;
        change.colorscale = vec3f(float(i + 1) / 64, 1, 1);
        change.scale = float(2 + i % 5);
        made.push_back(editvslot(*slots[1 + i % 3]->variants, change));
    }
    ASSERT_GT(vslots.length, 30);
    int total = vslots.length;
    // Faces use every other made variant and some base variants.
    std::vector<diza *> leaves;
    // A std::function, so that the lambda can call itself. The stored pointers hold because the
    // tree is not changed again before they are used.
    std::function<void(diza *)> collect = [&](diza *o) { for(int i = 0; i < 8; i++) { if(o[i].children) collect(o[i].children); else leaves.push_back(&o[i]); } };
    collect(worldroot);
    for(diza *c : leaves)
        for(ushort &t : c->texture)
        {
            // Picks below 20 take the made variants with even positions, so 7 gives made[14]. The
            // others take a base variant, so 23 gives base 3. Colour variants at odd positions
            // stay unused and must go.
            int pick = int(rng() % 40);
            t = ushort(pick < 20 ? made[size_t(pick * 2)]->index : pick % 4);
        }
    recenttextures.add(ushort(made[1]->index));   // unused: dropped
    // Used by faces whose pick is 1, so this entry survives under its new number.
    recenttextures.add(ushort(made[2]->index));
    std::vector<look> before = looks();

    int count = docompactvslots();
    EXPECT_EQ(count, vslots.length);
    EXPECT_LT(count, total);
    // Slot i must keep base variant i, because a texture number without edits is the slot's own
    // number.
    for(int i = 0; i < slots.length; i++) EXPECT_EQ(slots[i]->variants->index, i);
    for(int i = 0; i < vslots.length; i++) EXPECT_EQ(vslots[i]->index, i);
    std::vector<int> indices;
    faceindices(worldroot, indices);
    for(int t : indices) EXPECT_LT(t, count);
    // The faces carry new numbers, but looking them up has to give the same slots, scales and
    // colours as before.
    EXPECT_EQ(looks(), before);
    // Every kept variant is used by a face or is a slot's base.
    std::vector<bool> used(size_t(count), false);
    for(int t : indices) used[size_t(t)] = true;
    // Base variants stay even when no face uses them.
    for(int i = 0; i < count; i++) EXPECT_TRUE(used[size_t(i)] || i < slots.length) << i;
    ASSERT_EQ(recenttextures.length, 1);
    EXPECT_EQ(&lookupvslot(recenttextures[0], false), vslots[recenttextures[0]]);
    // Chains hold only kept variants.
    for(texslot *s : slots)
        for(vslot *vs = s->variants; vs; vs = vs->next) EXPECT_EQ(vslots[vs->index], vs);
    EXPECT_EQ(docompactvslots(), count);   // a second run changes nothing
}

// Base variants that no line adopted (made by the map reader) keep their
// places when a later one is in use, so the settings find them again.
TEST_F(VariantCompaction, UnownedBaseVariantsKeepTheirPlaces)
{
    // Made without a slot, so no chain leads to them at first.
    for(int i = 0; i < 6; i++)
    {
        vslot *vs = new vslot();
        initvslot(*vs, nullptr, i);
        vslots.add(vs);
    }
    vslots[5]->changed = vslotscale;
    vslots[5]->scale = 3;
    // Links 3 to 5 by hand. Both are in use, and the link has to follow 5 to its new place.
    vslots[3]->next = vslots[5];
    mapcfg("texture 0 sky.png");   // adopts 0
    // Three faces show variant 5 and three show variant 3, while 1, 2 and 4 are put on none of
    // them.
    for(int n = 0; n < 6; n++) worldroot[0].texture[n] = ushort(n < 3 ? 5 : 3);
    // 0 to 3 keep their numbers and 5 moves down to 4, which leaves five variants.
    EXPECT_EQ(docompactvslots(), 5);   // 4 goes, 1 and 2 stay before 3
    EXPECT_EQ(vslots[3]->next, vslots[4]);
    EXPECT_EQ(vslots[4]->scale, 3);
    EXPECT_EQ(worldroot[0].texture[0], 4);
    EXPECT_EQ(worldroot[0].texture[3], 3);
}

TEST_F(VariantCompaction, LayersFollowTheRenumbering)
{
    // Slot 2 draws variant 4 as its layer: numbered with the base variants,
    // though no face uses it, while variant 3 goes.
    mapcfg("texture 0 sky.png; texture 0 a.png; texture 0 b.png; texlayer 4");
    // The layer line named variant 4 before it existed. These two edits of slot 1 make variants 3
    // and 4.
    vslot change;
    change.changed = vslotscale;
    change.scale = 2;
    ASSERT_EQ(editvslot(*slots[1]->variants, change)->index, 3);
    change.scale = 4;
    vslot *layer = editvslot(*slots[1]->variants, change);
    ASSERT_EQ(layer->index, 4);
    // Five variants become four. The layer moves from 3's old neighbour position, 4, down to 3,
    // and slot 2's layer number moves with it.
    EXPECT_EQ(docompactvslots(), 4);
    EXPECT_EQ(vslots[3], layer);
    EXPECT_EQ(slots[2]->variants->layer, 3);
    // The chain of slot 1 skips the dropped variant.
    EXPECT_EQ(slots[1]->variants->next, layer);
}

// Bytes from peers: random buffers never read past their end, and without
// the delta flag every value stays in its range.
// Values from a peer's change at the ends of their types, merged into a
// variant (offset 100, 100 on a 256 x 256 texture, rotation 3, scale 2,
// scroll 0.5): each is brought into its range before it is added, so the
// sanitizer build sees no overflow and the result is what the widest
// sensible change gives.
TEST_F(VariantSlots, ExtremeChangesMergeWithinRanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    struct extremecase
    {
        const char *what;
        // Also the number of the property's bit in changed, so code 3 has the flag 1 << 3.
        int code;                 // the property's packed code
        std::vector<float> floats;
        std::vector<int> ints;
        int dstoffset;            // the variant's offset before the merge (both axes)
        float scale;
        int rotation, offx, offy;
        float scroll, alphafront, alphaback, red;
    };
    // An offset of 100 - 300 is -200, which wraps to 56, and 1 << 20 is a whole number of 256s and
    // moves nothing. The int ends also leave 100, as the limit they are cut to is a multiple of
    // 256. Scale 2 times a huge or tiny change stops at 8 or 0.125. Values that are not finite act
    // as no change. Alpha -5 and 7 become 0 and 1, and red stops at 2.
    const extremecase cases[] = {
        {"offsets at the int ends", 3, {}, {most, least}, 100, 2, 3, 100, 100, 0.5f, 0.5f, 0, 1},
        {"offset far back", 3, {}, {-300, 1 << 20}, 100, 2, 3, 56, 100, 0.5f, 0.5f, 0, 1},
        {"offset of a script-set variant", 3, {}, {100, 100}, most, 2, 3, 100, 100, 0.5f, 0.5f, 0, 1},
        {"rotation up", 2, {}, {most}, 100, 2, 7, 100, 100, 0.5f, 0.5f, 0, 1},
        {"rotation down", 2, {}, {least}, 100, 2, 0, 100, 100, 0.5f, 0.5f, 0, 1},
        {"scale not a number", 1, {nan}, {}, 100, 2, 3, 100, 100, 0.5f, 0.5f, 0, 1},
        {"scale infinite", 1, {inf}, {}, 100, 2, 3, 100, 100, 0.5f, 0.5f, 0, 1},
        {"scale huge", 1, {1e30f}, {}, 100, 8, 3, 100, 100, 0.5f, 0.5f, 0, 1},
        {"scale tiny", 1, {1e-30f}, {}, 100, 0.125f, 3, 100, 100, 0.5f, 0.5f, 0, 1},
        {"scroll infinite", 4, {inf, nan}, {}, 100, 2, 3, 100, 100, 0.5f, 0.5f, 0, 1},
        {"alpha not numbers", 6, {nan, -inf}, {}, 100, 2, 3, 100, 100, 0.5f, 0.5f, 0, 1},
        {"alpha beyond", 6, {-5, 7}, {}, 100, 2, 3, 100, 100, 0.5f, 0, 1, 1},
        {"colour huge", 7, {1e30f, nan, -1}, {}, 100, 2, 3, 100, 100, 0.5f, 0.5f, 0, 2},
    };
    sizedslot square(256, 256);
    for(const extremecase &c : cases)
    {
        SCOPED_TRACE(c.what);
        growarray<uchar> bytes;
        bytes.add(uchar(c.code));
        for(int v : c.ints) appendpackedint(bytes, v);
        for(float v : c.floats) appendpackedfloat(bytes, v);
        bytes.add(0xFF);
        bytebuf in(bytes.begin(), bytes.length);
        vslot change;
        // Read as a delta, the way that keeps values outside the settings' ranges, so the merge
        // has to cope with them.
        ASSERT_TRUE(unpackvslot(in, change, true));
        // The flag is set even when the value is unusable, so the merge below really does handle
        // that property.
        ASSERT_EQ(change.changed, 1 << c.code);

        vslot dst;
        dst.offset[0] = dst.offset[1] = c.dstoffset;
        dst.rotation = 3;
        dst.scale = 2;
        dst.scroll[0] = 0.5f;
        mergevslot(dst, change, change.changed, &square.slot);
        EXPECT_EQ(dst.scale, c.scale);
        EXPECT_EQ(dst.rotation, c.rotation);
        EXPECT_EQ(dst.offset[0], c.offx);
        EXPECT_EQ(dst.offset[1], c.offy);
        EXPECT_EQ(dst.scroll[0], c.scroll);
        EXPECT_EQ(dst.scroll[1], 0.0f);
        EXPECT_EQ(dst.alphafront, c.alphafront);
        EXPECT_EQ(dst.alphaback, c.alphaback);
        EXPECT_EQ(dst.colorscale.x, c.red);
        EXPECT_EQ(dst.colorscale.y, 1.0f);
        // Only the colour row touches blue: its -1 becomes 0, and multiplying by that gives 0.
        EXPECT_EQ(dst.colorscale.z, c.code == 7 ? 0.0f : 1.0f);
    }

    // Without delta the same bytes give settings within the settings' ranges.
    growarray<uchar> bytes;
    // Offset, rotation and scale are written with falling codes, so the reader must take
    // properties in any order.
    bytes.add(3);
    appendpackedint(bytes, most);
    appendpackedint(bytes, least);
    bytes.add(2);
    appendpackedint(bytes, least);
    bytes.add(1);
    appendpackedfloat(bytes, nan);
    bytes.add(0xFF);
    bytebuf in(bytes.begin(), bytes.length);
    vslot v;
    ASSERT_TRUE(unpackvslot(in, v, false));
    // The largest int stops at the upper limit and the smallest at 0. The scale that is not a
    // number falls back to 1.
    EXPECT_EQ(v.offset[0], int(maxvslotoffset));
    EXPECT_EQ(v.offset[1], 0);
    EXPECT_EQ(v.rotation, 0);
    EXPECT_EQ(v.scale, 1.0f);
}

TEST_F(VariantSlots, RandomBytesUnpackWithinBounds)
{
    std::mt19937 rng(9);
    for(int i = 0; i < 2000; i++)
    {
        // From 0 to 47 bytes, so empty buffers and values cut short both occur.
        std::vector<uchar> bytes(rng() % 48);
        // About two bytes in three are 0 to 7, the known property codes, so that many buffers are
        // read beyond their first byte. The rest can be anything, including the end marker and
        // codes that are refused.
        for(uchar &b : bytes) b = uchar(rng() % 3 ? rng() % 8 : rng());
        bytebuf in(bytes.data(), int(bytes.size()));
        vslot v;
        // The result is ignored on purpose: a refused buffer must leave its values in range just
        // as an accepted one does.
        unpackvslot(in, v, false);
        EXPECT_LE(in.position, int(bytes.size()));
        EXPECT_GE(v.rotation, 0);
        EXPECT_LE(v.rotation, 7);
        EXPECT_GE(v.offset[0], 0);
        EXPECT_GE(v.offset[1], 0);
        EXPECT_EQ(v.layer, 0);   // no variants exist
        EXPECT_TRUE(!(v.scale < 0.125f) && !(v.scale > 8)) << v.scale;
    }
}
