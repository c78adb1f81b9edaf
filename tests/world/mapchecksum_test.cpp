// A map whose gzip trailer does not match its data is refused: a damaged
// download never loads as a good map.
#include <fstream>
#include <random>
#include <iterator>
#include <string>

#include "script/script.h"
#include "testworld.h"
#include "ui/console.h"

namespace {

class MapChecksum : public TestWorldHome
{
protected:
    void SetUp() override { makehome("mapchecksum_", ""); }
};

TEST_F(MapChecksum, DamagedTrailersAreRefused)
{
    runscript("newmap 10");
    ASSERT_TRUE(writemapfile("sum"));
    std::string file = home + "packages/base/sum.ogz";
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_TRUE(readmapfile("sum"));
    for(size_t back : {8u, 5u, 4u, 1u})   // the CRC's bytes, the length's
    {
        std::string bad = bytes;
        bad[bad.size() - back] ^= 0x10;
        std::ofstream(file, std::ios::binary) << bad;
        clearconsole();
        EXPECT_FALSE(readmapfile("sum")) << back;
        for(int i = 0; i < conlines.count; i++) EXPECT_NE(strncmp(conlines.line(i).text, "read map", 8), 0) << conlines.line(i).text;
    }
    std::ofstream(file, std::ios::binary) << bytes;
    EXPECT_TRUE(readmapfile("sum"));
}

// A file larger than the loader's read-ahead reaches its trailer only after
// the world is built: the damage is still refused, and the world left empty.
TEST_F(MapChecksum, DamagedTrailersOfLargeFilesAreRefused)
{
    runscript("newmap 10");
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(0, 1024);
    for(int i = 0; i < 6000; i++) addent(entlight, vec3f(pos(rng), pos(rng), pos(rng)), int(rng() % 30000), int(rng() % 255));
    ASSERT_TRUE(writemapfile("big"));
    std::string file = home + "packages/base/big.ogz";
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_GT(bytes.size(), 65536u);
    bytes[bytes.size() - 6] ^= 0x01;
    std::ofstream(file, std::ios::binary) << bytes;
    clearconsole();
    EXPECT_FALSE(readmapfile("big"));
    EXPECT_TRUE(isempty(worldroot[0]));
    EXPECT_FALSE(readmapents());
    EXPECT_EQ(servmapentities.length, 0);
}

}
