// Model scripts: animation name patterns, the generic mdl commands and the
// per-type configuration commands acting on the model each type loads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "gl/gl.h"
#include "gl/texture.h"
#include "models/modelloader.h"
#include "nullgl.h"
#include "script/script.h"
#include "shared/files.h"
#include "testmodel.h"
#include "ui/console.h"

namespace {

// Copies the result so that the array the script call returned can be freed here. A null result
// becomes an empty string, so a command that gives no text compares equal to "".
std::string run(const char *script)
{
    char *text = runscriptstr(script);
    std::string s = text ? text : "";
    deletearray(text);
    return s;
}

// Gives "" instead of null when the console holds no line, so that a failed EXPECT_STREQ prints a
// plain mismatch.
const char *newestline() { return conlines.count ? conlines.line(0).text : ""; }

// A mesh group with named bones.
struct bonegroup : testmeshgroup
{
    // A bone's index is its place in this list: head is bone 2, which the adjustment test relies
    // on.
    std::vector<std::string> bones{"root", "spine", "head"};
    int findbone(const char *name) const override
    {
        for(size_t i = 0; i < bones.size(); i++) if(bones[i] == name) return int(i);
        return -1;
    }
    bool hasskeleton() const override { return true; }
    // Knows one path only, so another file name makes the load fail. The frames it reports, 10
    // starting at 4, are what the expected animation ranges are worked out from.
    bool loadanim(const char *path, int &frame, int &numframes) override
    {
        if(std::string(path) != "packages/models/cfg/walk.anim") return false;
        frame = 4;
        numframes = 10;
        return true;
    }
};

class ModelConfig : public testing::Test
{
protected:
    testmodel *m = nullptr;
    bonegroup group;

    void SetUp() override
    {
        initargidents();
        usenullgl();
        // a.obj has two meshes and so gives a part two skins, while b.obj has one; the skin checks
        // tell the parts apart by this.
        testfiles().push_back({"packages/models/cfg/a.obj", {2, 2}, 5});
        testfiles().push_back({"packages/models/cfg/b.obj", {2}, 5});
        m = new testmodel("cfg");
    }
    void TearDown() override
    {
        // The loader states are global and outlive the test, so they must let go of m before it is
        // deleted.
        for(modelloaderstate &s : modelloaders_state) s.loading = nullptr;
        loadingmodel = nullptr;
        // The group is a member of the fixture and not allocated on its own, so it is detached
        // before the parts go with m.
        for(animmodel::part *p : m->parts) if(p->meshes == &group) p->meshes = nullptr;
        delete m;
        group.meshes.shrink(0);
        clearmodels();
        testfiles().clear();
        clearnullgltextures();
    }
    // Starts loading m as a model of the type, its folder set as the
    // configuration run sets it.
    void loading(int type)
    {
        modelloaders_state[type].loading = m;
        formatfixed(modelloaders_state[type].dir, "packages/models/cfg");
    }
};

// Alternatives are split at | and one that matches nothing adds nothing. The space in "hold *"
// matters, since "hold*" finds no name. A lone * leaves out 7 to 20 and 30 to 33, the ids that the
// hold, attack, gun and vwep patterns find.
TEST(AnimNames, Patterns)
{
    initargidents();
    struct
    {
        const char *pattern, *ids;
    } cases[] = {
        {"attack *", "14 15 16 17 18 19 20"},
        {"gun *|vwep *", "30 31 32 33"},
        {"hold*", ""},
        {"hold *", "7 8 9 10 11 12 13"},
        {"idle", "2"},
        {"dead|dying", "0 1"},
        {"*", "0 1 2 3 4 5 6 21 22 23 24 25 26 27 28 29 34 35 36 37"},
        {"nosuch|", ""},
    };
    for(auto &c : cases)
        EXPECT_EQ(run((std::string("findanims \"") + c.pattern + "\"").c_str()), c.ids) << c.pattern;
}

TEST_F(ModelConfig, GenericCommands)
{
    EXPECT_EQ(run("mdlname"), "");
    EXPECT_STREQ(newestline(), "not loading a model");
    // The generic commands go by this pointer and not by the per-type loader states, so no type
    // has to be set up here.
    loadingmodel = m;
    m->addfilepart("packages/models/cfg/a.obj");
    EXPECT_EQ(run("mdlname"), "cfg");
    // Zero asks for the default: spec 1, ambient 0.3 and glow 3, with a delta of -3 that leads
    // back to the given 0. An alpha test above 1 is capped at 1.
    runscript("mdlspec 0; mdlambient 0; mdlglow 0 0 0; mdlalphatest 2.5");
    const modelskin &s = m->parts[0]->skins[0];
    EXPECT_FLOAT_EQ(s.spec, 1);
    EXPECT_FLOAT_EQ(s.ambient, 0.3f);
    EXPECT_FLOAT_EQ(s.glow, 3);
    EXPECT_FLOAT_EQ(s.glowdelta, -3);
    EXPECT_FLOAT_EQ(s.alphatest, 1);
    // A negative spec means none at all, unlike 0, which means the default. The scale of -10 is
    // not taken over and leaves 1.
    runscript("mdlspec -5; mdlalphatest -1; mdlscale -10; mdlbb 2 3 0.5; mdltrans 1 2 3");
    EXPECT_FLOAT_EQ(s.spec, 0);
    EXPECT_FLOAT_EQ(s.alphatest, 0);
    EXPECT_FLOAT_EQ(m->scale, 1);
    EXPECT_FLOAT_EQ(m->collideheight, 3);
    EXPECT_FLOAT_EQ(m->translate.z, 3);
}

TEST_F(ModelConfig, TypeAndPartChecks)
{
    // No model of the type loading, or another type's command.
    runscript("objspec * 50");
    EXPECT_STREQ(newestline(), "not loading an obj");
    loading(modelobj);
    runscript("md3load x.md3");
    EXPECT_STREQ(newestline(), "not loading an md3");
    EXPECT_TRUE(m->parts.empty());
    // A general command before the first part is refused.
    runscript("objspec * 50");
    EXPECT_STREQ(newestline(), "not loading an obj");
    // The third path climbs out of packages/models/cfg by three folders, which leaves etc/passwd
    // in the message. The failed load still appends a part, one without meshes.
    runscript("objload a.obj; objload b.obj; objload ../../../etc/passwd");
    ASSERT_EQ(m->parts.length, 3);
    EXPECT_FLOAT_EQ(m->parts[0]->pitchscale, 1);
    EXPECT_FLOAT_EQ(m->parts[1]->pitchscale, 0);
    EXPECT_EQ(m->parts[2]->meshes, nullptr);
    EXPECT_STREQ(newestline(), "could not load etc/passwd");
    // Drops the part without meshes, so that the last one is b.obj's again and the link checks
    // below run with parts 0 and 1.
    delete m->parts.pop();
    EXPECT_EQ(m->parts.last()->skins.length, 1);
    runscript("iqmlink 0 1 tag");
    EXPECT_STREQ(newestline(), "not loading an iqm");
    // Both link indices must name existing parts: 5 is past the end and -1 before the start, and
    // both get the same message.
    runscript("objlink 0 5 tag");
    EXPECT_STREQ(newestline(), "no models loaded to link");
    runscript("objlink -1 0 tag");
    EXPECT_STREQ(newestline(), "no models loaded to link");
}

TEST_F(ModelConfig, SkinsAndPitch)
{
    loading(modelobj);
    runscript("objload a.obj");
    modelskin *s = m->parts[0]->skins.buf;
    // The rows run in order on the same skins, so each expectation includes what earlier rows
    // left. After "* 50" has set both to 0.5, mesh1 alone goes to 0.2, and an unknown mesh name
    // changes neither.
    struct
    {
        const char *cmd;
        float spec0, spec1;
    } specs[] = {
        {"objspec * 0", 1, 1}, {"objspec * -5", 0, 0}, {"objspec * 50", 0.5f, 0.5f},
        {"objspec mesh1 20", 0.5f, 0.2f}, {"objspec nomesh 90", 0.5f, 0.2f},
    };
    for(auto &c : specs)
    {
        runscript(c.cmd);
        EXPECT_FLOAT_EQ(s[0].spec, c.spec0) << c.cmd;
        EXPECT_FLOAT_EQ(s[1].spec, c.spec1) << c.cmd;
    }
    runscript("objambient * 0; objalphatest * 1.5; objnoclip mesh0 1");
    EXPECT_FLOAT_EQ(s[0].ambient, 0.3f);
    EXPECT_FLOAT_EQ(s[1].alphatest, 1);
    EXPECT_TRUE(m->parts[0]->meshes->meshes[0]->noclip);
    EXPECT_FALSE(m->parts[0]->meshes->meshes[1]->noclip);
    // With both limits 0 the full turn is scaled and offset: -360 * 0.5 + 10 = -170 and 360 * 0.5
    // + 10 = 190. Limits that are given, such as -30 and 40, are used as they stand.
    struct
    {
        const char *cmd;
        float min, max;
    } pitches[] = {
        {"objpitch 1 0 0 0", -360, 360}, {"objpitch 0.5 10 0 0", -170, 190}, {"objpitch 1 0 -30 40", -30, 40},
    };
    for(auto &c : pitches)
    {
        runscript(c.cmd);
        EXPECT_FLOAT_EQ(m->parts[0]->pitchmin, c.min) << c.cmd;
        EXPECT_FLOAT_EQ(m->parts[0]->pitchmax, c.max) << c.cmd;
    }
}

// Negative offsets count back from the end: of 10 frames, -2 starts at 8 and leaves 2. A start
// past the end is held at the last frame, one before the beginning at 0, and the range never drops
// below 1 in these cases.
TEST(SkelAnimRange, Offsets)
{
    struct
    {
        int s, e, start, range;
    } cases[] = {
        {3, 0, 3, 7}, {-2, 0, 8, 2}, {20, 0, 9, 1}, {0, -3, 0, 7}, {0, -20, 0, 1}, {0, 4, 0, 4}, {-20, 0, 0, 10},
    };
    for(auto &c : cases)
    {
        int start, range;
        skelanimrange(100, 10, c.s, c.e, start, range);
        EXPECT_EQ(start, 100 + c.start) << c.s << " " << c.e;
        EXPECT_EQ(range, c.range) << c.s << " " << c.e;
    }
}

TEST_F(ModelConfig, SkeletalCommands)
{
    loading(modeliqm);
    animmodel::part &p = m->addpart();
    group.frames = 20;
    p.meshes = &group;
    p.initskins();
    runscript("iqmadjust \"\" 1 2 3 4 8 12");
    EXPECT_TRUE(modelloaders_state[modeliqm].adjustments.empty());
    // The list is indexed by bone, so adjusting head, bone 2, grows it to three entries, with the
    // skipped ones neutral. The translation is divided by 4: 4 8 12 becomes 1 2 3.
    runscript("iqmadjust head 1 2 3 4 8 12");
    growarray<skeladjust> &adj = modelloaders_state[modeliqm].adjustments;
    ASSERT_EQ(adj.length, 3);
    EXPECT_FLOAT_EQ(adj[0].yaw, 0);
    EXPECT_FLOAT_EQ(adj[2].roll, 3);
    EXPECT_FLOAT_EQ(adj[2].translate.x, 1);
    EXPECT_FLOAT_EQ(adj[2].translate.y, 2);
    EXPECT_FLOAT_EQ(adj[2].translate.z, 3);
    runscript("iqmadjust neck 1 2 3 4 8 12");
    EXPECT_STREQ(newestline(), "could not find bone neck to adjust");

    // walk.anim reports 10 frames from frame 4, so a start of -2 gives 4 + 8 = 12 with 2 frames
    // left. The unknown name beside idle does not stop idle, animation 2, from being set.
    runscript("iqmanim \"idle|nosuch\" walk.anim 10 0 -2 0");
    ASSERT_NE(p.anims[0], nullptr);
    ASSERT_EQ(p.anims[0][2].length, 1);
    EXPECT_EQ(p.anims[0][2][0].frame, 12);
    EXPECT_EQ(p.anims[0][2][0].range, 2);
    runscript("iqmanim idle run.anim");
    EXPECT_STREQ(newestline(), "could not load iqm anim file packages/models/cfg/run.anim");
    // The file loads this time, so the message is about the name: a bare hold matches no
    // animation, as the names found by "hold *" have more after it.
    runscript("iqmanim hold walk.anim");
    EXPECT_STREQ(newestline(), "could not find animation hold");

    runscript("iqmanimpart \"spine !head\"");
    EXPECT_EQ(p.numanimparts, 2);
    runscript("iqmanimpart \"spine neck\"");
    EXPECT_STREQ(newestline(), "could not find bone neck for anim part mask [spine neck]");
    // Repeats the command until the limit is hit; the refused part must leave the count at
    // maxanimparts.
    runscript("iqmanimpart root; iqmanimpart root");
    EXPECT_STREQ(newestline(), "too many animation parts");
    EXPECT_EQ(p.numanimparts, maxanimparts);

    runscript("iqmpitch neck 1 0 0 0");
    EXPECT_STREQ(newestline(), "could not find bone neck to pitch");
    // Both names are bones of the group, yet a pitch target is looked up separately, so a bone
    // called head does not serve as one.
    runscript("iqmpitchcorrect spine head 1 0 0");
    EXPECT_STREQ(newestline(), "\f" "rcould not find pitch target head to pitch correct spine");
    runscript("iqmtag neck tag_x 0 0 0 0 0 0");
    EXPECT_STREQ(newestline(), "could not find bone neck for tag tag_x");
}

// The test format as the obj type: its configuration script is
// "packages/models/<name>/obj.cfg".
struct cfgobj : vertloader<cfgobj, testmodel>
{
    static constexpr int modeltypeid = modelobj;
    explicit cfgobj(const char *name) : vertloader<cfgobj, testmodel>(name) {}
};
// Starts at a value that neither a clear nor a set bit can give, so a script that never reached
// testpersistbit would show up.
int persistseen = -1;
ICOMMAND(testpersistbit, "", (), persistseen = identflags & identpersist);

TEST(ModelConfigFile, RunsTheTypesScript)
{
    initargidents();
    usenullgl();
    // The process id keeps test runs going on at the same time out of each other's folders.
    std::string root = std::string(testing::TempDir()) + "ghmodelcfg_" + std::to_string(getpid());
    std::string folder = root + "/packages/models/crate";
    ASSERT_EQ(system(("rm -rf '" + root + "' && mkdir -p '" + folder + "'").c_str()), 0);
    // Only the script is a real file; the meshes come from testfiles(). It opens with another
    // type's command to show that a refused line does not stop those after it.
    std::ofstream(folder + "/obj.cfg") << "md3load x.md3\nobjload a.obj\nobjload b.obj 45\nobjspec * 50\n"
                                          "objpitch 0.5 10 0 0\nobjlink 0 1 tag_top\ntestpersistbit\n";
    ASSERT_TRUE(registerpackagefolder(root.c_str()));
    testfiles().push_back({"packages/models/crate/a.obj", {2}, 1, {{"tag_top", vec3f(0, 0, 4)}}});
    testfiles().push_back({"packages/models/crate/b.obj", {2}});
    modelloader saved = modelloaders[modelobj];
    modelloaders[modelobj] = [](const char *name) -> model * { return new cfgobj(name); };
    int oldflags = identflags;
    // Set beforehand so that the test can see it cleared while the script runs and set again once
    // loadmodel returns.
    identflags |= identpersist;
    model *m = loadmodel("crate");
    EXPECT_EQ(identflags & identpersist, identpersist);
    identflags = oldflags;
    // The loader and the flags are put back before the first ASSERT on the model, which would
    // leave the test early and pass the changes on to later tests.
    modelloaders[modelobj] = saved;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(persistseen, 0);
    EXPECT_EQ(modelloaders_state[modelobj].loading, nullptr);
    animmodel *am = static_cast<animmodel *>(m);
    ASSERT_EQ(am->parts.length, 2);
    // The commands act on the part loaded last, so objspec and objpitch reach b.obj's part and
    // a.obj's keeps its default spec.
    EXPECT_FLOAT_EQ(am->parts[1]->skins[0].spec, 0.5f);
    EXPECT_FLOAT_EQ(am->parts[0]->skins[0].spec, 1);
    EXPECT_FLOAT_EQ(am->parts[1]->pitchmin, -170);
    EXPECT_FLOAT_EQ(am->parts[1]->pitchmax, 190);
    EXPECT_EQ(am->parts[0]->links.length, 1);
    // Looks through the whole console, since the refusal came from the script's first line and
    // later output may have followed it.
    bool refused = false;
    for(int i = 0; i < conlines.count; i++) refused |= !strcmp(conlines.line(i).text, "not loading an md3");
    EXPECT_TRUE(refused);
    clearmodels();
    testfiles().clear();
    clearnullgltextures();
    EXPECT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
}

} // namespace
