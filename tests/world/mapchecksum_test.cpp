// A map whose gzip trailer does not match its data is refused: a damaged
// download never loads as a good map.
#include <fstream>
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

}
