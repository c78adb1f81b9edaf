// Texture sizing and format choice against the capability flags.
#include <gtest/gtest.h>

#include "gl/gl.h"
#include "gl/texture.h"

namespace
{
    // The settings and flags these rules read, restored afterwards.
    struct settingsguard
    {
        // The initialisers copy the globals as the guard is constructed, before the constructor
        // body overwrites them. A test must therefore declare its guard ahead of its own
        // assignments, or the destructor would restore changed values.
        int tex = hwtexsize, cube = hwcubetexsize, max = maxtexsize, reduce = texreduce, np2 = usenp2, use = usetexcompress,
            comp = texcompress, compat = glcompat;
        bool rg = hastexturerg, tsw = hastsw, rgtc = hasrgtc, latc = haslatc;
        settingsguard()
        {
            // The large limits and zeroed settings make a neutral start. The compression switch
            // and capability flags are saved but not preset, so a test sets those it depends on.
            hwtexsize = hwcubetexsize = 16384;
            maxtexsize = texreduce = usenp2 = 0;
            texcompress = 1024;
        }
        ~settingsguard()
        {
            hwtexsize = tex;
            hwcubetexsize = cube;
            maxtexsize = max;
            texreduce = reduce;
            usenp2 = np2;
            usetexcompress = use;
            texcompress = comp;
            glcompat = compat;
            hastexturerg = rg;
            hastsw = tsw;
            hasrgtc = rgtc;
            haslatc = latc;
        }
    };
}

TEST(texformats, resizefitslimitsandpowersoftwo)
{
    settingsguard guard;
    // The compress argument divides the size only while texture compression is off, so the sixth
    // case needs this zero.
    usetexcompress = 0;
    struct sizecase
    {
        int w, h;
        bool mipmap, canreduce;
        int compress, maxsize, reduce, np2;
        int tw, th;
    };
    // Sides go to the nearest power of two: 300 and 200 both become 256, 90 becomes 64, and 3,
    // midway between 2 and 4, goes up. A set np2 keeps 300x200. The maximum of 512 binds only the
    // mipmapped case. Compress 2 divides 1024 to 512, while reduce 2 halves it twice to 256, but
    // only if canreduce is set. Reducing 4 twelve times stops at 1, and 40000 is cut to 16384.
    const sizecase cases[] = {
        {300, 200, true, false, 0, 0, 0, 0, 256, 256},
        {100, 90, true, false, 0, 0, 0, 0, 128, 64},
        {300, 200, true, false, 0, 0, 0, 1, 300, 200},
        {2048, 2048, true, false, 0, 512, 0, 0, 512, 512},
        {2048, 2048, false, false, 0, 512, 0, 0, 2048, 2048},
        {1024, 1024, true, false, 2, 0, 0, 0, 512, 512},
        {1024, 1024, true, false, 0, 0, 2, 0, 1024, 1024},
        {1024, 1024, true, true, 0, 0, 2, 0, 256, 256},
        {4, 4, true, true, 0, 0, 12, 0, 1, 1},
        {40000, 3, true, false, 0, 0, 0, 0, 16384, 4},
    };
    for(const sizecase &c : cases)
    {
        maxtexsize = c.maxsize;
        texreduce = c.reduce;
        usenp2 = c.np2;
        int tw = 0, th = 0;
        resizetexture(c.w, c.h, c.mipmap, c.canreduce, GL_TEXTURE_2D, c.compress, tw, th);
        EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
    }
    // With compression in use the compress level does not shrink.
    usetexcompress = 1;
    maxtexsize = texreduce = usenp2 = 0;
    int tw = 0, th = 0;
    resizetexture(1024, 1024, true, false, GL_TEXTURE_2D, 2, tw, th);
    EXPECT_EQ(tw, 1024);
    // Cube maps obey their own hardware limit, even without mipmaps: 1024 drops to 256 although
    // the 2D limit is still 16384.
    hwcubetexsize = 256;
    resizetexture(1024, 1024, false, false, GL_TEXTURE_CUBE_MAP, 0, tw, th);
    EXPECT_EQ(tw, 256);
}

TEST(texformats, formatchoices)
{
    settingsguard guard;
    hastexturerg = hastsw = true;
    glcompat = 0;
    EXPECT_EQ(texformat(1), GLenum(GL_RED));
    EXPECT_EQ(texformat(2), GLenum(GL_RG));
    EXPECT_EQ(texformat(3), GLenum(GL_RGB));
    EXPECT_EQ(texformat(4), GLenum(GL_RGBA));
    EXPECT_EQ(texformat(5), 0u);
    // In this setup the second argument decides between luminance and red for one channel. Two
    // channels need the RG capability, else they become luminance with alpha.
    hastsw = false;
    glcompat = 1;
    EXPECT_EQ(texformat(1, true), GLenum(GL_LUMINANCE));
    EXPECT_EQ(texformat(1, false), GLenum(GL_RED));
    hastexturerg = false;
    EXPECT_EQ(texformat(2), GLenum(GL_LUMINANCE_ALPHA));

    // At level 2 the exact block format is chosen. A last argument of 0 compares the larger side
    // with texcompress, so 512x512 stays plain and 1024x16 is compressed; 1 skips that size test,
    // and -1 refuses at any size.
    usetexcompress = 2;
    texcompress = 1024;
    hasrgtc = true;
    haslatc = false;
    EXPECT_EQ(compressedformat(GL_RGB, 512, 512, 0), GLenum(GL_RGB));
    EXPECT_EQ(compressedformat(GL_RGB, 1024, 16, 0), GLenum(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    EXPECT_EQ(compressedformat(GL_RGB, 16, 16, 1), GLenum(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    EXPECT_EQ(compressedformat(GL_RGB, 4096, 4096, -1), GLenum(GL_RGB));
    EXPECT_EQ(compressedformat(GL_RED, 16, 16, 1), GLenum(GL_COMPRESSED_RED_RGTC1));
    EXPECT_EQ(compressedformat(GL_RG, 16, 16, 1), GLenum(GL_COMPRESSED_RG_RGTC2));
    // With LATC off, luminance with alpha falls back to DXT5, even though RGTC is available.
    EXPECT_EQ(compressedformat(GL_LUMINANCE_ALPHA, 16, 16, 1), GLenum(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT));
    EXPECT_EQ(compressedformat(GL_RGB5_A1, 16, 16, 1), GLenum(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT));
    EXPECT_EQ(compressedformat(GL_RGBA16F, 16, 16, 1), GLenum(GL_RGBA16F));
    // Level 1 asks for the generic format and leaves the exact one to the driver.
    usetexcompress = 1;
    EXPECT_EQ(compressedformat(GL_RGBA, 16, 16, 1), GLenum(GL_COMPRESSED_RGBA));
    // A zero threshold turns compression off altogether, even when the last argument is 1.
    texcompress = 0;
    EXPECT_EQ(compressedformat(GL_RGBA, 4096, 4096, 1), GLenum(GL_RGBA));

    for(GLenum f : {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RED_RGTC1,
                    GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT})
    {
        // The second argument is both input and output: a compressed format replaces the 0 with
        // its plain counterpart.
        GLenum plain = 0;
        EXPECT_EQ(formattype(f, plain), GLenum(GL_UNSIGNED_BYTE));
        EXPECT_EQ(plain, uncompressedformat(f));
    }
    EXPECT_EQ(uncompressedformat(GL_RGBA8), 0u);
    GLenum plain = 0;
    EXPECT_EQ(formattype(GL_DEPTH24_STENCIL8, plain), GLenum(GL_UNSIGNED_INT_24_8));
    EXPECT_EQ(plain, GLenum(GL_DEPTH_STENCIL));
    // Starting from GL_RGB shows that a float format sets the type but leaves the caller's format
    // alone.
    plain = GL_RGB;
    EXPECT_EQ(formattype(GL_RGBA16F, plain), GLenum(GL_FLOAT));
    EXPECT_EQ(plain, GLenum(GL_RGB));

    // The result is the largest of 1, 2 and 4 that divides the row's bytes here: 5 x 3 = 15 gives
    // 1, 3 x 2 = 6 gives 2, 4 x 3 = 12 gives 4.
    EXPECT_EQ(texalign(5, 3), 1);
    EXPECT_EQ(texalign(3, 2), 2);
    EXPECT_EQ(texalign(4, 3), 4);
}
