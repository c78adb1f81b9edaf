// The model table, loading through the loader slots, the preload queue, the
// map-model table and its commands, entity sizes and the skin search.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "gl/gl.h"
#include "gl/texture.h"
#include "world/raycast.h"
#include "models/animmodel.h"
#include "nullgl.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/files.h"
#include "testfiles.h"
#include "testmodel.h"
#include "ui/console.h"
#include "world/entities.h"

namespace {

// Models of the test format under the loader slot of one type: a name loads
// when a test file of that name exists.
int loaderruns = 0;
// Counts nested loads that ran while identflags carried identoverridden. Only the configure
// callback below raises it.
int overridden = 0;
model *othermodel = nullptr;
bool loadsother = false;

// Hands back a new model even for an unknown name. In that case only defaultfiles is emptied, so
// the failure shows up after the loader has returned and loadmodel has to deal with a model that
// cannot load.
model *testloader(const char *name)
{
    // Counted before the name is looked up, so loaderruns tells attempts and not successes.
    loaderruns++;
    testmodel *m = new testmodel(name);
    m->defaultfiles = {name};
    if(loadsother)
        m->configure = [](testmodel *) {
            // The result goes to a global because the callback runs inside the outer loadmodel,
            // where the test cannot see a return value.
            othermodel = loadmodel("table/other");
            if(identflags & identoverridden) overridden++;
        };
    for(const testfile &f : testfiles()) if(f.name == name) return m;
    m->defaultfiles.clear();
    return m;
}

class ModelTable : public testing::Test
{
protected:
    // The loader slots are global, so each test puts back what it found.
    modelloader saved[nummodeltypes];

    void SetUp() override
    {
        initargidents();
        usenullgl();
        // With the other slots empty, testloader is the only loader that can answer, and
        // loaderruns accounts for each loader call.
        for(int i = 0; i < nummodeltypes; i++)
        {
            saved[i] = modelloaders[i];
            modelloaders[i] = nullptr;
        }
        modelloaders[modelsmd] = testloader;
        loaderruns = overridden = 0;
        loadsother = false;
        othermodel = nullptr;
        // The loader matches these names exactly. Names such as table/missing, table/gone and
        // table/bad are left out so that loading them fails.
        for(const char *name : {"table/a", "table/b", "table/other"}) testfiles().push_back({name, {12}});
    }
    void TearDown() override
    {
        // The rows hold plain model pointers, so they are dropped before the models they point to.
        mapmodels.shrink(0);
        clearmodels();
        testfiles().clear();
        for(int i = 0; i < nummodeltypes; i++) modelloaders[i] = saved[i];
        // addent made these with new and the list holds only pointers, so they are deleted before
        // it is emptied.
        for(worldent *e : worldents) delete e;
        worldents.shrink(0);
        clearnullgltextures();
    }

    // Goes through the script command, as a map's settings would. The name is pasted in unquoted,
    // so an empty one runs mmodel with no argument; rows are numbered from 0 in call order.
    void addmapmodel(const char *name) { runscript(("mmodel " + std::string(name)).c_str()); }
    // For a map-model entity attr2 is the row in the map-model table.
    void addent(int type, int attr2)
    {
        worldent *e = new worldent();
        e->type = uchar(type);
        e->attr2 = short(attr2);
        worldents.add(e);
    }
    // Copies the script's result before freeing it. A null result and an empty one both come back
    // as "".
    std::string run(const char *script)
    {
        char *text = runscriptstr(script);
        std::string s = text ? text : "";
        deletearray(text);
        return s;
    }
};

const char *newestline() { return conlines.count ? conlines.line(0).text : ""; }

TEST_F(ModelTable, LoadingByName)
{
    // Refused before any loader runs.
    int oldflags = identflags;
    for(const char *name : {"", "../a", "table/../../a", "/table/a", "\\a", "c:a", "a/.."})
        EXPECT_EQ(loadmodel(name), nullptr) << name;
    // table/a would load otherwise, so the null here can only come from the nonzero worker count.
    lightworkercount = 2;
    EXPECT_EQ(loadmodel("table/a"), nullptr);
    lightworkercount = 0;
    EXPECT_EQ(loaderruns, 0);

    // Loaded once, then found.
    model *a = loadmodel("table/a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(loaderruns, 1);
    EXPECT_EQ(identflags, oldflags);
    EXPECT_EQ(loadmodel("table/a"), a);
    EXPECT_EQ(loaderruns, 1);
    ASSERT_NE(findloadedmodel("table/a"), nullptr);
    // findloadedmodel returns a pointer to the table's entry, hence the extra dereference.
    EXPECT_EQ(*findloadedmodel("table/a"), a);
    // The sizes expected in EntitySizes rest on this factor: a box 16 units wide becomes 4.
    EXPECT_FLOAT_EQ(a->scale, 0.25f);

    // A name no loader reads leaves nothing behind, and is tried again.
    EXPECT_EQ(loadmodel("table/missing"), nullptr);
    EXPECT_EQ(loadmodel("table/missing"), nullptr);
    // One run for table/a and one for each failed try: a failure is not remembered.
    EXPECT_EQ(loaderruns, 3);
    EXPECT_EQ(findloadedmodel("table/missing"), nullptr);
    EXPECT_EQ(loadingmodel, nullptr);
    EXPECT_EQ(modeltable.count, 1);

    // A model's own loading cannot load another model.
    loadsother = true;
    // Starts out non-null, so finding null afterwards proves that the nested call ran and was
    // refused.
    othermodel = a;
    ASSERT_NE(loadmodel("table/b"), nullptr);
    EXPECT_EQ(othermodel, nullptr);
    // The configuration ran as map settings do, and the flag is back.
    EXPECT_EQ(overridden, 1);
    EXPECT_EQ(identflags, oldflags);
    EXPECT_EQ(findloadedmodel("table/other"), nullptr);
    loadsother = false;

    // Empty slots are skipped: with none at all nothing loads.
    modelloaders[modelsmd] = nullptr;
    // table/other has a test file, so the null is due to the empty slots and not to the name.
    EXPECT_EQ(loadmodel("table/other"), nullptr);
}

TEST_F(ModelTable, LoadingByRow)
{
    addmapmodel("table/a");
    addmapmodel("table/missing");
    // Rows 0 and 2 share one name, and so one model, but each row keeps its own pointer.
    addmapmodel("table/a");
    // With a null name the row supplies it; a row outside the table gives null.
    EXPECT_EQ(loadmodel(nullptr, 5), nullptr);
    EXPECT_EQ(loadmodel(nullptr, -1), nullptr);
    model *a = loadmodel(nullptr, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(mapmodels[0].m, a);
    // Loading through row 0 does not fill the other row of the same name.
    EXPECT_EQ(mapmodels[2].m, nullptr);
    EXPECT_EQ(loadmodel(nullptr, 1), nullptr);
    // A row that already has a model keeps it.
    testmodel other("table/x");
    // other lives on the stack, so the row must let go of it before the test ends.
    mapmodels[2].m = &other;
    EXPECT_EQ(loadmodel(nullptr, 2), &other);
    // With both given, the name decides what is returned and the row is filled only if it was
    // empty.
    EXPECT_EQ(loadmodel("table/a", 2), a);
    EXPECT_EQ(mapmodels[2].m, &other);
    mapmodels[2].m = nullptr;
    EXPECT_EQ(loadmodel("table/a", 2), a);
    EXPECT_EQ(mapmodels[2].m, a);

    // Clearing the model empties both rows; the next load by row reads it again.
    runscript("clearmodel table/a");
    EXPECT_STREQ(newestline(), "cleared model table/a");
    EXPECT_EQ(mapmodels[0].m, nullptr);
    EXPECT_EQ(mapmodels[2].m, nullptr);
    EXPECT_EQ(findloadedmodel("table/a"), nullptr);
    int runs = loaderruns;
    ASSERT_NE(loadmodel(nullptr, 2), nullptr);
    // One more run shows that the model itself was dropped, not just the pointers in the rows.
    EXPECT_EQ(loaderruns, runs + 1);
    runscript("clearmodel nosuch");
    EXPECT_STREQ(newestline(), "model nosuch is not loaded");
}

TEST_F(ModelTable, PreloadQueue)
{
    ASSERT_NE(loadmodel("table/a"), nullptr);
    preloadmodel("table/a");
    preloadmodel("");
    preloadmodel(nullptr);
    preloadmodel("table/b");
    preloadmodel("table/gone");
    preloadmodel("table/lost");
    // Map changes that load no map queue the same names again.
    preloadmodel("table/gone");
    preloadmodel("table/b");
    int runs = loaderruns;
    coninfo("before");
    flushpreloadedmodels();
    // The three runs are table/b, table/gone and table/lost. The loaded table/a, the empty and
    // null names and the two repeats cost nothing.
    EXPECT_EQ(loaderruns, runs + 3);
    EXPECT_NE(findloadedmodel("table/b"), nullptr);
    // Failures are reported in queue order, once per name, so the older line names table/gone.
    EXPECT_STREQ(conlines.line(1).text, "could not load model: table/gone");
    EXPECT_STREQ(conlines.line(0).text, "could not load model: table/lost");
    EXPECT_FLOAT_EQ(loadprogress, 0);
    // The queue is empty afterwards.
    coninfo("after");
    flushpreloadedmodels();
    EXPECT_STREQ(newestline(), "after");
    EXPECT_EQ(loaderruns, runs + 3);
    // Emptied without loading.
    preloadmodel("table/c");
    clearmodelpreloads();
    flushpreloadedmodels();
    EXPECT_STREQ(newestline(), "after");
    EXPECT_EQ(loaderruns, runs + 3);
}

TEST_F(ModelTable, PreloadMapModels)
{
    addmapmodel("table/a");
    addmapmodel("table/bad");
    addmapmodel("");
    // Rows 0 to 2 exist, so 3 and 7 miss the table, 1 names a model that fails and 2 has an empty
    // name. The light's 5 must not be taken for a row.
    for(int attr2 : {-1, 0, 7, 0, 1, 3, 2}) addent(entmapmodel, attr2);
    addent(entlight, 5);
    coninfo("before");
    // With both flags off the model is still loaded, but nothing is reported and no bih is built.
    preloadmapmodels(false, false);
    EXPECT_STREQ(newestline(), "before");
    ASSERT_NE(mapmodels[0].m, nullptr);
    EXPECT_EQ(mapmodels[0].m->bih, nullptr);
    EXPECT_FLOAT_EQ(loadprogress, 0);

    preloadmapmodels(true, true);
    // The messages follow the entity order 7, 1, 3. The -1 and the empty name of row 2 add no line
    // of their own between or after them.
    EXPECT_STREQ(conlines.line(2).text, "could not find map model: 7");
    EXPECT_STREQ(conlines.line(1).text, "could not load model: table/bad");
    EXPECT_STREQ(conlines.line(0).text, "could not find map model: 3");
    // The model was already loaded by the first call, and its bih is still added now.
    EXPECT_NE(mapmodels[0].m->bih, nullptr);
}

TEST_F(ModelTable, MapModelCommands)
{
    for(const char *name : {"a", "b", "c", "d", "e"}) addmapmodel(name);
    // This command takes three numbers before the name, and what follows the name is dropped. The
    // new row is number 5, after the five above.
    runscript("mapmodel 1 2 3 table/a ignored");
    EXPECT_EQ(run("nummapmodels"), "6");
    EXPECT_EQ(run("mapmodelname 5"), "table/a");
    EXPECT_EQ(run("mapmodelname 6"), "");
    EXPECT_EQ(run("mapmodelname -1"), "");
    EXPECT_EQ(run("mapmodelloaded 5"), "0");
    ASSERT_NE(loadmodel(nullptr, 5), nullptr);
    EXPECT_EQ(run("mapmodelloaded 5"), "1");
    EXPECT_EQ(run("mapmodelloaded -1"), "0");
    ASSERT_NE(getmminfo(5), nullptr);
    EXPECT_STREQ(getmminfo(5)->name, "table/a");
    EXPECT_EQ(getmminfo(6), nullptr);

    // In a map or model configuration the table is cut, never grown.
    int oldflags = identflags;
    identflags |= identoverridden;
    // Six rows are cut to 2; asking for 9 leaves 2, and -1 counts as 0.
    EXPECT_EQ(run("mapmodelreset 2; nummapmodels"), "2");
    EXPECT_EQ(run("mapmodelreset 9; nummapmodels"), "2");
    EXPECT_EQ(run("mapmodelreset -1; nummapmodels"), "0");
    identflags = oldflags;
}

TEST_F(ModelTable, EntitySizes)
{
    testfiles().push_back({"table/crate", {12}, 1, {}, vec3f(-8, -4, 0), vec3f(8, 4, 8)});
    testfiles().push_back({"table/flat", {12}, 1, {}, vec3f(-4, -4, 0), vec3f(4, 4, 0.4f)});
    struct sizecase
    {
        const char *what, *name;
        int kind;
        bool ellipse;
        int collidetype;
        float radius, xradius, yradius, eyeheight, headroom;
    } cases[] = {
        // The crate is 4 x 2 x 2 after scaling, standing on its origin.
        {"movable box", "table/crate", physmovable, false, collideorientedbox, std::sqrt(5.0f), 2, 1, 1.8f, 0.2f},
        {"movable ellipse", "table/crate", physmovable, true, collideellipse, 2, 2, 1, 1.8f, 0.2f},
        {"player", "table/crate", physplayer, false, collideellipse, 2, 2, 1, 1.8f, 0.2f},
        // 0.1 high: both heights grow by half the shortfall to 0.5.
        {"flat", "table/flat", physplayer, false, collideellipse, 1, 1, 1, 0.09f + 0.2f, 0.01f + 0.2f},
    };
    for(const sizecase &c : cases)
    {
        model *m = loadmodel(c.name);
        ASSERT_NE(m, nullptr) << c.what;
        // The crate stays loaded between cases, so the flag is set anew on the shared model each
        // time. The player case leaves it false and still expects an ellipse.
        m->ellipsecollide = c.ellipse;
        dynent d;
        d.kind = uchar(c.kind);
        // Starts as an ellipse, so the box case passes only if setbbfrommodel changes it.
        d.collidetype = collideellipse;
        setbbfrommodel(&d, c.name);
        EXPECT_EQ(d.collidetype, c.collidetype) << c.what;
        // The crate's half sizes are 2 and 1. A box takes the half diagonal, sqrt(4 + 1); an
        // ellipse takes the larger half, 2.
        EXPECT_FLOAT_EQ(d.radius, c.radius) << c.what;
        EXPECT_FLOAT_EQ(d.xradius, c.xradius) << c.what;
        EXPECT_FLOAT_EQ(d.yradius, c.yradius) << c.what;
        // The height is split nine to one: 2 gives 1.8 and 0.2. The flat model's 0.1 gives 0.09
        // and 0.01, and half of the missing 0.4 goes to each.
        EXPECT_NEAR(d.eyeheight, c.eyeheight, 1e-5f) << c.what;
        EXPECT_NEAR(d.headroom, c.headroom, 1e-5f) << c.what;
    }
    dynent d;
    d.radius = 7;
    setbbfrommodel(&d, "table/none");
    // A model that does not load leaves the entity as it was.
    EXPECT_EQ(d.radius, 7);

    float height = 1;
    modelheight(height, "table/crate");
    // The crate's scaled height is added to what was there: 1 + 2 = 3.
    EXPECT_FLOAT_EQ(height, 3);
    modelheight(height, "table/none");
    EXPECT_FLOAT_EQ(height, 3);
}

TEST_F(ModelTable, SkinSearch)
{
    // The process id keeps test runs side by side out of each other's folder.
    std::string root = std::string(testing::TempDir()) + "ghskins_" + std::to_string(getpid());
    std::string models = root + "/packages/models";
    ASSERT_EQ(system(("rm -rf '" + root + "' && mkdir -p '" + models + "/p/a' '" + models + "/p/b' '" + models +
                      "/p/c' '" + models + "/q'").c_str()), 0);
    auto png = [&](const std::string &path) {
        std::string cmd = "convert -size 2x2 xc:red '" + models + "/" + path + "'";
        ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    };
    png("p/a/skin.png");
    png("p/a/masks.png");
    png("p/b/skin.jpg");
    // p/b has the skin in both formats, which shows that the jpg is preferred.
    png("p/b/skin.png");
    png("p/skin.png");
    png("p/masks.jpg");
    png("q/masks.png");
    ASSERT_TRUE(registerpackagefolder(root.c_str()));
    struct skincase
    {
        const char *dir, *altdir, *skin, *masks;
    } cases[] = {
        {"p/a", "p", "p/a/skin.png", "p/a/masks.png"},
        {"p/b", "p", "p/b/skin.jpg", "p/masks.jpg"},
        {"p/c", "p", "p/skin.png", "p/masks.jpg"},
        // No skin: the masks are not looked for.
        {"q", "", nullptr, nullptr},
    };
    for(const skincase &c : cases)
    {
        gltexture *skin = nullptr, *masks = nullptr;
        // Skin and masks are searched separately, dir before altdir: p/b uses its own skin with
        // the masks of p. Whatever is not found ends up as notexture, not null.
        loadskin(c.dir, c.altdir, skin, masks);
        auto named = [](const char *path) { return std::string("packages/models/") + path; };
        if(c.skin) EXPECT_EQ(skin->name, named(c.skin)) << c.dir;
        else EXPECT_EQ(skin, notexture) << c.dir;
        if(c.masks) EXPECT_EQ(masks->name, named(c.masks)) << c.dir;
        else EXPECT_EQ(masks, notexture) << c.dir;
    }
    EXPECT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
}

} // namespace
