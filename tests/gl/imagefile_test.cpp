// The DDS reader and its decoders against nvcompress/nvdecompress, and the
// TGA, PNG and BMP writers read back by ImageMagick and pngcheck.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "gl/gl.h"
#include "gl/image.h"
#include "script/script.h"
#include "imagetools.h"

using namespace imagetest;

namespace
{
    // The file lands in the scratch folder that path() prefixes, so a test can pass the same bare
    // name straight to loaddds.
    void writebytes(const std::string &file, const std::vector<uchar> &bytes)
    {
        std::ofstream out(path(file), std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Stores v little-endian, so 124 at offset 4 becomes 7C 00 00 00. The caller must leave four
    // bytes free at that offset, since nothing here grows the vector.
    void put32(std::vector<uchar> &b, size_t at, uint v)
    {
        for(int i = 0; i < 4; i++) b[at + i] = uchar(v >> (8 * i));
    }

    // A DDS header for a four-character code, with `data` bytes after it.
    std::vector<uchar> ddsfile(const char *code, uint w, uint h, uint levels, size_t data, uint pfflags = 4)
    {
        // The 128 bytes are the four-byte magic plus the 124-byte header. Every field not set
        // below stays zero.
        std::vector<uchar> b(128 + data, 0);
        memcpy(b.data(), "DDS ", 4);
        put32(b, 4, 124);
        put32(b, 12, h);
        put32(b, 16, w);
        put32(b, 28, levels);
        put32(b, 76, 32);
        // Flag 4 says that the four-character code is valid. A test passes another value to make a
        // header whose code must not be used.
        put32(b, 80, pfflags);
        memcpy(&b[84], code, 4);
        // The payload is an arbitrary but repeatable byte pattern. It stands in for block data, as
        // these files are tested for whether they load, not for their colours.
        for(size_t i = 128; i < b.size(); i++) b[i] = uchar(i * 31);
        return b;
    }

    // The capability flags the reader looks at, restored afterwards.
    struct capsguard
    {
        // The flags are captured when the guard is constructed, so it has to be declared before a
        // test changes them. The destructor also runs when a failed ASSERT returns early, which
        // keeps one test's settings out of the next.
        bool s3tc = hass3tc, rgtc = hasrgtc, latc = haslatc;
        ~capsguard()
        {
            hass3tc = s3tc;
            hasrgtc = rgtc;
            haslatc = latc;
        }
    };

    // Fills the image with values that differ by row, column and channel, so swapped channels or
    // flipped rows show up in a comparison. Values wrap at 256; x=2, y=1, c=1 gives 14 + 13 + 50 +
    // 2 = 79. The indexing relies on rows without padding.
    void makepattern(imagebuffer &image, int w, int h, int bpp)
    {
        image.init(w, h, bpp);
        for(int y = 0; y < h; y++)
            for(int x = 0; x < w; x++)
                for(int c = 0; c < bpp; c++) image.data[(size_t(y) * w + x) * bpp + c] = uchar(x * 7 + y * 13 + c * 50 + (x * y) % 11);
    }

    // Averages the absolute byte differences, so {10, 20} against {12, 20} gives 1. Lists that are
    // empty or differ in size return 1e9, which fails every limit used here instead of passing as
    // a perfect match.
    double meanerror(const std::vector<uchar> &a, const std::vector<uchar> &b)
    {
        if(a.size() != b.size() || a.empty()) return 1e9;
        double sum = 0;
        for(size_t i = 0; i < a.size(); i++) sum += std::abs(int(a[i]) - int(b[i]));
        return sum / double(a.size());
    }
}

TEST(ddsfiles, nvcompressfilesloadanddecode)
{
    if(!havetool("nvcompress")) SKIP_MISSING("nvcompress (libnvtt-bin) is not installed");
    capsguard caps;
    // Neither 37 nor 21 is a multiple of 4, so the last block column and row are partly outside
    // the image. Alpha runs from white to gray20 and never reaches zero.
    ASSERT_TRUE(run("convert -size 37x21 gradient:red-blue \\( -size 37x21 gradient:yellow-black -rotate 90 -resize 37x21! \\)"
                    " -compose blend -define compose:args=50 -composite \\( -size 37x21 gradient:white-gray20 \\)"
                    " -alpha off -compose copyopacity -composite -depth 8 PNG32:dsrc.png"));
    struct variant
    {
        const char *option;
        int bytes;      // per block
        int channels;   // decoded
        double error;   // mean error against the source allowed
    };
    const variant variants[] = {{"-bc1", 8, 3, 6}, {"-bc2", 16, 4, 6}, {"-bc3", 16, 4, 6}};
    std::vector<uchar> source = magickpixels("dsrc.png", "rgba");
    for(const variant &v : variants)
    {
        for(bool mips : {true, false})
        {
            // Adding 1 to the option skips its dash, so "-bc1" with mipmaps becomes "dbc1m.dds".
            std::string dds = std::string("d") + (v.option + 1) + (mips ? "m" : "n") + ".dds";
            ASSERT_TRUE(run(std::string("nvcompress ") + (mips ? "" : "-nomips ") + v.option + " dsrc.png " + dds)) << dds;

            // Kept compressed: every level, or one for a file without mipmaps.
            hass3tc = true;
            imagebuffer kept;
            ASSERT_TRUE(loaddds(dds.c_str(), kept, 0)) << dds;
            // Halving 37 gives 37, 18, 9, 4, 2, 1, which is six levels.
            EXPECT_EQ(kept.levels, mips ? 6 : 1) << dds;
            // For a compressed image, bpp holds the bytes per block, not per pixel.
            EXPECT_EQ(kept.bpp, v.bytes);
            // The top level takes 10 x 6 = 60 blocks. The smaller levels add 15, 6, 1, 1 and 1,
            // for 84 in all.
            EXPECT_EQ(kept.datasize(), size_t(mips ? 84 * v.bytes : 60 * v.bytes));
            EXPECT_NE(kept.compressed, 0u);

            // Decoded in software, as for a GL without S3TC.
            hass3tc = false;
            // Mode 0 asks for the compressed data as it is, so it must fail once the GL lacks the
            // format.
            EXPECT_FALSE(loaddds(dds.c_str(), kept, 0));
            imagebuffer decoded;
            ASSERT_TRUE(loaddds(dds.c_str(), decoded, -1)) << dds;
            EXPECT_EQ(decoded.compressed, 0u);
            // Decoding yields the top level alone, even from a file with a full mipmap chain.
            EXPECT_EQ(decoded.levels, 1);
            ASSERT_EQ(decoded.bpp, v.channels);
            ASSERT_TRUE(run("nvdecompress " + dds));
            // nvdecompress writes its result beside the input, under the same name with a .tga
            // extension.
            std::string tga = dds.substr(0, dds.size() - 4) + ".tga";
            std::vector<uchar> ref = magickpixels(tga, v.channels == 3 ? "rgb" : "rgba");
            // Two decoders may round interpolated colours differently, hence the small tolerance.
            // A size mismatch makes maxdiff return 256 and fails too.
            EXPECT_LE(maxdiff(pixels(decoded), ref), 3) << dds;

            std::vector<uchar> want;
            // The source was read as RGBA, so for a three-channel result every fourth byte, the
            // alpha, is left out.
            for(size_t i = 0; i < source.size(); i++) if(v.channels == 4 || i % 4 != 3) want.push_back(source[i]);
            // Block compression can miss single pixels by a lot, so the source is compared by mean
            // error, while the other decoder above is held to a per-byte limit.
            EXPECT_LT(meanerror(pixels(decoded), want), v.error) << dds;
        }
    }
}

TEST(ddsfiles, singlechannelformats)
{
    if(!havetool("nvcompress")) SKIP_MISSING("nvcompress (libnvtt-bin) is not installed");
    capsguard caps;
    // nvcompress puts alpha into ATI1, and red and green into ATI2.
    ASSERT_TRUE(run("convert -size 37x21 gradient:red-blue \\( -size 37x21 gradient:white-black -rotate 90 -resize 37x21! \\)"
                    " -compose blend -define compose:args=50 -composite \\( -size 37x21 gradient:white-gray20 \\)"
                    " -alpha off -compose copyopacity -composite -depth 8 PNG32:csrc.png"));
    std::vector<uchar> source = magickpixels("csrc.png", "rgba");
    // With both flags off the GL can take neither one- nor two-channel blocks, so mode 0 has to
    // refuse and mode 1 has to decode.
    hasrgtc = haslatc = false;
    for(int channels : {1, 2})
    {
        std::string dds = channels == 1 ? "c4.dds" : "c5.dds";
        ASSERT_TRUE(run(std::string("nvcompress ") + (channels == 1 ? "-bc4" : "-bc5") + " csrc.png " + dds));
        imagebuffer image;
        EXPECT_FALSE(loaddds(dds.c_str(), image, 0));
        ASSERT_TRUE(loaddds(dds.c_str(), image, 1));
        ASSERT_EQ(image.bpp, channels);
        std::vector<uchar> want;
        for(size_t i = 0; i < source.size(); i += 4)
        {
            if(channels == 1) want.push_back(source[i + 3]);
            else
            {
                want.push_back(source[i]);
                want.push_back(source[i + 1]);
            }
        }
        EXPECT_LT(meanerror(pixels(image), want), 3) << dds;
        // Only the RGTC flag goes on while LATC stays off, so the format expected below is the
        // RGTC one.
        hasrgtc = true;
        ASSERT_TRUE(loaddds(dds.c_str(), image, 0));
        EXPECT_EQ(image.compressed, GLenum(channels == 1 ? GL_COMPRESSED_RED_RGTC1 : GL_COMPRESSED_RG_RGTC2));
        // Switched off again so that the refusal at the start of the next pass still holds.
        hasrgtc = false;
    }
}

TEST(ddsfiles, blockdecodingrules)
{
    // Alpha endpoints 255 and 0 with indices 0..7 give the eight-value palette.
    imagebuffer a;
    // One level of 4 x 4 pixel blocks with 8 bytes each, so the whole image is a single block.
    a.init(4, 4, 8, 1, 4, GL_COMPRESSED_RED_RGTC1);
    uchar block[8] = {255, 0};
    uint64_t bits = 0;
    // Each pixel has a 3-bit index, the first pixel in the lowest bits. Pixel 9, for instance,
    // stores index 1 at bit 27.
    for(int t = 0; t < 16; t++) bits |= uint64_t(t % 8) << (3 * t);
    // The 48 index bits fill the six bytes after the two endpoints, lowest byte first.
    for(int i = 0; i < 6; i++) block[2 + i] = uchar(bits >> (8 * i));
    memcpy(a.data, block, 8);
    ASSERT_TRUE(decodecompressed(a));
    // Indices 0 and 1 are the endpoints themselves; the rest are sevenths between them, rounded
    // down. Index 2 is 6 * 255 / 7 = 218 and index 7 is 255 / 7 = 36.
    const uchar palette[8] = {255, 0, 218, 182, 145, 109, 72, 36};
    for(int t = 0; t < 16; t++) EXPECT_EQ(a.data[t], palette[t % 8]) << t;

    // Equal DXT1 endpoints use the three-colour rule: index 3 is transparent black.
    imagebuffer c;
    c.init(4, 4, 8, 1, 4, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    // Both endpoints are 0xF81F, little-endian 5:6:5 magenta. Each index byte 0xE4 is 11 10 01 00
    // in binary, so the four pixels of a row use indices 0, 1, 2 and 3 from left to right.
    const uchar dxt1[8] = {0x1F, 0xF8, 0x1F, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
    memcpy(c.data, dxt1, 8);
    ASSERT_TRUE(decodecompressed(c));
    ASSERT_EQ(c.bpp, 4);
    const uchar magenta[4] = {255, 0, 255, 255}, clear[4] = {0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(c.data, magenta, 4));
    EXPECT_EQ(0, memcmp(c.data + 3 * 4, clear, 4));

    // A 5 x 3 level occupies 2 x 1 blocks; pixels outside the image are skipped.
    imagebuffer odd;
    odd.init(5, 3, 8, 1, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    // Two blocks of 8 bytes each.
    EXPECT_EQ(odd.datasize(), 16u);
    memset(odd.data, 0xFF, 16);
    ASSERT_TRUE(decodecompressed(odd));
    EXPECT_EQ(odd.w, 5);
    // Decoded rows are 5 * 3 bytes with no padding, although the blocks cover 8 pixels across.
    EXPECT_EQ(odd.pitch, 15);
}

TEST(ddsfiles, hostileheadersfailcleanly)
{
    capsguard caps;
    // With S3TC on, a refusal in mode 0 must come from the file itself and not from a missing GL
    // capability.
    hass3tc = true;
    struct hostile
    {
        const char *name;
        std::vector<uchar> bytes;
        // The expected result, the same for all three decode modes.
        bool loads;
    };
    std::vector<uchar> badmagic = ddsfile("DXT1", 4, 4, 1, 8);
    badmagic[0] = 'X';
    std::vector<uchar> badsize = ddsfile("DXT1", 4, 4, 1, 8);
    put32(badsize, 4, 100);
    std::vector<uchar> badpf = ddsfile("DXT1", 4, 4, 1, 8);
    std::vector<uchar> headeronly = ddsfile("DXT1", 4, 4, 1, 0);
    // Cuts the file off in the middle of the header.
    headeronly.resize(60);
    put32(badpf, 76, 31);
    // Sizes are chosen so that each file tests one rule. DXT5 at 8 x 8 needs exactly 4 * 16 = 64
    // bytes, and h_short has 63. h_wide carries more than its 4097 blocks need, so its width alone
    // must refuse it. The sides of h_huge wrap in 32-bit arithmetic if rounded up to whole blocks.
    const hostile cases[] = {
        {"h_ok.dds", ddsfile("DXT1", 4, 4, 1, 8), true},
        {"h_levels0.dds", ddsfile("DXT5", 8, 8, 0, 64), true},
        {"h_manylevels.dds", ddsfile("DXT1", 8, 8, 1000, 8 * 4 + 8 + 8 + 8), true},
        {"h_zerow.dds", ddsfile("DXT1", 0, 4, 1, 8), false},
        {"h_zeroh.dds", ddsfile("DXT1", 4, 0, 1, 8), false},
        {"h_wide.dds", ddsfile("DXT1", 16385, 4, 1, 4104 * 8), false},
        {"h_huge.dds", ddsfile("DXT5", 0xFFFFFFFF, 0xFFFFFFFF, 32, 64), false},
        {"h_bigclaim.dds", ddsfile("DXT5", 16384, 16384, 15, 64), false},
        {"h_short.dds", ddsfile("DXT3", 8, 8, 1, 63), false},
        {"h_headeronly.dds", headeronly, false},
        {"h_badmagic.dds", badmagic, false},
        {"h_badsize.dds", badsize, false},
        {"h_badpf.dds", badpf, false},
        {"h_nofourcc.dds", ddsfile("DXT1", 4, 4, 1, 8, 0x40), false},
        {"h_unknown.dds", ddsfile("ABCD", 4, 4, 1, 8), false},
    };
    for(const hostile &h : cases)
    {
        writebytes(h.name, h.bytes);
        for(int decode : {0, 1, -1})
        {
            imagebuffer image;
            EXPECT_EQ(loaddds(h.name, image, decode), h.loads) << h.name << " " << decode;
            // A fresh buffer must stay empty after a failed load, with no half-filled pixels left
            // behind.
            if(!h.loads) { EXPECT_EQ(image.data, nullptr); }
        }
    }
    imagebuffer image;
    ASSERT_TRUE(loaddds("h_levels0.dds", image, 0));
    // A level count of zero is read as one level.
    EXPECT_EQ(image.levels, 1);
    ASSERT_TRUE(loaddds("h_manylevels.dds", image, 0));
    // The claimed 1000 levels are cut to the chain an 8 x 8 image can have: 8, 4, 2, 1.
    EXPECT_EQ(image.levels, 4);
    EXPECT_FALSE(loaddds("nosuchfile.dds", image, 0));
}

TEST(ddsfiles, loadimagesubstitutesdds)
{
    if(!havetool("nvcompress")) SKIP_MISSING("nvcompress (libnvtt-bin) is not installed");
    capsguard caps;
    hass3tc = false;
    // The DDS is made from orange and the PNG is then overwritten with blue, so the first byte
    // tells which file was read: high for orange, low for blue.
    ASSERT_TRUE(run("convert -size 16x16 xc:orange sub.png && nvcompress -bc1 sub.png sub.dds && convert -size 16x16 xc:blue sub.png"));
    int compress = 0;
    imagebuffer image;
    // A ".dds" name is always read as DDS.
    ASSERT_TRUE(loadimage(image, "sub.dds", nullptr, true, &compress));
    EXPECT_EQ(image.bpp, 3);
    EXPECT_GT(image.data[0], 200);
    EXPECT_EQ(compress, scaledds);
    // "<dds>" asks for the DDS file in place of the named one, and falls back
    // to the named one when the GL cannot take it compressed.
    ASSERT_TRUE(loadimage(image, "<dds>sub.png", nullptr, true, &compress));
    EXPECT_LT(image.data[0], 50);
    hass3tc = true;
    ASSERT_TRUE(loadimage(image, "<dds>sub.png", nullptr, true, &compress));
    EXPECT_NE(image.compressed, 0u);
    int oldusedds = usedds;
    // With usedds at 0 the "<dds>" request is ignored even though the GL supports the format.
    usedds = 0;
    ASSERT_TRUE(loadimage(image, "<dds>sub.png", nullptr, true, &compress));
    EXPECT_EQ(image.compressed, 0u);
    usedds = oldusedds;
    // Scaling needs plain pixels, so the thumbnail command yields an uncompressed image although
    // compressed loading is possible again.
    ASSERT_TRUE(loadimage(image, "<thumbnail:8><dds>sub.png", nullptr, true, &compress));
    EXPECT_EQ(image.compressed, 0u);
    EXPECT_EQ(image.w, 8);
}

TEST(imagewriters, pngreadsbackexactly)
{
    home(); // writes land in the scratch folder even when this test runs alone
    bool check = toolforcheck("pngcheck");
    for(int bpp = 1; bpp <= 4; bpp++)
        for(int level : {0, 9})
            for(bool bottomup : {false, true})
            {
                imagebuffer image;
                makepattern(image, 33, 17, bpp);
                compresspng = level;
                std::string name = "w" + std::to_string(bpp) + "_" + std::to_string(level) + (bottomup ? "b" : "t") + ".png";
                ASSERT_TRUE(savepng(name.c_str(), image, bottomup)) << name;
                if(check) { EXPECT_TRUE(run("pngcheck -q " + name)) << name; }
                imagebuffer back;
                ASSERT_TRUE(loadimagefile(name.c_str(), back)) << name;
                // A bottom-up save stores the rows in reverse, so flipping the loaded copy
                // vertically must restore the original.
                if(bottomup) imagereorient(back, false, true, false);
                // The channel count changes for grey + alpha, so a byte comparison with the source
                // is impossible and the count is checked instead.
                if(bpp == 2) EXPECT_EQ(back.bpp, 4) << name;   // grey + alpha arrives as RGBA
                else EXPECT_EQ(pixels(back), pixels(image)) << name;
                const char *layout = bpp == 1 ? "gray" : bpp == 3 ? "rgb" : "rgba";
                if(bpp != 2)
                {
                    std::vector<uchar> ref = magickpixels(name, layout);
                    if(bottomup)
                    {
                        // The pattern is rebuilt and flipped in its own buffer, leaving the saved
                        // image untouched.
                        imagebuffer flipped;
                        makepattern(flipped, 33, 17, bpp);
                        imagereorient(flipped, false, true, false);
                        EXPECT_EQ(ref, pixels(flipped)) << name;
                    }
                    else EXPECT_EQ(ref, pixels(image)) << name;
                }
            }
    compresspng = 9;
    EXPECT_EQ(output("file w1_9t.png").find("grayscale") != std::string::npos ||
              output("file w1_9t.png").find("gray") != std::string::npos, true);

    imagebuffer five;
    five.init(2, 2, 1);
    // Changed after allocation, to give savepng a channel count that PNG has no colour type for.
    five.bpp = 5;
    clearconsole();
    EXPECT_FALSE(savepng("five.png", five));
    EXPECT_EQ(lastmessage(), "failed saving png to five.png");
    // Puts back the value the buffer was allocated with before it goes out of scope.
    five.bpp = 1;
}

TEST(imagewriters, tgareadsbackandpacksruns)
{
    home(); // writes land in the scratch folder even when this test runs alone
    for(int bpp : {3, 4})
        for(int rle : {0, 1})
            for(bool bottomup : {false, true})
            {
                imagebuffer image;
                // A width of 150 leaves room for a run of 140 equal pixels, longer than the 128
                // that one TGA packet can hold, followed by varied pixels.
                makepattern(image, 150, 9, bpp);
                // Runs and raw stretches both.
                for(int x = 0; x < 140; x++) memcpy(image.data + size_t(x) * bpp, image.data, bpp);
                compresstga = rle;
                std::string name = "t" + std::to_string(bpp) + std::to_string(rle) + (bottomup ? "b" : "t") + ".tga";
                ASSERT_TRUE(savetga(name.c_str(), image, bottomup));
                // The added quotes close the one magickpixels opens around the file name and open
                // another, which slips -auto-orient in as an option. It makes ImageMagick apply
                // the row order given in the TGA header.
                std::vector<uchar> ref = magickpixels(name + "' -auto-orient '", bpp == 3 ? "rgb" : "rgba");
                imagebuffer want;
                want.init(image.w, image.h, bpp);
                memcpy(want.data, image.data, image.datasize());
                if(bottomup) imagereorient(want, false, true, false);
                EXPECT_EQ(ref, pixels(want)) << name;
            }
    compresstga = 1;

    // 200 equal pixels: a run of 128 and a run of 72.
    imagebuffer row;
    row.init(200, 1, 3);
    memset(row.data, 7, row.datasize());
    ASSERT_TRUE(savetga("runs.tga", row));
    std::vector<uchar> bytes = readbytes(path("runs.tga"));
    // A run packet sets the top bit and stores its length minus one: 0xFF is 128 pixels and 0xC7
    // is 0x80 + 71, so 72. One pixel value follows each.
    const std::vector<uchar> runs = {0xFF, 7, 7, 7, 0xC7, 7, 7, 7};
    // Pixel data starts after the 18-byte header. Comparing up to the end also shows that nothing
    // follows the last packet.
    EXPECT_EQ(std::vector<uchar>(bytes.begin() + 18, bytes.end()), runs);
    // Image type 10 is run-length encoded true colour.
    EXPECT_EQ(bytes[2], 10);

    // Two different pixels: one raw packet of 2.
    imagebuffer two;
    two.init(2, 1, 3);
    const uchar px[6] = {1, 2, 3, 4, 5, 6};
    memcpy(two.data, px, 6);
    ASSERT_TRUE(savetga("raw.tga", two));
    bytes = readbytes(path("raw.tga"));
    // A raw packet leaves the top bit clear, so 0x01 means two pixels. Their bytes follow in blue,
    // green, red order.
    const std::vector<uchar> raw = {0x01, 3, 2, 1, 6, 5, 4};
    EXPECT_EQ(std::vector<uchar>(bytes.begin() + 18, bytes.end()), raw);

    imagebuffer grey;
    grey.init(2, 2, 1);
    clearconsole();
    EXPECT_FALSE(savetga("grey.tga", grey));
    EXPECT_EQ(lastmessage(), "failed saving tga to grey.tga");
    // The image itself is writable, as the save above proved, so this failure is about the path
    // and gives a different message.
    EXPECT_FALSE(savetga("../outside.tga", two));
    EXPECT_EQ(lastmessage(), "could not write to ../outside.tga");
}

TEST(imagewriters, bmpreadsbackandreportsfailures)
{
    home(); // writes land in the scratch folder even when this test runs alone
    for(int bpp : {3, 4})
        for(bool bottomup : {false, true})
        {
            imagebuffer image;
            // At three channels a row is 93 bytes, which BMP pads to 96, so the padding is
            // exercised as well.
            makepattern(image, 31, 7, bpp);
            std::string name = "b" + std::to_string(bpp) + (bottomup ? "b" : "t") + ".bmp";
            // The default passed is PNG, so a BMP comes out only if the extension decides the
            // format.
            ASSERT_TRUE(saveimage(name.c_str(), imageformat(name.c_str(), imagepng), image, bottomup));
            EXPECT_NE(output("file " + name).find("bitmap"), std::string::npos);
            if(bottomup) imagereorient(image, false, true, false);
            EXPECT_EQ(magickpixels(name, bpp == 3 ? "rgb" : "rgba"), pixels(image)) << name;
        }
    imagebuffer grey;
    grey.init(2, 2, 1);
    clearconsole();
    EXPECT_FALSE(saveimage("grey.bmp", imagebmp, grey));
    EXPECT_EQ(lastmessage(), "failed saving bmp to grey.bmp");

    // Extensions match regardless of case. An unknown extension, or a name without a dot, falls
    // back to the format passed in.
    EXPECT_EQ(imageformat("a.TGA", imagebmp), imagetga);
    EXPECT_EQ(imageformat("a.Png", imagebmp), imagepng);
    EXPECT_EQ(imageformat("a.bmp", imagepng), imagebmp);
    EXPECT_EQ(imageformat("a.jpg", imagepng), imagepng);
    EXPECT_EQ(imageformat("bmp", imagetga), imagetga);
}

TEST(imagewriters, normalmaptools)
{
    initargidents();
    // ImageMagick negates the green channel to make the reference for the flip. The flat map holds
    // the colour of a normal pointing straight out.
    ASSERT_TRUE(run("convert -size 23x11 gradient:red-blue -depth 8 PNG24:nm.png && "
                    "convert nm.png -channel G -negate -depth 8 PNG24:nmflip.png && "
                    "convert -size 9x9 xc:'rgb(128,128,255)' PNG24:flat.png"));
    runscript("flipnormalmapy nmout.tga nm.png");
    EXPECT_EQ(magickpixels("nmout.tga' -auto-orient '", "rgb"), magickpixels("nmflip.png", "rgb"));
    runscript("flipnormalmapy nmout.png nm.png");
    EXPECT_EQ(magickpixels("nmout.png", "rgb"), magickpixels("nmflip.png", "rgb"));

    // The merge result is written over its second argument, so that gets a copy.
    ASSERT_TRUE(run("cp flat.png flat2.png"));
    runscript("mergenormalmaps flat.png flat2.png");
    std::vector<uchar> merged = magickpixels("flat2.png", "rgb");
    ASSERT_EQ(merged.size(), 9u * 9 * 3);
    for(size_t i = 0; i < merged.size(); i += 3)
    {
        // Merging two flat maps must give a flat map again, give or take one for rounding.
        EXPECT_NEAR(merged[i], 128, 1);
        EXPECT_NEAR(merged[i + 1], 128, 1);
        EXPECT_NEAR(merged[i + 2], 255, 1);
    }

    // Map and model settings may not write files.
    int oldflags = identflags;
    identflags |= identoverridden;
    // Removes any leftover, so that finding the file afterwards could only mean this call wrote
    // it.
    run("rm -f refused.tga");
    clearconsole();
    runscript("flipnormalmapy refused.tga nm.png");
    // Restored before the checks, so a failing check cannot leave the override set for later
    // tests.
    identflags = oldflags;
    EXPECT_FALSE(run("test -e refused.tga"));
    EXPECT_EQ(lastmessage(), "flipnormalmapy is not allowed in map or model settings");
}
