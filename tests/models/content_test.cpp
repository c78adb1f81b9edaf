// The models the game ships (packages/models): the generator reproduces them
// byte for byte, every folder the game asks for loads, the character and gun
// folders carry their tags and animations, and assimp reads every mesh file
// with the triangle counts our loaders see.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "modeltool.h"
#include "testfiles.h"

namespace {

const std::string source = GLIMMERHAVN_SOURCE;

std::string scratch(const char *what)
{
    std::string dir = std::string(testing::TempDir()) + "ghcontent_" + what + "_" + std::to_string(getpid());
    EXPECT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    return dir;
}

const char *const players[] = {"mrfixit", "snoutx10k", "ogro2", "inky", "captaincannon"};
const char *const guns[] = {"fist", "shotg", "chaing", "rocket", "rifle", "gl", "pistol"};

// Every model folder the game, its modes and its tables name.
std::vector<std::string> gamemodels()
{
    std::vector<std::string> names;
    for(std::string p : players)
    {
        for(const char *s : {"", "/blue", "/red", "/armor/blue", "/armor/green", "/armor/yellow"}) names.push_back(p + s);
    }
    for(const char *p : {"mrfixit/horns", "snoutx10k/wings", "ogro2/quad", "inky/quad", "captaincannon/quad"}) names.push_back(p);
    for(std::string folder : {"mrfixit", "snoutx10k", "inky", "captaincannon"})
    {
        for(std::string g : guns)
        {
            for(const char *team : {"", "/blue", "/red"}) names.push_back(folder + "/hudguns/" + g + team);
        }
    }
    for(std::string g : guns) names.push_back("vwep/" + g);
    for(const char *n : {"ammo/shells", "ammo/bullets", "ammo/rockets", "ammo/rrounds", "ammo/grenades", "ammo/cartridges",
                         "health", "boost", "armor/green", "armor/yellow", "quad", "teleporter", "carrot", "checkpoint",
                         "base/neutral", "base/red", "base/blue", "flags/red", "flags/blue", "flags/neutral", "skull/red",
                         "skull/blue", "projectiles/grenade", "projectiles/rocket", "gibs/gib01", "gibs/gib02",
                         "gibs/gib03", "debris/debris01", "debris/debris02", "debris/debris03", "debris/debris04",
                         "barreldebris/debris01", "barreldebris/debris02", "barreldebris/debris03",
                         "barreldebris/debris04", "ogro", "ogro/vwep", "monster/rhino", "monster/rat", "monster/rat/vwep",
                         "monster/slith", "monster/slith/vwep", "monster/bauul", "monster/bauul/vwep", "monster/hellpig",
                         "monster/knight", "monster/knight/vwep", "monster/goblin", "monster/goblin/vwep",
                         "monster/spider", "props/crate", "props/barrel", "props/pillar", "props/lamp", "props/bench",
                         "props/plant", "props/tree"})
        names.push_back(n);
    return names;
}

// The inspector's report of each model, by name; failures and every
// "could not" line go to problems.
std::map<std::string, std::string> inspect(const std::vector<std::string> &names, std::string &problems)
{
    std::string dir = scratch("inspect");
    std::string args = "-k'" + source + "' info";
    for(const std::string &n : names) args += " " + n;
    int status = -1;
    std::string out = runtool(dir, args, status);
    EXPECT_EQ(status, 0);
    std::map<std::string, std::string> reports;
    std::istringstream in(out);
    std::string line, current;
    while(std::getline(in, line))
    {
        if(line.compare(0, 6, "model ") == 0) current = line.substr(6);
        else if(line.find("could not") != std::string::npos) problems += line + "\n";
        else if(!current.empty()) reports[current] += line + "\n";
    }
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    return reports;
}

TEST(GameModels, RegenerateToTheSameBytes)
{
    std::string dir = scratch("regen");
    ASSERT_EQ(system(("/usr/bin/python3 '" + source + "/tools/genmodels/genmodels.py' '" + dir + "'").c_str()), 0);
    // Both ways: nothing changed, nothing missing, nothing left over.
    std::string diff = commandoutput("diff -rq '" + source + "/packages/models' '" + dir + "/packages/models' 2>&1");
    EXPECT_EQ(diff, "");
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(GameModels, EveryFolderTheGameNamesLoads)
{
    std::vector<std::string> names = gamemodels();
    std::string problems;
    std::vector<std::string> asked = names;
    asked.push_back("humanoid");
    std::map<std::string, std::string> reports = inspect(asked, problems);
    EXPECT_EQ(problems, "");
    for(const std::string &n : names) EXPECT_TRUE(reports.count(n)) << "could not load " << n;

    // Characters: the four tags and an animation for each of the indices
    // the character drawing uses (0 to 29).
    std::vector<std::string> characters = {"humanoid", "ogro", "monster/spider"};
    for(std::string p : players)
    {
        for(const char *team : {"", "/blue", "/red"}) characters.push_back(p + team);
    }
    for(const std::string &c : characters)
    {
        const std::string &r = reports[c];
        EXPECT_NE(r.find("type iqm\n"), std::string::npos) << c;
        EXPECT_NE(r.find("  tags tag_weapon tag_powerup tag_shield tag_muzzle\n"), std::string::npos) << c << "\n" << r;
        for(int anim = 0; anim <= 29; anim++)
            EXPECT_NE(r.find("  anim 0 " + std::to_string(anim) + " frame"), std::string::npos) << c << " anim " << anim;
        // The body is low-poly: one mesh of one to two thousand triangles.
        int tris = 0;
        size_t at = r.find(" tris ");
        if(at != std::string::npos) tris = atoi(r.c_str() + at + 6);
        EXPECT_GE(tris, 1000) << c;
        EXPECT_LE(tris, 2000) << c;
    }
    // First-person guns: the muzzle tag and the two gun clips (30, 31).
    for(std::string g : guns)
    {
        for(const char *team : {"", "/blue", "/red"})
        {
            std::string n = "captaincannon/hudguns/" + g + team;
            const std::string &r = reports[n];
            EXPECT_NE(r.find("  tags tag_muzzle\n"), std::string::npos) << n << "\n" << r;
            EXPECT_NE(r.find("  anim 0 30 frame"), std::string::npos) << n;
            EXPECT_NE(r.find("  anim 0 31 frame"), std::string::npos) << n;
        }
    }
    // The capture modes stack ammunition on a base and hover skulls over
    // it: both models have room above the ground.
    for(const char *n : {"base/neutral", "base/blue", "skull/red"})
    {
        float c[3], rad[3];
        size_t at = reports[n].find("bbox center ");
        ASSERT_NE(at, std::string::npos) << n;
        ASSERT_EQ(sscanf(reports[n].c_str() + at, "bbox center %f %f %f radius %f %f %f", &c[0], &c[1], &c[2], &rad[0],
                         &rad[1], &rad[2]), 6);
        EXPECT_GT(c[2] + rad[2], 2) << n;
        EXPECT_LT(c[2] + rad[2], 6) << n;
    }
}

// The number after "label:" in assimp's report, -1 when it is missing.
int assimpcount(const std::string &report, const std::string &label)
{
    size_t at = report.find("\n" + label + ":");
    if(at == std::string::npos) return -1;
    return atoi(report.c_str() + at + label.size() + 2);
}

TEST(GameModels, AssimpReadsEveryMeshFile)
{
    if(!havetool("assimp")) SKIP_MISSING("assimp (assimp-utils) is not installed");
    std::string root = source + "/packages/models/";
    std::istringstream files(commandoutput("cd '" + root + "' && find . -name '*.obj' -o -name '*.iqm' | sort"));
    // Each mesh file is the default of the folder that holds it.
    std::vector<std::string> folders, paths;
    std::string file;
    while(std::getline(files, file))
    {
        paths.push_back(file.substr(2));
        folders.push_back(file.substr(2, file.rfind('/') - 2));
    }
    ASSERT_GT(paths.size(), 40u);
    std::string problems;
    std::map<std::string, std::string> reports = inspect(folders, problems);
    for(size_t i = 0; i < paths.size(); i++)
    {
        std::string report = commandoutput("assimp info '" + root + paths[i] + "' 2>&1");
        ASSERT_NE(report.find("Importing file ...                   OK"), std::string::npos) << paths[i] << "\n" << report;
        int tris = 0;
        std::istringstream lines(reports[folders[i]]);
        std::string line;
        while(std::getline(lines, line))
        {
            size_t at = line.find(" tris ");
            if(line.compare(0, 7, "  mesh ") == 0 && at != std::string::npos) tris += atoi(line.c_str() + at + 6);
        }
        EXPECT_GT(tris, 0) << paths[i];
        EXPECT_EQ(assimpcount(report, "Faces"), tris) << paths[i];
    }
}

TEST(GameModels, SkinsAreSmallPngs)
{
    if(!havetool("identify")) SKIP_MISSING("ImageMagick is not installed");
    std::string root = source + "/packages/models/";
    std::istringstream lines(commandoutput("cd '" + root + "' && find . -name '*.png' | sort | xargs identify -format '%m %w %h %i\\n' 2>&1"));
    std::string line;
    int count = 0;
    while(std::getline(lines, line))
    {
        char format[16] = "", file[512] = "";
        int w = 0, h = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%15s %d %d %511s", format, &w, &h, file), 4) << line;
        EXPECT_STREQ(format, "PNG") << line;
        // Power-of-two squares, 256 at most, keep the clone small.
        EXPECT_EQ(w, h) << line;
        EXPECT_LE(w, 256) << line;
        EXPECT_EQ(w & (w - 1), 0) << line;
        count++;
    }
    EXPECT_GT(count, 50);
}

} // namespace
