// The game's shipped sounds: the generator writes exactly the committed
// files, ffprobe reads every registered sample, and the sound numbers the
// game plays name the sounds they stand for.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/tables.h"
#include "script/script.h"
#include "shell/sound.h"
#include "shell/sound_local.h"
#include "testfiles.h"

namespace
{
    const std::string source = GLIMMERHAVN_SOURCE;

    std::vector<std::string> filesin(const std::string &folder)
    {
        std::vector<std::string> out;
        if(DIR *d = opendir(folder.c_str()))
        {
            while(dirent *e = readdir(d)) if(e->d_name[0] != '.') out.push_back(e->d_name);
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // The game sound table as data/sounds.cfg registers it.
    struct shippedsounds : testing::Test
    {
        void SetUp() override
        {
            initargidents();
            runscript("soundreset");
            std::string cfg = readfile(source + "/data/sounds.cfg");
            ASSERT_FALSE(cfg.empty());
            runscript(cfg.c_str());
        }
        // The sample names go too (the mixer is never opened here).
        void TearDown() override { clearsoundtables(); }

        // The sample name of the first slot of game sound n, "" for none.
        static std::string samplename(int n)
        {
            if(!gamesounds.configs.inrange(n)) return "";
            const soundconfig &c = gamesounds.configs[n];
            if(!gamesounds.slots.inrange(c.firstslot)) return "";
            return gamesounds.slots[c.firstslot].sample->key;
        }
    };
}

// Regenerated from the script, every sound and the table come out byte for
// byte as committed, and no committed sound is left over from older runs.
TEST(shippedsoundfiles, generatorwritesthecommittedfiles)
{
    if(!havetool("sox")) SKIP_MISSING("sox is not installed");
    std::string root = testing::TempDir() + "gensounds_" + std::to_string(getpid());
    ASSERT_EQ(system(("sh '" + source + "/tools/gensounds/gensounds.sh' '" + root + "'").c_str()), 0);
    // The game's sounds and the map sounds.
    const struct { const char *folder; size_t least; } sets[] = {{"/packages/sounds/game/", 70}, {"/packages/sounds/ambient/", 1}};
    for(const auto &set : sets)
    {
        const std::string folder = set.folder;
        std::vector<std::string> made = filesin(root + folder);
        EXPECT_EQ(made, filesin(source + folder)) << folder;
        EXPECT_GE(made.size(), set.least) << folder;
        for(const std::string &f : made) EXPECT_TRUE(readfile(root + folder + f) == readfile(source + folder + f)) << f;
    }
    EXPECT_EQ(readfile(root + "/data/sounds.cfg"), readfile(source + "/data/sounds.cfg"));
    system(("rm -rf '" + root + "'").c_str());
}

// Every slot's sample is a file ffprobe reads as the mixer expects it:
// 16-bit PCM WAV, 22050 Hz, mono, with sound in it.
TEST_F(shippedsounds, ffprobereadseverysample)
{
    if(!havetool("ffprobe")) SKIP_MISSING("ffprobe is not installed");
    ASSERT_GT(gamesounds.slots.length, 0);
    for(const soundslot &slot : gamesounds.slots)
    {
        std::string path = source + "/packages/sounds/" + slot.sample->key + ".wav";
        std::string info = commandoutput("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration -of "
                                         "default=noprint_wrappers=1 '" + path + "' 2>&1");
        EXPECT_NE(info.find("codec_name=pcm_s16le\n"), std::string::npos) << path << "\n" << info;
        EXPECT_NE(info.find("sample_rate=22050\n"), std::string::npos) << path;
        EXPECT_NE(info.find("channels=1\n"), std::string::npos) << path;
        size_t d = info.find("duration=");
        ASSERT_NE(d, std::string::npos) << path;
        EXPECT_GT(atof(info.c_str() + d + 9), 0.04) << path;
        // Not silent: sox's peak level stays above -20 dB.
        std::string peak = commandoutput("sox '" + path + "' -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }'");
        EXPECT_GT(atof(peak.c_str()), 0.1) << path;
    }
}

// The numbers the game plays stand for these sounds: the fixed events, the
// guns' and items' own columns.
TEST_F(shippedsounds, numbersnamethesoundstheystandfor)
{
    const struct
    {
        int number;
        const char *name;
    } fixed[] = {
        {0, "jump"}, {1, "land"}, {7, "explosion"}, {8, "weaponload"}, {12, "itemquad"}, {13, "itemspawn"},
        {14, "teleport"}, {15, "noammo"}, {16, "quadover"}, {17, "pain1"}, {21, "pain5"}, {22, "pain6"},
        {23, "die1"}, {24, "die2"}, {26, "grenadeexplosion"}, {27, "splashout"}, {28, "splashin"}, {31, "rumble"},
        {50, "jumppad"}, {52, "basecaptured"}, {53, "baselost"}, {54, "fight"}, {55, "healthboost"},
        {56, "healthboostsoon"}, {57, "quaddamage"}, {58, "quadsoon"}, {59, "respawnpoint"}, {60, "flagpickup"},
        {61, "flagdrop"}, {62, "flagreturn"}, {63, "flagscore"}, {64, "flagreset"}, {65, "lavain"},
        {66, "chainsawattack"}, {67, "chainsawidle"}, {68, "hit"}, {69, "flagfail"},
    };
    for(const auto &c : fixed) EXPECT_EQ(samplename(c.number), std::string("game/") + c.name) << c.number;

    const char *const gunsounds[] = { "punch", "shotgun", "chaingun", "rocketlaunch", "rifle", "flame", "pistol",
                                      "flame", "iceball", "slimeball", "bite" };
    for(int g = 0; g < int(sizeof(gunsounds) / sizeof(gunsounds[0])); g++)
        EXPECT_EQ(samplename(guntable[g].sound), std::string("game/") + gunsounds[g]) << guntable[g].name;
    EXPECT_EQ(guntable[numguns - 1].sound, -1);

    for(const itemspec &item : itemtable)
    {
        std::string want = item.name[0] == 'Q' ? "itemquad" : item.name[0] == 'H' || !strcmp(item.name, "MH") ? "itemhealth"
                           : !strcmp(item.name, "GA") || !strcmp(item.name, "YA") ? "itemarmour" : "itemammo";
        EXPECT_EQ(samplename(item.sound), "game/" + want) << item.name;
    }
    // Nothing the game names lies past the table.
    EXPECT_EQ(runscript("numsounds"), 70);
}
