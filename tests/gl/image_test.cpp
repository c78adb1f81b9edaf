// Image decoding, the image commands and the pixel operations, checked
// against files and results made by ImageMagick.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "gl/gl.h"
#include "gl/image.h"
#include "gl/texture.h"
#include "shared/zip.h"
#include "imagetools.h"

using namespace imagetest;

namespace
{
    // A 37 x 21 picture with every channel varying (and alpha when asked).
    std::string makesource(const std::string &name, bool alpha = false)
    {
        // The red-blue gradient runs down and the yellow-black one, turned and forced back to
        // 37x21, runs across, so the 50:50 blend changes along both axes and a wrong flip or
        // transpose shows. The odd width also matters: a row is 37 * 3 = 111 bytes, which BMP has
        // to pad to 112.
        std::string cmd = "convert -size 37x21 gradient:red-blue \\( -size 37x21 gradient:yellow-black -rotate 90 -resize 37x21! \\)"
                          " -compose blend -define compose:args=50 -composite";
        // copyopacity takes the brightness of a third gradient as alpha. It falls from 255 to 51
        // down the picture, so alpha differs from row to row without reaching zero.
        if(alpha) cmd += " \\( -size 37x21 gradient:white-gray20 \\) -alpha off -compose copyopacity -composite";
        cmd += " -depth 8 " + name;
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function returning void.
        EXPECT_TRUE(run(cmd)) << cmd;
        return name;
    }

    // Any count other than 1 or 3 falls through to "rgba", so a two-channel image has to be
    // handled before this is called, as reference() does.
    const char *layoutof(int channels) { return channels == 1 ? "gray" : channels == 3 ? "rgb" : "rgba"; }

    // The ImageMagick pixels of a file in the layout of `channels`; two
    // channels are grey and alpha.
    std::vector<uchar> reference(const std::string &file, int channels)
    {
        if(channels != 2) return magickpixels(file, layoutof(channels));
        // The file is read as four channels and only bytes 0 and 3 of each pixel are kept, red
        // standing in for grey.
        std::vector<uchar> rgba = magickpixels(file, "rgba"), out;
        // Written as i + 3 < size rather than i < size - 3, so an empty result ends the loop at
        // once instead of wrapping the unsigned size.
        for(size_t i = 0; i + 3 < rgba.size(); i += 4)
        {
            out.push_back(rgba[i]);
            out.push_back(rgba[i + 3]);
        }
        return out;
    }

    void writebytes(const std::string &file, const std::vector<uchar> &bytes)
    {
        std::ofstream out(path(file), std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }

    // An image of the given size whose pixel bytes are a fixed function of
    // their place.
    // The exact area average of a 3-byte image resampled to dw x dh, truncated.
    std::vector<uchar> areaaverage(const imagebuffer &src, int dw, int dh)
    {
        std::vector<uchar> out;
        // Source pixels covered by one output pixel on each axis. From 300 to 256 wide, fx is
        // 1.171875, so output column 1 spans source 1.171875 to 2.34375. Below 1 the image is
        // growing and several outputs share a source pixel.
        double fx = double(src.w) / dw, fy = double(src.h) / dh;
        for(int y = 0; y < dh; y++)
            for(int x = 0; x < dw; x++)
            {
                double sum[3] = {}, area = 0;
                double x0 = x * fx, x1 = x0 + fx, y0 = y * fy, y1 = y0 + fy;
                // The src.h and src.w bounds matter at the last row and column, where rounding in
                // y1 or x1 could otherwise step one pixel past the image.
                for(int sy = int(y0); sy < y1 && sy < src.h; sy++)
                    for(int sx = int(x0); sx < x1 && sx < src.w; sx++)
                    {
                        // The overlap of the source pixel with the output cell, width times
                        // height. In the 300 to 256 case, output column 1 takes 0.828125 of source
                        // column 1 and 0.34375 of source column 2.
                        double wgt = (std::min(x1, sx + 1.0) - std::max(x0, double(sx))) * (std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
                        if(wgt <= 0) continue;
                        area += wgt;
                        for(int c = 0; c < 3; c++) sum[c] += wgt * src.data[size_t(sy) * src.pitch + size_t(sx) * 3 + c];
                    }
                // Dividing by the weight actually gathered, not by fx * fy, keeps the average
                // right for a cell cut short at the border. The cast drops the fraction.
                for(int c = 0; c < 3; c++) out.push_back(uchar(sum[c] / area));
            }
        return out;
    }

    double meandiff(const std::vector<uchar> &a, const std::vector<uchar> &b)
    {
        // Different sizes or an empty input give a huge value, so a failed conversion cannot slip
        // under the upper bounds the tests compare with.
        if(a.size() != b.size() || a.empty()) return 1e9;
        double sum = 0;
        for(size_t i = 0; i < a.size(); i++) sum += std::abs(int(a[i]) - int(b[i]));
        return sum / double(a.size());
    }

    // Fills an image with bytes that step by 7 to the right, 13 downwards and 50 per channel,
    // wrapping at 256: x 19, y 9, channel 2 gives 133 + 117 + 100 = 350, stored as 94. The index
    // assumes that init() leaves no padding between rows.
    void makepattern(imagebuffer &image, int w, int h, int bpp)
    {
        image.init(w, h, bpp);
        for(int y = 0; y < h; y++)
            for(int x = 0; x < w; x++)
                for(int c = 0; c < bpp; c++) image.data[(size_t(y) * w + x) * bpp + c] = uchar(x * 7 + y * 13 + c * 50);
    }
}

// Makes one file per storage layout, loads it, and compares size, channel count and pixels with
// what ImageMagick reads from the same file. Because the reference comes from the converted file
// and not from src.png, losses from palettes or JPEG coding do not count, only differences between
// the two decoders.
TEST(imageload, everylayoutkeepsitschannelsandpixels)
{
    makesource("src.png");
    makesource("srca.png", true);
    struct layout
    {
        const char *file, *make;
        // The channel count expected after loading, which can differ from the file's own: palettes
        // widen to 3 or 4, and grey with alpha becomes 4.
        int channels;
        // The largest value maxdiff may return. It is zero for exact formats and 2 for JPEG, where
        // decoders may round differently.
        int tolerance;
    };
    const layout layouts[] = {
        {"rgb.png", "convert src.png PNG24:rgb.png", 3, 0},
        {"rgba.png", "convert srca.png PNG32:rgba.png", 4, 0},
        {"grey.png", "convert src.png -colorspace Gray -define png:color-type=0 grey.png", 1, 0},
        {"greya.png", "convert srca.png -colorspace Gray -define png:color-type=4 greya.png", 4, 0},
        {"palette.png", "convert src.png -colors 16 PNG8:palette.png", 3, 0},
        {"palettetrns.png", "convert srca.png -channel A -threshold 50% +channel -colors 16 PNG8:palettetrns.png", 4, 0},
        {"photo.jpg", "convert src.png -quality 95 photo.jpg", 3, 2},
        {"rgb.bmp", "convert src.png -type TrueColor BMP3:rgb.bmp", 3, 0},
        {"rgba.bmp", "convert srca.png -type TrueColorAlpha BMP:rgba.bmp", 4, 0},
        // SDL widens 5 and 6 bits by replication, ImageMagick by scaling.
        {"rgb565.bmp", "convert src.png -define bmp:subtype=RGB565 BMP:rgb565.bmp", 3, 1},
        // This ImageMagick stores TGA rows top first whatever the header says
        // unless the orientation is given.
        {"rgb.tga", "convert src.png -orient TopLeft rgb.tga", 3, 0},
        {"rgba.tga", "convert srca.png -orient TopLeft rgba.tga", 4, 0},
    };
    for(const layout &l : layouts)
    {
        ASSERT_TRUE(run(l.make)) << l.make;
        imagebuffer image;
        ASSERT_TRUE(loadimage(image, l.file, nullptr, true)) << l.file;
        EXPECT_EQ(image.w, 37) << l.file;
        EXPECT_EQ(image.h, 21) << l.file;
        EXPECT_EQ(image.bpp, l.channels) << l.file;
        // The reference layout follows the loaded channel count. The check just above pins that
        // count, so a wrong one is still reported.
        EXPECT_LE(maxdiff(pixels(image), reference(l.file, image.bpp)), l.tolerance) << l.file;
    }
}

TEST(imageload, sixteenbitfilesbecomecolour)
{
    // A 16-bit true-colour TGA (ARGB1555), 2 x 1: pure red (opaque) and pure blue (clear).
    std::vector<uchar> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 16, 0x21};
    // Red is 0xFC00 and goes out as the bytes 00 FC; blue is 0x001F and goes out as 1F 00, low
    // byte first. Both use the full five bits, so widening has to reach 255 and not stop at 248.
    ushort red = 0x8000 | (31 << 10), blue = 31;
    for(ushort p : {red, blue})
    {
        tga.push_back(uchar(p));
        tga.push_back(uchar(p >> 8));
    }
    writebytes("rgb555.tga", tga);
    imagebuffer image;
    ASSERT_TRUE(loadimage(image, "rgb555.tga", nullptr, true));
    // Either three or four channels will do. The second pixel is therefore addressed through bpp
    // below rather than at a fixed offset.
    ASSERT_GE(image.bpp, 3);
    EXPECT_EQ(image.data[0], 255);
    EXPECT_EQ(image.data[1], 0);
    EXPECT_EQ(image.data[2], 0);
    EXPECT_EQ(image.data[image.bpp + 2], 255);
    EXPECT_EQ(image.data[image.bpp + 0], 0);
}

TEST(imageload, zipmembersloadlikediskfiles)
{
    makesource("src.png");
    // zip runs inside ziptree so that the stored names begin with "packages/", the same path the
    // load asks for. The copy on disk sits under ziptree, so that path does not lead to it.
    ASSERT_TRUE(run("mkdir -p ziptree/packages/zipped && cp src.png ziptree/packages/zipped/member.png && "
                    "cd ziptree && zip -q -r ../images.zip packages"));
    ASSERT_TRUE(mountzip(path("images.zip").c_str()));
    imagebuffer member, disk;
    ASSERT_TRUE(loadimage(member, "packages/zipped/member.png", nullptr, true));
    ASSERT_TRUE(loadimage(disk, "src.png", nullptr, true));
    EXPECT_EQ(pixels(member), pixels(disk));
    // Unmounting keeps the archive's members from being found by tests that run later in the same
    // process.
    EXPECT_TRUE(unmountzip(path("images.zip").c_str()));
}

// Writes one format under the name of another and expects the load to be refused. A name without
// an extension passes on its contents alone, and an upper-case extension counts like a lower-case
// one.
TEST(imageload, headersmustagreewithnames)
{
    makesource("src.png");
    struct { const char *make, *name; bool loads; } cases[] = {
        {"convert src.png BMP3:%s", "bmpnamed.png", false},
        {"convert src.png PNG24:%s", "pngnamed.jpg", false},
        {"convert src.png GIF:%s", "gifnamed.png", false},
        {"convert src.png JPEG:%s", "jpegnamed.tga", false},
        {"convert src.png PNG24:%s", "pngnamed.bmp", false},
        {"convert src.png TGA:%s", "tganamed.img", false},     // TGA only by its name
        {"convert src.png GIF:%s", "real.gif", false},         // not a format the game reads
        {"convert src.png PNG24:%s", "pngwithoutextension", true},
        {"convert src.png BMP3:%s", "upper.BMP", true},
        {"convert src.png JPEG:%s", "photo.jpeg", true},
    };
    for(auto &c : cases)
    {
        char cmd[256];
        // The make text is itself the format string and holds exactly one %s, filled with the file
        // name.
        snprintf(cmd, sizeof(cmd), c.make, c.name);
        ASSERT_TRUE(run(cmd)) << cmd;
        imagebuffer image;
        // Emptied for each case, so that a message left by the previous file cannot satisfy the
        // check below.
        clearconsole();
        EXPECT_EQ(loadimage(image, c.name, nullptr, true), c.loads) << c.name;
        if(c.loads) EXPECT_EQ(image.w, 37) << c.name;
        else EXPECT_EQ(lastmessage(), std::string("could not load texture ") + c.name);
    }
}

TEST(imageload, headerchecks)
{
    // Well-formed headers pass with their size; broken ones fail before a
    // decoder would see them.
    makesource("src.png");
    // cut: a length inside the header or the chunks before the image data
    // (0: one byte short of the whole file).
    struct { const char *make, *file; size_t cut; } good[] = {
        {"convert src.png PNG24:src24.png", "src24.png", 0},
        {"convert src.png -interlace JPEG -quality 80 progressive.jpg", "progressive.jpg", 30},
        {"convert src.png -orient TopLeft top.tga", "top.tga", 17},
        {"convert src.png -compress RLE rle.tga", "rle.tga", 17},
        {"convert src.png -colors 16 -type Palette BMP3:pal.bmp", "pal.bmp", 40},
        {"convert src.png -flip BMP:v5.bmp", "v5.bmp", 100},
    };
    for(auto &g : good)
    {
        ASSERT_TRUE(run(g.make)) << g.make;
        std::vector<uchar> bytes = readbytes(path(g.file));
        imagefileinfo info;
        // The size comes from the header check alone; loadimage is not called in this test.
        EXPECT_EQ(checkimagefile(g.file, bytes.data(), bytes.size(), info), imagefileok) << g.file;
        EXPECT_EQ(info.w, 37) << g.file;
        EXPECT_EQ(info.h, 21) << g.file;
        // The same bytes under the same name, only with a shorter length. For src24.png a single
        // byte is missing, the last of the closing chunk's checksum, so the check has to follow
        // the chunks to the very end of the file.
        EXPECT_EQ(checkimagefile(g.file, bytes.data(), g.cut ? g.cut : bytes.size() - 1, info), imagefilebad) << g.file;
    }
}

TEST(imageload, failuresandtheirmessages)
{
    imagebuffer image;
    // One pixel over the limit, and on the width only, so the test catches a limit that is off by
    // one or that looks at the area.
    ASSERT_TRUE(run("convert -size 4097x16 xc:gray toowide.png"));
    clearconsole();
    // The fourth argument is false here, yet the size message is still expected: that flag does
    // not silence it.
    EXPECT_FALSE(loadimage(image, "toowide.png", nullptr, false));
    EXPECT_EQ(lastmessage(), "texture size exceeded 4096x4096 pixels: toowide.png");
    EXPECT_EQ(image.data, nullptr);

    clearconsole();
    // With <stub> a missing file still fails, but without a console line. The same name without
    // the command, two lines on, does report.
    EXPECT_FALSE(loadimage(image, "<stub>missing.png", nullptr, true));
    EXPECT_EQ(conlines.count, 0);
    EXPECT_FALSE(loadimage(image, "missing.png", nullptr, true));
    EXPECT_EQ(lastmessage(), "could not load texture missing.png");
    // A command with no file name after it, then one that lacks its closing bracket. The second is
    // reported with its whole text as the file name.
    EXPECT_FALSE(loadimage(image, "<grey>", nullptr, true));
    EXPECT_FALSE(loadimage(image, "<grey", nullptr, true));
    EXPECT_EQ(lastmessage(), "could not load texture <grey");
    // With neither a name nor a slot there is nothing to load, and the call has to return false
    // rather than read through a null pointer.
    EXPECT_FALSE(loadimage(image, nullptr, nullptr, true));

    makesource("src.png");
    // For an existing file <stub> succeeds yet leaves no pixels, so a true result alone does not
    // mean that data can be read.
    EXPECT_TRUE(loadimage(image, "<stub>src.png", nullptr, true));
    EXPECT_EQ(image.data, nullptr);

    // Slots name files below "packages/".
    ASSERT_TRUE(run("mkdir -p packages && cp src.png packages/slot.png"));
    // The folder goes between the commands and the file name: "<grey>slot.png" opens
    // packages/slot.png and turns it grey. Without the closing bracket no command is recognised,
    // so the folder lands in front of the whole text, as the last message shows.
    slottex slot;
    copybounded(slot.name, "<grey>slot.png");
    EXPECT_TRUE(loadimage(image, nullptr, &slot, true));
    EXPECT_EQ(image.bpp, 1);
    copybounded(slot.name, "<grey");
    clearconsole();
    EXPECT_FALSE(loadimage(image, nullptr, &slot, true));
    EXPECT_EQ(lastmessage(), "could not load texture packages/<grey");
}

TEST(imagecommands, orientationsmatchimagemagick)
{
    makesource("src.png");
    // Entry 0 is a filler so that the index equals the number given to <rotate:n>. The source is
    // not square, so the entries that swap the axes also test the exchange of width and height.
    const char *chains[8] = {nullptr, "-rotate 90", "-rotate 180", "-rotate 270", "-flop", "-flip", "-transpose", "-transverse"};
    for(int n = 1; n <= 7; n++)
    {
        std::string ref = "rot" + std::to_string(n) + ".png";
        ASSERT_TRUE(run(std::string("convert src.png ") + chains[n] + " PNG24:" + ref));
        imagebuffer image;
        ASSERT_TRUE(loadimage(image, ("<rotate:" + std::to_string(n) + ">src.png").c_str()));
        EXPECT_EQ(pixels(image), magickpixels(ref, "rgb")) << "rotate " << n;
    }
    imagebuffer plain, nine;
    ASSERT_TRUE(loadimage(plain, "src.png"));
    // 9 lies beyond the seven orientations and has to leave the picture as it is, neither wrapping
    // round nor being held at 7.
    ASSERT_TRUE(loadimage(nine, "<rotate:9>src.png"));
    EXPECT_EQ(pixels(plain), pixels(nine));

    ASSERT_TRUE(run("convert src.png -flop -flip PNG24:reorient.png"));
    imagebuffer reoriented;
    // Flipping both axes without swapping them amounts to a half turn.
    ASSERT_TRUE(loadimage(reoriented, "<reorient:1,1,0>src.png"));
    EXPECT_EQ(pixels(reoriented), magickpixels("reorient.png", "rgb"));
}

TEST(imagecommands, channelandshiftcommands)
{
    makesource("src.png");
    makesource("srca.png", true);
    imagebuffer image;

    ASSERT_TRUE(run("convert src.png -roll +5+3 PNG24:roll.png"));
    // The shift goes right and down and wraps at the edges, so an offset of the full width, 37,
    // gives back the original picture.
    ASSERT_TRUE(loadimage(image, "<offset:5,3>src.png"));
    EXPECT_EQ(pixels(image), magickpixels("roll.png", "rgb"));
    ASSERT_TRUE(loadimage(image, "<offset:37,0>src.png"));
    EXPECT_EQ(pixels(image), magickpixels("src.png", "rgb"));

    ASSERT_TRUE(run("convert src.png -separate -swap 0,2 -combine PNG24:swapped.png"));
    ASSERT_TRUE(loadimage(image, "<mix:2,1,0>src.png"));
    EXPECT_EQ(image.bpp, 3);
    EXPECT_EQ(pixels(image), magickpixels("swapped.png", "rgb"));
    // Only three channels are listed, so the alpha of the four-channel source is dropped.
    ASSERT_TRUE(loadimage(image, "<mix:2,1,0>srca.png"));
    EXPECT_EQ(image.bpp, 3);

    // Channels the image lacks are absent: never read.
    std::vector<uchar> red = magickpixels("src.png", "rgb");
    // When the first listed channel is absent the image stays unchanged, which is why the pixels
    // equal the whole source. Despite its name, the vector holds all three channels.
    ASSERT_TRUE(loadimage(image, "<mix:7,7,7>src.png"));
    EXPECT_EQ(image.bpp, 3);
    EXPECT_EQ(pixels(image), red);
    // The list ends at the first absent channel: 0 exists and 3 does not, so one channel remains
    // and the final 1 is not used. In the next load the absent channel comes fourth, which leaves
    // three.
    ASSERT_TRUE(loadimage(image, "<mix:0,3,1>src.png"));
    EXPECT_EQ(image.bpp, 1);
    ASSERT_TRUE(loadimage(image, "<mix:1,0,1,3>src.png"));
    EXPECT_EQ(image.bpp, 3);

    // Grey is the red channel as it stands, not a weighted brightness, and alpha is kept as the
    // second byte.
    ASSERT_TRUE(loadimage(image, "<grey>srca.png"));
    EXPECT_EQ(image.bpp, 2);
    std::vector<uchar> rgba = magickpixels("srca.png", "rgba"), got = pixels(image);
    ASSERT_EQ(got.size(), rgba.size() / 2);
    for(size_t i = 0; i < got.size() / 2; i++)
    {
        EXPECT_EQ(got[2 * i], rgba[4 * i]);
        EXPECT_EQ(got[2 * i + 1], rgba[4 * i + 3]);
    }

    // The first command copies channel 0 over channel 2. The second names a channel 9 that does
    // not exist and has to change nothing, so green still equals the source.
    ASSERT_TRUE(loadimage(image, "<dup:0,2><dup:1,9>src.png"));
    got = pixels(image);
    for(size_t i = 0; i < got.size(); i += 3)
    {
        EXPECT_EQ(got[i + 2], red[i]);
        EXPECT_EQ(got[i + 1], red[i + 1]);
    }

    ASSERT_TRUE(loadimage(image, "<premul>srca.png"));
    got = pixels(image);
    // i - i % 4 + 3 finds the alpha of the pixel that byte i belongs to: byte 6 uses byte 7.
    // Colour is multiplied by alpha and divided by 255 in integers, so 200 under alpha 100 becomes
    // 78, while alpha itself stays the same.
    for(size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], i % 4 == 3 ? rgba[i] : uchar(rgba[i] * rgba[i - i % 4 + 3] / 255));

    // Commands in a name that does not start with '<' are part of the file name.
    EXPECT_FALSE(loadimage(image, "x<grey>src.png", nullptr, false));
}

TEST(imagecommands, sizeandcompressionvalues)
{
    ASSERT_TRUE(run("convert -size 256x64 xc:orange thumb.png"));
    imagebuffer image;
    // One number sets both sides, and the 4:1 shape is not kept. A target larger than the image,
    // as in the next load, leaves it at its own size.
    ASSERT_TRUE(loadimage(image, "<thumbnail:128>thumb.png"));
    EXPECT_EQ(image.w, 128);
    EXPECT_EQ(image.h, 128);
    ASSERT_TRUE(loadimage(image, "<thumbnail:512,512>thumb.png"));
    EXPECT_EQ(image.w, 256);

    // Both values go in and come out through pointers. The bit set in clamp beforehand survives,
    // and the commands add 0x10300 to it.
    int compress = 0, clamp = 1;
    ASSERT_TRUE(loadimage(image, "<compress:3><mirror><noswizzle>thumb.png", nullptr, true, &compress, &clamp));
    EXPECT_EQ(compress, 3);
    EXPECT_EQ(clamp, 0x10301);
    // Without a number the command stores scaledds. compress still holds 3 from the load before,
    // so the check passes only if the value is overwritten.
    ASSERT_TRUE(loadimage(image, "<compress>thumb.png", nullptr, true, &compress, &clamp));
    EXPECT_EQ(compress, scaledds);
    ASSERT_TRUE(loadimage(image, "<nocompress>thumb.png", nullptr, true, &compress, &clamp));
    EXPECT_EQ(compress, -1);
    // Unknown commands are ignored.
    ASSERT_TRUE(loadimage(image, "<layer><whatever:1,2>thumb.png"));
    EXPECT_EQ(image.w, 256);
}

TEST(imagecommands, colourcommands)
{
    makesource("srca.png", true);
    std::vector<uchar> rgba = magickpixels("srca.png", "rgba");
    imagebuffer image;

    // Slashes separate the channels of one value and commas separate the values. The single 0.1 is
    // added to all three colours, and alpha is left alone.
    ASSERT_TRUE(loadimage(image, "<mad:0.5/1/2,0.1>srca.png"));
    std::vector<uchar> got = pixels(image);
    const float mul[3] = {0.5f, 1, 2};
    for(size_t i = 0; i < got.size(); i++)
    {
        int c = int(i % 4);
        // Clamped first, then truncated: a red of 100 gives 50 + 25.5 = 75.5 and is stored as 75,
        // while a blue of 200 gives 425.5 and is held at 255.
        int want = c == 3 ? rgba[i] : int(std::min(std::max(rgba[i] * mul[c] + 0.1f * 255, 0.0f), 255.0f));
        EXPECT_EQ(got[i], want) << i;
    }

    ASSERT_TRUE(loadimage(image, "<colormask:1/0/0,0/0/1>srca.png"));
    EXPECT_EQ(image.bpp, 3);
    ASSERT_TRUE(loadimage(image, "<colorify:1/0.5/0>srca.png"));
    got = pixels(image);
    for(size_t i = 0; i < got.size(); i += 4)
    {
        // The weights add up to 1, so white keeps its full brightness. A pixel of 100, 200, 50 has
        // brightness 168.5 and comes out as 168, 84, 0 with its alpha unchanged.
        float l = rgba[i] * 0.21f + rgba[i + 1] * 0.72f + rgba[i + 2] * 0.07f;
        EXPECT_EQ(got[i], int(std::min(l, 255.0f)));
        EXPECT_EQ(got[i + 1], int(std::min(l * 0.5f, 255.0f)));
        EXPECT_EQ(got[i + 2], 0);
        EXPECT_EQ(got[i + 3], rgba[i + 3]);
    }

    // A grey image stays grey under a grey multiply and widens for a colour one.
    ASSERT_TRUE(run("convert -size 8x8 xc:gray50 -define png:color-type=0 g.png"));
    ASSERT_TRUE(loadimage(image, "<mad:2>g.png"));
    EXPECT_EQ(image.bpp, 1);
    ASSERT_TRUE(loadimage(image, "<mad:1/0/0>g.png"));
    EXPECT_EQ(image.bpp, 3);
    EXPECT_EQ(image.data[1], 0);
}

TEST(imageops, scaleimagepathsagreewithimagemagickbox)
{
    // The fixed seed gives the same picture on each run, and the blur takes out sharp steps that
    // would magnify small differences in filtering.
    ASSERT_TRUE(run("convert -seed 7 -size 256x256 plasma:fractal -blur 0x2 PNG24:big.png"));
    imagebuffer big;
    ASSERT_TRUE(loadimage(big, "big.png"));

    // Exact halving: 2 x 2 averages.
    imagebuffer half;
    half.init(128, 128, 3);
    scaleimage(big.data, 256, 256, 3, big.pitch, half.data, 128, 128);
    ASSERT_TRUE(run("convert big.png -filter box -resize 50% PNG24:half.png"));
    EXPECT_LE(maxdiff(pixels(half), magickpixels("half.png", "rgb")), 1);

    // Power-of-two shrink: 4 x 8 blocks summed and shifted by 5.
    imagebuffer blocks;
    blocks.init(64, 32, 3);
    scaleimage(big.data, 256, 256, 3, big.pitch, blocks.data, 64, 32);
    // Steps of 7 and 5 sample the result across its whole area without comparing each block.
    for(int y = 0; y < 32; y += 7)
        for(int x = 0; x < 64; x += 5)
            for(int c = 0; c < 3; c++)
            {
                int sum = 0;
                for(int j = 0; j < 8; j++)
                    for(int i = 0; i < 4; i++) sum += big.data[(y * 8 + j) * big.pitch + (x * 4 + i) * 3 + c];
                EXPECT_EQ(blocks.data[(y * 64 + x) * 3 + c], sum >> 5);
            }

    // Area resampling, shrinking one side and growing the other: within the
    // fixed-point truncations of the exact area average, and near
    // ImageMagick's box filter (which weighs partial pixels its own way).
    ASSERT_TRUE(run("convert big.png -resize 300x200! PNG24:odd.png"));
    imagebuffer odd;
    ASSERT_TRUE(loadimage(odd, "odd.png"));
    imagebuffer square;
    square.init(256, 256, 3);
    // 300 to 256 shrinks the width while 200 to 256 grows the height, so both directions have to
    // work in one call.
    scaleimage(odd.data, 300, 200, 3, odd.pitch, square.data, 256, 256);
    ASSERT_TRUE(run("convert odd.png -filter box -resize 256x256! PNG24:square.png"));
    EXPECT_LE(maxdiff(pixels(square), areaaverage(odd, 256, 256)), 2);
    EXPECT_LE(meandiff(pixels(square), magickpixels("square.png", "rgb")), 1.5);
    imagebuffer small;
    small.init(77, 45, 3);
    scaleimage(odd.data, 300, 200, 3, odd.pitch, small.data, 77, 45);
    ASSERT_TRUE(run("convert odd.png -filter box -resize 77x45! PNG24:small.png"));
    EXPECT_LE(maxdiff(pixels(small), areaaverage(odd, 77, 45)), 2);
    EXPECT_LE(meandiff(pixels(small), magickpixels("small.png", "rgb")), 1.0);

    // ImageMagick's area-averaging scale, shrinking, growing and both at once.
    ASSERT_TRUE(run("convert big.png -resize 37x21! PNG24:tiny.png"));
    imagebuffer tiny;
    ASSERT_TRUE(loadimage(tiny, "tiny.png"));
    // The rows cover mixed, shrinking and growing cases with uneven ratios, and 37x21 to 111x63 as
    // an exact threefold enlargement.
    struct { const imagebuffer *src; const char *file; int w, h; } scaled[] = {
        {&odd, "odd.png", 256, 256}, {&odd, "odd.png", 77, 45}, {&big, "big.png", 3, 5},
        {&tiny, "tiny.png", 100, 60}, {&tiny, "tiny.png", 111, 63}, {&tiny, "tiny.png", 20, 50},
    };
    for(auto &c : scaled)
    {
        std::string size = std::to_string(c.w) + "x" + std::to_string(c.h), ref = "scaled" + size + ".png";
        ASSERT_TRUE(run(std::string("convert ") + c.file + " -scale " + size + "! PNG24:" + ref));
        imagebuffer out;
        out.init(c.w, c.h, 3);
        scaleimage(c.src->data, c.src->w, c.src->h, 3, c.src->pitch, out.data, c.w, c.h);
        EXPECT_LE(maxdiff(pixels(out), magickpixels(ref, "rgb")), 1) << c.file << " to " << size;
        EXPECT_LE(maxdiff(pixels(out), areaaverage(*c.src, c.w, c.h)), 1) << c.file << " to " << size;
    }
}

// Scaling a picture of one value has to give that value everywhere, so weights that do not add up
// exactly, or sums that overflow, show as wrong bytes.
TEST(imageops, uniformimagesstayuniform)
{
    // Every path and pixel size, with one side shrinking while the other
    // grows, at a bright, a middle and a dark value; then the ratios of 4096
    // in either direction, where the sums are largest, at full brightness.
    struct { int sw, sh, dw, dh; bool allvalues; } sizes[] = {
        {300, 200, 150, 100, true}, {300, 200, 256, 256, true}, {300, 200, 512, 512, true}, {300, 200, 7, 3, true},
        {300, 200, 300, 200, true}, {3, 3, 256, 256, true}, {4096, 16, 1, 1, true}, {256, 256, 16, 64, true},
        {33, 17, 2, 1, true}, {5, 3, 4091, 7, true},
        {1, 1, 4096, 4096, false}, {4096, 1, 1, 4096, false}, {1, 4096, 4096, 1, false},
    };
    for(int bpp = 1; bpp <= 4; bpp++)
        for(const auto &s : sizes)
            for(int value : {255, 201, 1})
            {
                if(value != 255 && !s.allvalues) continue;
                // The output starts at zero, a value not among those tested, so a pixel the scaler
                // leaves unwritten also counts as wrong.
                std::vector<uchar> flat(size_t(s.sw) * s.sh * bpp, uchar(value)), out(size_t(s.dw) * s.dh * bpp, 0);
                scaleimage(flat.data(), s.sw, s.sh, bpp, 0, out.data(), s.dw, s.dh);
                // Mismatches are counted and checked once per case, since the largest output has
                // 4096 * 4096 * 4, about 67 million, bytes.
                size_t wrong = 0;
                for(uchar v : out) wrong += v != value;
                EXPECT_EQ(wrong, 0u) << value << " at " << bpp << " bytes, " << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh;
            }
}

TEST(imageops, blursmatchtheconvolution)
{
    makesource("src.png");
    makesource("srca.png", true);
    // Both kernels used here add up to 256, and the scale of 0.00390625 is 1/256, so brightness is
    // kept. Repeating the edge pixels fixes what the blur has to do at the border.
    ASSERT_TRUE(run("convert src.png -virtual-pixel edge -define convolve:scale=0.00390625 "
                    "-morphology Convolve '3x3: 16,32,16 32,64,32 16,32,16' PNG24:blur1.png"));
    imagebuffer image;
    ASSERT_TRUE(loadimage(image, "<blur:1>src.png"));
    EXPECT_LE(maxdiff(pixels(image), magickpixels("blur1.png", "rgb")), 1);

    ASSERT_TRUE(run("convert src.png -virtual-pixel edge -define convolve:scale=0.00390625 -morphology Convolve "
                    "'5x5: 5,5,9,5,5 5,10,20,10,5 9,20,40,20,9 5,10,20,10,5 5,5,9,5,5' PNG24:blur2.png"));
    // A radius of 5 has to act as 2, and a pass count of 0 as one pass, for this to match a single
    // 5x5 convolution.
    ASSERT_TRUE(loadimage(image, "<blur:5,0>src.png"));
    EXPECT_LE(maxdiff(pixels(image), magickpixels("blur2.png", "rgb")), 1);

    // The pass count is capped: a name asking for two billion passes
    // blurs as often as one asking for sixteen.
    imagebuffer capped;
    ASSERT_TRUE(loadimage(image, "<blur:1,16>src.png"));
    ASSERT_TRUE(loadimage(capped, "<blur:1,2000000000>src.png"));
    EXPECT_EQ(pixels(capped), pixels(image));

    // Alpha is carried over unblurred.
    ASSERT_TRUE(loadimage(image, "<blur:1>srca.png"));
    std::vector<uchar> got = pixels(image), rgba = magickpixels("srca.png", "rgba");
    for(size_t i = 3; i < got.size(); i += 4) EXPECT_EQ(got[i], rgba[i]);

    // A margin produces only the inner pixels.
    imagebuffer src;
    makepattern(src, 20, 10, 3);
    // A margin of 2 on all sides leaves 16 x 6 of the 20 x 10 pixels, and the inner buffer is
    // packed to exactly that size.
    std::vector<uchar> inner(16 * 6 * 3), full(20 * 10 * 3);
    blurimage(2, 3, 20, 10, inner.data(), src.data, 2);
    blurimage(2, 3, 20, 10, full.data(), src.data, 0);
    // Row y of the inner result lines up with row y + 2, column 2 of the full one; for y = 0 that
    // is byte (2 * 20 + 2) * 3 = 126.
    for(int y = 0; y < 6; y++)
        EXPECT_EQ(0, memcmp(&inner[size_t(y) * 16 * 3], &full[(size_t(y + 2) * 20 + 2) * 3], 16 * 3));

    // Normal blurs renormalise about 127.5: (127, 127, 255) sums to
    // (-128, -128, 32640), which comes back as (127, 127, 254); a tilted
    // uniform map keeps its direction.
    std::vector<uchar> flat(12 * 12 * 3), out(12 * 12 * 3);
    for(size_t i = 0; i < flat.size(); i += 3)
    {
        flat[i] = 127;
        flat[i + 1] = 127;
        flat[i + 2] = 255;
    }
    for(auto blur : {blurrgbradius1, blurrgbradius2})
    {
        blur(12, 12, out.data(), flat.data(), 0);
        for(size_t i = 0; i < out.size(); i += 3)
        {
            EXPECT_EQ(out[i], 127);
            EXPECT_EQ(out[i + 1], 127);
            EXPECT_EQ(out[i + 2], 254);
        }
    }
    std::vector<uchar> tilted(12 * 12 * 3);
    for(size_t i = 0; i < tilted.size(); i += 3)
    {
        tilted[i] = 218;   // about (0.71, 0, 0.71)
        tilted[i + 1] = 127;
        tilted[i + 2] = 218;
    }
    blurrgbradius2(12, 12, out.data(), tilted.data(), 0);
    for(size_t i = 0; i < out.size(); i += 3)
    {
        // 218 lies 90.5 above the centre, which makes the vector slightly longer than one. Brought
        // back to unit length, x and z become about 0.7071, or 217.66 in bytes, which truncates to
        // 217.
        EXPECT_NEAR(out[i], 217, 1);
        EXPECT_NEAR(out[i + 2], 217, 1);
    }
}

TEST(imageops, normalmapsandreorientedvectors)
{
    ASSERT_TRUE(run("convert -size 16x16 xc:gray60 flat.png"));
    imagebuffer image;
    // A flat height map has no slope, so the normals point straight out: zero in x and y is 127.5,
    // stored as 127, and full z is 255.
    ASSERT_TRUE(loadimage(image, "<normal:2>flat.png"));
    ASSERT_EQ(image.bpp, 3);
    for(size_t i = 0; i < pixels(image).size(); i += 3)
    {
        EXPECT_EQ(image.data[i], 127);
        EXPECT_EQ(image.data[i + 1], 127);
        EXPECT_EQ(image.data[i + 2], 255);
    }

    // A ramp falling to the right (white left, black right) tilts the normals to +x.
    ASSERT_TRUE(run("convert -size 16x16 gradient:black-white -rotate 90 ramp.png"));
    ASSERT_TRUE(loadimage(image, "<normal>ramp.png"));
    EXPECT_GT(image.data[(8 * 16 + 8) * 3], 127);
    EXPECT_EQ(image.data[(8 * 16 + 8) * 3 + 1], 127);

    // Normal-map slots turn the vectors along with the pixels.
    imagebuffer n;
    n.init(2, 1, 3);
    const uchar px[6] = {10, 20, 30, 40, 50, 60};
    memcpy(n.data, px, 6);
    // The flags flip x, leave y and swap the axes. The flip turns (40, 50, 60) into (215, 50, 60),
    // as x becomes 255 - x, and the swap makes it (50, 215, 60). It comes first because the flip
    // also reverses the two pixels.
    imagereorient(n, true, false, true, 3);
    EXPECT_EQ(n.w, 1);
    EXPECT_EQ(n.h, 2);
    const uchar want[6] = {50, 215, 60, 20, 245, 30};
    EXPECT_EQ(0, memcmp(n.data, want, 6));

    imagebuffer r;
    makepattern(r, 4, 2, 4);
    std::vector<uchar> before = pixels(r);
    // Orientations 1 and 3 are a quarter and a three-quarter turn and together restore the
    // picture, as do two half turns.
    imagerotate(r, 1);
    EXPECT_EQ(r.w, 2);
    EXPECT_EQ(r.h, 4);
    imagerotate(r, 3);
    EXPECT_EQ(pixels(r), before);
    imagerotate(r, 2);
    imagerotate(r, 2);
    EXPECT_EQ(pixels(r), before);
}

TEST(imageops, compressedblocksreorientlikepixels)
{
    // Decoding after reorienting equals reorienting after decoding, for
    // every format and orientation, on a size of whole blocks.
    const GLenum formats[] = {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                              GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_RG_RGTC2};
    for(GLenum format : formats)
    {
        // Bytes per 4x4 block. This is passed to init() where an uncompressed image passes its
        // bytes per pixel.
        int bsize = format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RED_RGTC1 ? 8 : 16;
        for(int n = 1; n <= 7; n++)
        {
            imagebuffer c;
            // 8x4 is two blocks side by side, so an orientation has to move whole blocks as well
            // as rearrange the texels inside them.
            c.init(8, 4, bsize, 1, 4, format);
            for(size_t i = 0; i < c.datasize(); i++) c.data[i] = uchar(i * 37 + 11);
            imagebuffer d;
            d.init(8, 4, bsize, 1, 4, format);
            memcpy(d.data, c.data, c.datasize());
            // One copy is turned while still compressed and then decoded, the other decoded and
            // then turned. Swapping either pair of calls would leave the block code untested.
            imagerotate(c, n);
            ASSERT_TRUE(decodecompressed(c));
            ASSERT_TRUE(decodecompressed(d));
            imagerotate(d, n);
            EXPECT_EQ(pixels(c), pixels(d)) << std::hex << format << std::dec << " rotate " << n;
        }
    }
}

TEST(imageops, agradandsmallrules)
{
    imagebuffer a;
    a.init(5, 3, 2);
    memset(a.data, 200, a.datasize());
    // With these arguments the alpha factor falls from 1 at the left edge to 0 at the right, the
    // same in all rows: 200 becomes 200, 100 and 0 at columns 0, 2 and 4. The grey byte is not
    // scaled.
    imageagrad(a, 0, 0, 1, 0);
    for(int y = 0; y < 3; y++)
    {
        EXPECT_EQ(a.data[(y * 5 + 0) * 2 + 1], 200);
        EXPECT_EQ(a.data[(y * 5 + 2) * 2 + 1], 100);
        EXPECT_EQ(a.data[(y * 5 + 4) * 2 + 1], 0);
        EXPECT_EQ(a.data[(y * 5 + 4) * 2], 200);
    }

    imagebuffer rgb;
    makepattern(rgb, 6, 4, 3);
    std::vector<uchar> before = pixels(rgb);
    imagecolorify(a, vec3f(1, 0, 0), vec3f(0, 0, 0));
    // This call and the two after it work with alpha, which a three-channel image lacks, so all of
    // them have to leave it byte for byte the same.
    imagecolormask(rgb, vec3f(1, 0, 0), vec3f(0, 0, 1));
    imagepremul(rgb);
    imageagrad(rgb, 0, 0, 1, 1);
    EXPECT_EQ(pixels(rgb), before);

    // The channel count goes from 2 to 4 with alpha kept, stays at 4 under forcergb, and returns
    // to 2 as grey. From there forcergb gives 3, so it widens grey but drops the alpha.
    expandgrey(a);
    EXPECT_EQ(a.bpp, 4);
    forcergb(a);
    EXPECT_EQ(a.bpp, 4);
    imagegrey(a);
    EXPECT_EQ(a.bpp, 2);
    forcergb(a);
    EXPECT_EQ(a.bpp, 3);
}

TEST(imagebuffer, ownershipanddatasize)
{
    imagebuffer c;
    c.init(5, 3, 8, 3, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    // Sizes round up to whole 4x4 blocks. 5x3 takes 2 x 1 blocks, then 2x1 and 1x1 take one block
    // each: 16 + 8 + 8 = 32 bytes.
    EXPECT_EQ(c.datasize(), size_t(2 * 1 * 8 + 1 * 1 * 8 + 1 * 1 * 8));
    EXPECT_EQ(c.pitch, 0);
    imagebuffer one;
    // Ten levels are requested, but a 1x1 image has only one, so a single block is counted.
    one.init(1, 1, 8, 10, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    EXPECT_EQ(one.datasize(), 8u);

    imagebuffer a, b;
    a.init(4, 4, 3);
    uchar *data = a.data;
    // The pixels change hands without being copied. The source ends up empty, so the two
    // destructors do not both free the same memory.
    b.replace(a);
    EXPECT_EQ(b.data, data);
    EXPECT_EQ(b.owner, &b);
    EXPECT_EQ(a.data, nullptr);
    uchar outside[12];
    imagebuffer borrowed;
    // Twelve bytes are exactly 2 * 2 * 3. An image over a caller's buffer has no owner, and
    // releasing it must not free that buffer, which here is on the stack.
    borrowed.init(2, 2, 3, 1, 0, 0, outside);
    EXPECT_EQ(borrowed.owner, nullptr);
    borrowed.releaseimage();
    imagebuffer *held = new imagebuffer;
    held->init(3, 3, 4);
    // deleteimage disposes of the heap-allocated object, so the test does not delete it again.
    deleteimage(held);
}
