// The generated test worlds under tests/data/: the generator gives back the
// committed bytes, the program loads each world without a complaint, each
// map holds the entities its list declares, and the maze's sight list
// agrees with the maze's walls.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/tables.h"
#include "testfiles.h"
#include "testworld.h"
#include "world/raycast.h"

namespace
{
    const char *const worlds[] = {"lit_room", "water_room", "material_room", "pvs_maze", "bot_arena", "big_open"};
    const std::string source = GLIMMERHAVN_SOURCE, data = source + "/tests/data/packages/base/";

    class TestWorlds : public TestWorldHome
    {
    protected:
        void SetUp() override { makehome("testworlds_", "packages/base"); }

        // The committed world and the default map settings in the scratch
        // home, where the reader looks first.
        void install(const char *name)
        {
            std::string cmd = "mkdir -p '" + home + "data' && cp '" + source + "/data/default_map_settings.cfg' '" +
                              home + "data/' && cp '" + data + name + ".ogz' '" + data + name + ".cfg' '" + home +
                              "packages/base/'";
            ASSERT_EQ(system(cmd.c_str()), 0);
        }
    };
}

TEST_F(TestWorlds, GeneratorRebuildsTheCommittedBytesTwice)
{
    std::string expected = commandoutput("cd '" + data + "' && ls");
    for(int run = 0; run < 2; run++)
    {
        SCOPED_TRACE(run);
        std::string out = home + "run" + std::to_string(run), work = home + "work";
        ASSERT_EQ(system(("rm -rf '" + out + "' '" + work + "' && mkdir -p '" + out + "' '" + work + "'").c_str()), 0);
        std::string log = commandoutput("cd '" + work + "' && LSAN_OPTIONS=detect_leaks=0 '" GLIMMERHAVN_GENMAP "' -q'" + out +
                                        "' -k'" + source +
                                        "/' -t 2>&1; echo status $?");
        EXPECT_NE(log.find("status 0"), std::string::npos) << log;
        EXPECT_EQ(commandoutput("cd '" + out + "/packages/base' && ls"), expected);
        EXPECT_EQ(system(("diff -r '" + data + "' '" + out + "/packages/base'").c_str()), 0);
        EXPECT_EQ(commandoutput("ls -A '" + work + "'"), "");
    }
    for(const char *w : worlds) EXPECT_EQ(system(("gzip -t '" + data + w + ".ogz'").c_str()), 0) << w;
}

// The real program, started on each world as a map maker would start it.
TEST_F(TestWorlds, TheProgramLoadsEachWorldWithoutAComplaint)
{
    for(const char *w : worlds)
    {
        SCOPED_TRACE(w);
        std::string log = home + w + ".txt";
        // The child's own exit leaks (the GL driver's) are not this test's.
        std::string run = commandoutput("SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 timeout -k 10 120 '" GLIMMERHAVN_PROGRAM
                                        "' -q'" + home + "' -k'" +
                                        source + "/tests/data' -g'" + log + "' -t0 -w320 -h240 -l" + w +
                                        " -x\"quit\" 2>&1; echo status $?");
        EXPECT_NE(run.find("status 0"), std::string::npos) << run;
        std::string text = readfile(log);
        EXPECT_NE(text.find(std::string("read map packages/base/") + w + ".ogz"), std::string::npos) << text;
        std::istringstream lines(text);
        for(std::string line; std::getline(lines, line);)
        {
            std::string lower = line;
            for(char &c : lower) c = char(tolower(c));
            for(const char *bad : {"error", "could not", "unknown", "warning", "garbage", "outside of world"})
                EXPECT_EQ(lower.find(bad), std::string::npos) << line;
        }
    }
}

TEST_F(TestWorlds, EachMapHoldsTheEntitiesItsListDeclares)
{
    for(const char *w : worlds)
    {
        SCOPED_TRACE(w);
        install(w);
        ASSERT_TRUE(readmapfile(w));
        std::string dump;
        for(const worldent *e : worldents)
        {
            dump += std::string(game::entityname(e->type)) + "\n";
            EXPECT_TRUE(insideworld(e->o)) << game::entityname(e->type);
        }
        EXPECT_EQ(dump, readfile(data + w + ".ents"));
        EXPECT_FALSE(dump.empty());
    }
}

// "sees" pairs have a clear line between them; "blind" pairs a wall.
TEST_F(TestWorlds, TheMazeSightListAgreesWithItsWalls)
{
    install("pvs_maze");
    ASSERT_TRUE(readmapfile("pvs_maze"));
    std::istringstream lines(readfile(data + "pvs_maze.sight"));
    int sees = 0, blind = 0;
    for(std::string line; std::getline(lines, line);)
    {
        std::istringstream f(line);
        std::string kind;
        vec3f a, b;
        f >> kind >> a.x >> a.y >> a.z >> b.x >> b.y >> b.z;
        ASSERT_TRUE(kind == "sees" || kind == "blind") << line;
        vec3f hit;
        bool clear = sightline(a, b, hit);
        EXPECT_EQ(clear, kind == "sees") << line;
        (kind == "sees" ? sees : blind)++;
    }
    EXPECT_GT(sees, 0);
    EXPECT_GT(blind, 0);
}
