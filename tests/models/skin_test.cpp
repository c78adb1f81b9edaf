// Model skins without GL: the option letters that pick a skin's shader and
// the parameter keys skins share.
#include <gtest/gtest.h>

#include <string>

#include "gl/texture.h"
#include "models/modelrender.h"
#include "testmodel.h"

namespace {

// One row of the letter table: setup changes a fresh pair of skins, then the letters of the first
// skin are compared with the expected string. The second skin is passed too, because a neighbour's
// normal map can change the first skin's letters.
struct lettercase
{
    const char *what;
    void (*setup)(modelskin &s, modelskin &other);
    const char *letters;
};

// No image is loaded into these here; the cases differ by which object a skin points to and by the
// type withalpha is given below.
gltexture nomasks, opaque, withalpha, masks, normalmap;

TEST(ModelSkin, OptionLettersPickTheShader)
{
    // The global is pointed at a local stand-by texture so that skins made with it count as having
    // no masks. It must be put back at the end, as other tests share it.
    gltexture *oldnotexture = notexture;
    notexture = &nomasks;
    withalpha.type = texturealpha;
    const lettercase cases[] = {
        {"an opaque diffuse texture", [](modelskin &, modelskin &) {}, "s"},
        {"a masks texture", [](modelskin &s, modelskin &) { s.masks = &masks; }, "ms"},
        {"fullbright", [](modelskin &s, modelskin &) { s.fullbright = 1; }, ""},
        {"fullbright with masks", [](modelskin &s, modelskin &) { s.fullbright = 1; s.masks = &masks; }, "m"},
        {"no specular", [](modelskin &s, modelskin &) { s.spec = 0.005f; }, ""},
        {"alpha tested", [](modelskin &s, modelskin &) { s.tex = &withalpha; }, "as"},
        {"alpha test off", [](modelskin &s, modelskin &) { s.tex = &withalpha; s.alphatest = 0; }, "s"},
        {"own normal map", [](modelskin &s, modelskin &) { s.normalmap = &normalmap; }, "qns"},
        {"another skin's normal map", [](modelskin &, modelskin &o) { o.normalmap = &normalmap; }, "qs"},
        {"normal maps off", [](modelskin &s, modelskin &) { s.normalmap = &normalmap; bumpmodels = 0; }, "s"},
        {"environment map", [](modelskin &s, modelskin &) { s.envmapmax = 0.5f; }, "es"},
        {"environment maps off", [](modelskin &s, modelskin &) { s.envmapmax = 0.5f; envmapmodels = 0; }, "s"},
        {"everything", [](modelskin &s, modelskin &) { s.tex = &withalpha; s.normalmap = &normalmap; s.envmapmax = 1; s.masks = &masks; }, "aqnems"},
    };
    for(const lettercase &c : cases)
    {
        SCOPED_TRACE(c.what);
        testmodel m("skins");
        animmodel::part &p = m.addpart();
        p.initskins(&opaque, notexture, 2);
        // Runs after initskins, so a case overrides only the fields it names and keeps the
        // defaults for the rest.
        c.setup(p.skins[0], p.skins[1]);
        // The longest result, "aqnems", takes six letters and a terminator, seven of the eight
        // bytes.
        char letters[8];
        skinshaderletters(p.skins[0], letters);
        EXPECT_STREQ(letters, c.letters);
        // Two cases switch one of these globals to 0, so both are set back to 1 before the next
        // case.
        bumpmodels = envmapmodels = 1;
    }
    notexture = oldnotexture;
}

TEST(ModelSkin, EqualParametersShareOneKey)
{
    testmodel a("a"), b("b");
    animmodel::part &pa = a.addpart(), &pb = b.addpart();
    pa.initskins(&opaque, &masks, 3);
    // This skin's masks differ from those of the first model, yet its key must come out the same.
    pb.initskins(&opaque, &opaque, 1);
    pa.skins[1].glow = 2;
    // Textures and flags are not parameters: only the 13 floats count.
    pa.skins[2].cullface = false;
    bindskinkeys(&pa);
    bindskinkeys(&pb);
    // The keys are pointers, so equality here means one shared block, not two blocks with equal
    // contents.
    EXPECT_EQ(pa.skins[0].key, pa.skins[2].key);
    EXPECT_EQ(pa.skins[0].key, pb.skins[0].key) << "keys are shared between models";
    EXPECT_NE(pa.skins[0].key, pa.skins[1].key);
    // A key is made with the values of a new skin's block and no version.
    EXPECT_EQ(*pa.skins[1].key, -1);
}

} // namespace
