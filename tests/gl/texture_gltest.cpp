// The texture table and the upload layer on a real GL context: keys, sizes,
// mip chains, padded uploads, compression, DDS levels, alpha masks, the GL
// reset cycle, reloadtex, screenshots and gendds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl/gl.h"
#include "gl/texture.h"
#include "glcontext.h"
#include "imagetools.h"
#include "script/script.h"
#include "shell/window.h"

using namespace imagetest;

namespace
{
    // The zeros matter because a GL query that fails with an error writes nothing, so the field
    // then reads as 0.
    struct texlevel
    {
        GLint w = 0, h = 0, compressed = 0, format = 0;
    };

    // The texture stays bound to GL_TEXTURE_2D afterwards, as it does after texpixels.
    texlevel levelof(GLuint id, int level)
    {
        texlevel l;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &l.w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &l.h);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &l.compressed);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, &l.format);
        return l;
    }

    // Reads all of level 0, so w and h must be its real GL size, and bpp must match format, or
    // glGetTexImage writes past the buffer.
    std::vector<uchar> texpixels(GLuint id, int w, int h, GLenum format = GL_RGB, int bpp = 3)
    {
        std::vector<uchar> out(size_t(w) * h * bpp);
        glBindTexture(GL_TEXTURE_2D, id);
        // GL's default alignment of 4 would pad a 15-byte row to 16 and overrun the tightly sized
        // buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    void start()
    {
        home();
        initargidents();
    }
}

TEST(texturetable, keysizesandfallback)
{
    REQUIRE_GL();
    start();
    ASSERT_TRUE(run("mkdir -p packages/x && convert -size 300x200 gradient:red-blue -depth 8 PNG24:packages/x/a.png"));
    gltexture *a = loadtexture("packages/x/a.png");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->id, 0u);
    // The GL size is rounded to powers of two, while imagew and imageh keep the size of the source
    // file.
    EXPECT_EQ(a->w, 256);
    EXPECT_EQ(a->h, 256);
    EXPECT_EQ(a->imagew, 300);
    EXPECT_EQ(a->imageh, 200);
    EXPECT_EQ(a->bpp, 3);
    EXPECT_TRUE(a->mipmap);
    // 256 is 2 to the 8th, so level 8 is the last of the chain.
    EXPECT_EQ(levelof(a->id, 8).w, 1);   // mip chain down to 1 x 1
    EXPECT_EQ(levelof(a->id, 8).h, 1);
    EXPECT_EQ(levelof(a->id, 1).w, 128);

    // One file written two ways is one texture; commands make another.
    EXPECT_EQ(loadtexture("packages\\x\\a.png"), a);
    // The clamp of 3 has no effect here: the name is already in the table, and the entry keeps the
    // clamp of its first load.
    EXPECT_EQ(loadtexture("packages/x/./a.png", 3), a);
    EXPECT_EQ(a->clamp, 0);
    gltexture *grey = loadtexture("<grey>packages/x/a.png");
    EXPECT_NE(grey, a);
    EXPECT_EQ(grey->bpp, 1);

    // Using a as the fallback makes it recognisable in the checks below. A failed load returns it
    // and adds no table entry under the missing name.
    gltexture *old = notexture;
    notexture = a;
    EXPECT_EQ(loadtexture("packages/x/missing.png", 0, true, false), a);
    EXPECT_EQ(texturetable.find("packages/x/missing.png"), nullptr);
    EXPECT_FALSE(settexture("packages/x/missing.png"));
    EXPECT_TRUE(settexture("<grey>packages/x/a.png"));

    // A stub gets an entry of its own but no GL texture and no size. Its file must still exist, or
    // the fallback comes back instead.
    gltexture *stub = loadtexture("<stub>packages/x/a.png");
    EXPECT_NE(stub, a);
    EXPECT_TRUE(stub->type & texturestub);
    EXPECT_EQ(stub->id, 0u);
    EXPECT_EQ(stub->w, 0);
    EXPECT_EQ(loadtexture("<stub>packages/x/nothing.png"), a);
    notexture = old;

    // The command itself sets the clamp bits; the call passes no clamp.
    gltexture *mirrored = loadtexture("<mirror>packages/x/a.png");
    EXPECT_EQ(mirrored->clamp, 0x300);
    EXPECT_TRUE(mirrored->type & texturemirror);
}

TEST(texturetable, paddedrowsuploadinplaceorpacked)
{
    REQUIRE_GL();
    start();
    // Five RGB pixels take 15 bytes. A pitch of 16 is that row aligned to 4, and 32 can be
    // expressed as a row length of 10 pixels, 30 bytes, aligned to 4. No GL row length and
    // alignment give 17, so those rows have to be packed first.
    for(int pitch : {16, 17, 32})
    {
        // The pixel bytes reach at most 3 x 40 + 14 x 3 = 162, so padding of 0xEE, 238, that slips
        // into the texture cannot pass for image data.
        std::vector<uchar> src(size_t(pitch) * 4, 0xEE);
        for(int y = 0; y < 4; y++)
            for(int x = 0; x < 15; x++) src[size_t(y) * pitch + x] = uchar(y * 40 + x * 3);
        GLuint id = 0;
        glGenTextures(1, &id);
        settexparams(id, 0, 1, GL_RGB);
        uploadtexture(GL_TEXTURE_2D, GL_RGB, 5, 4, GL_RGB, GL_UNSIGNED_BYTE, src.data(), 5, 4, pitch, false);
        std::vector<uchar> got = texpixels(id, 5, 4);
        for(int y = 0; y < 4; y++)
            EXPECT_EQ(0, memcmp(&got[size_t(y) * 15], &src[size_t(y) * pitch], 15)) << "pitch " << pitch << " row " << y;
        // The row length is context state. Left nonzero, it would make later uploads step through
        // their rows wrongly.
        GLint rowlength = -1;
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowlength);
        EXPECT_EQ(rowlength, 0);
        glDeleteTextures(1, &id);
    }
}

TEST(texturetable, compressionandddslevels)
{
    REQUIRE_GL();
    start();
    // The copy gives the same picture a second table key; loading the first name again would
    // return the existing texture whatever texcompress says.
    ASSERT_TRUE(run("mkdir -p packages/c && convert -size 1024x1024 plasma:fractal -depth 8 PNG24:packages/c/big.png && "
                    "cp packages/c/big.png packages/c/big2.png"));
    int oldcompress = texcompress;
    gltexture *big = loadtexture("packages/c/big.png");
    // Whether compression is in use varies between machines, so the check follows the setting.
    EXPECT_EQ(levelof(big->id, 0).compressed != 0, usetexcompress != 0);
    texcompress = 0;
    gltexture *plain = loadtexture("packages/c/big2.png");
    EXPECT_EQ(levelof(plain->id, 0).compressed, 0);
    texcompress = oldcompress;
    // The command makes a new key, so the file is loaded afresh, and it stays uncompressed
    // although texcompress is back at its old value.
    gltexture *nocompress = loadtexture("<nocompress>packages/c/big.png");
    EXPECT_EQ(levelof(nocompress->id, 0).compressed, 0);

    if(!havetool("nvcompress") || !hass3tc) SKIP_MISSING("needs nvcompress and S3TC");
    ASSERT_TRUE(run("convert -size 64x64 gradient:red-blue -depth 8 PNG24:packages/c/d.png && nvcompress -bc1 packages/c/d.png packages/c/d.dds"));
    gltexture *dds = loadtexture("packages/c/d.dds");
    ASSERT_NE(dds->id, 0u);
    EXPECT_TRUE(dds->type & texturecompressed);
    EXPECT_EQ(dds->bpp, 3);
    texlevel l0 = levelof(dds->id, 0);
    EXPECT_TRUE(l0.compressed);
    EXPECT_EQ(l0.format, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    // 64 is 2 to the 6th, so level 6 is the last one, one pixel wide.
    EXPECT_EQ(levelof(dds->id, 6).w, 1);

    // Levels above the size limit are skipped.
    int oldmax = maxtexsize;
    // With a limit of 16 the levels of 64 and 32 are passed over and the file's third level
    // becomes GL level 0. The chain then ends at level 4, while imagew still reports 64.
    maxtexsize = 16;
    ASSERT_TRUE(run("cp packages/c/d.dds packages/c/e.dds"));
    gltexture *small = loadtexture("packages/c/e.dds");
    maxtexsize = oldmax;
    EXPECT_EQ(small->w, 16);
    EXPECT_EQ(small->imagew, 64);
    EXPECT_EQ(levelof(small->id, 0).w, 16);
    EXPECT_EQ(levelof(small->id, 4).w, 1);
}

TEST(texturetable, alphamasks)
{
    REQUIRE_GL();
    start();
    ASSERT_TRUE(run("mkdir -p packages/m && convert -size 10x3 xc:none -fill red -draw 'point 0,0 point 9,0 point 8,2' PNG32:packages/m/a.png && "
                    "convert -size 10x3 xc:red PNG24:packages/m/b.png"));
    gltexture *a = loadtexture("packages/m/a.png");
    ASSERT_TRUE(a->type & texturealpha);
    uchar *mask = loadalphamask(a);
    ASSERT_NE(mask, nullptr);
    // Bits run from the lowest up and each row starts on a new byte. Ten pixels need 2 bytes, so
    // pixel 9 is bit 1 of byte 1, and row 2 starts at byte 4, which puts its pixel 8 in bit 0 of
    // byte 5.
    EXPECT_EQ(mask[0], 0x01);   // row 0: pixel 0
    EXPECT_EQ(mask[1], 0x02);   // row 0: pixel 9
    EXPECT_EQ(mask[2], 0x00);
    EXPECT_EQ(mask[5], 0x01);   // row 2: pixel 8
    // The mask is kept with the texture: a second call returns the same pointer.
    EXPECT_EQ(loadalphamask(a), mask);
    gltexture *b = loadtexture("packages/m/b.png");
    // An image without an alpha channel gets no mask.
    EXPECT_EQ(loadalphamask(b), nullptr);
}

TEST(texturetable, glresetcycleandreloadtex)
{
    REQUIRE_GL();
    start();
    // A side of 8 is already a power of two, so the texture keeps it and texpixels can read 8x8.
    ASSERT_TRUE(run("mkdir -p packages/r && convert -size 8x8 xc:red PNG24:packages/r/a.png"));
    gltexture *a = loadtexture("packages/r/a.png");
    imagebuffer image;
    ASSERT_TRUE(loadimage(image, "packages/r/a.png"));
    // The last argument marks the texture transient: it comes from pixels passed in, under a name
    // that is no file to load again.
    gltexture *transient = registertexture(nullptr, "thumbnail:r", image, 0, false, false, true);
    ASSERT_NE(transient->id, 0u);

    // Cleanup clears the GL id of a but keeps its entry, so the pointer stays valid for the
    // reload. The transient entry leaves the table, and its pointer is not used after this.
    cleanuptextures();
    EXPECT_EQ(a->id, 0u);
    EXPECT_EQ(texturetable.find("thumbnail:r"), nullptr);
    reloadtextures();
    EXPECT_NE(a->id, 0u);
    EXPECT_EQ(loadprogress, 0.0f);
    EXPECT_EQ(texpixels(a->id, 8, 8)[0], 255);

    // A changed file comes back with reloadtex; errors keep the texture.
    ASSERT_TRUE(run("convert -size 8x8 xc:blue PNG24:packages/r/a.png"));
    // Starting from an empty console lets the zero count below prove that the reload printed
    // nothing.
    clearconsole();
    runscript("reloadtex packages/r/a.png");
    EXPECT_EQ(conlines.count, 0) << lastmessage();
    // Reading through the old pointer shows that the reload renews the texture in place.
    std::vector<uchar> px = texpixels(a->id, 8, 8);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[2], 255);
    runscript("reloadtex nosuch");
    EXPECT_EQ(lastmessage(), "texture nosuch is not loaded");
    gltexture *t2 = registertexture(nullptr, "transient2", image, 0, false, false, true);
    (void)t2;
    runscript("reloadtex transient2");
    EXPECT_EQ(lastmessage(), "can't reload transient texture transient2");
    // A failed reload must leave both the id and the pixels as they were, so the blue image is
    // still there after its file is gone.
    GLuint before = a->id;
    ASSERT_TRUE(run("rm packages/r/a.png"));
    runscript("reloadtex packages/r/a.png");
    EXPECT_EQ(lastmessage(), "failed to reload texture packages/r/a.png");
    EXPECT_EQ(a->id, before);
    EXPECT_EQ(texpixels(a->id, 8, 8)[2], 255);
}

TEST(texturetable, screenshotsreadbackbyimagemagick)
{
    REQUIRE_GL();
    start();
    // Screenshots take their size from these globals, so they must match the real window.
    SDL_GetWindowSize(gltest::window, &screenw, &screenh);
    glViewport(0, 0, screenw, screenh);
    glClearColor(0.2f, 0.4f, 0.6f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The scissor confines the second clear to one corner. GL counts rows from the bottom and the
    // pixels read back start at the top, so the red corner exposes a flipped image.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 10, 5);   // bottom-left corner
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glFinish();

    // A name without an extension gets .png, a given extension keeps its case, and no name at all
    // yields a generated one starting with screenshot_.
    runscript("screenshotdir shots; screenshot a; screenshot b.TGA; screenshot c.bmp; screenshot");
    for(const char *file : {"shots/a.png", "shots/b.TGA", "shots/c.bmp"})
    {
        std::string size = output(std::string("identify -format '%w %h' '") + file + "'");
        EXPECT_EQ(size, std::to_string(screenw) + " " + std::to_string(screenh)) << file;
        // The quotes inside the argument close and reopen the helper's own, which slips in an
        // option that turns a file stored bottom-up the right way.
        std::vector<uchar> px = magickpixels(std::string(file) + "' -auto-orient '", "rgb");
        ASSERT_EQ(px.size(), size_t(screenw) * screenh * 3) << file;
        size_t bottomleft = size_t(screenh - 1) * screenw * 3;
        EXPECT_EQ(px[bottomleft], 255) << file;
        EXPECT_EQ(px[bottomleft + 1], 0) << file;
        // The background is 0.2, 0.4 and 0.6 of 255, that is 51, 102 and 153, with 1 allowed for
        // rounding.
        EXPECT_NEAR(px[0], 51, 1) << file;
        EXPECT_NEAR(px[1], 102, 1) << file;
        EXPECT_NEAR(px[2], 153, 1) << file;
    }
    EXPECT_TRUE(run("ls shots/screenshot_*.png"));
    runscript("screenshotdir \"\"");
}

TEST(texturetable, genddswritesareadablefile)
{
    REQUIRE_GL();
    start();
    ASSERT_TRUE(run("mkdir -p packages/g && convert -size 64x32 gradient:red-blue -depth 8 PNG24:packages/g/src.png"));
    clearconsole();
    // Without a second argument the output takes the source's name with the extension .dds.
    runscript("gendds packages/g/src.png");
    if(!hass3tc)
    {
        EXPECT_EQ(lastmessage(), "OpenGL driver does not support S3TC texture compression");
        return;
    }
    EXPECT_EQ(lastmessage(), "wrote DDS file packages/g/src.dds");
    imagebuffer image;
    // With the flag off, loaddds decodes the blocks to plain pixels that can be compared with the
    // source.
    bool s3tc = hass3tc;
    hass3tc = false;
    ASSERT_TRUE(loaddds("packages/g/src.dds", image, 1));
    hass3tc = s3tc;
    EXPECT_EQ(image.w, 64);
    EXPECT_EQ(image.h, 32);
    std::vector<uchar> want = magickpixels("packages/g/src.png", "rgb");
    std::vector<uchar> got = pixels(image);
    ASSERT_EQ(got.size(), want.size());
    // DXT1 loses detail, so the test bounds the mean difference per byte instead of asking for
    // equality.
    double err = 0;
    for(size_t i = 0; i < got.size(); i++) err += std::abs(int(got[i]) - int(want[i]));
    EXPECT_LT(err / double(got.size()), 8);
    if(toolforcheck("nvdecompress")) { EXPECT_TRUE(run("nvdecompress packages/g/src.dds")); }

    // Map settings may not write files.
    int oldflags = identflags;
    // This flag marks the command as coming from a map's configuration, where gendds must refuse;
    // the absent file proves it.
    identflags |= identoverridden;
    runscript("gendds packages/g/src.png packages/g/refused.dds");
    identflags = oldflags;
    EXPECT_FALSE(run("test -e packages/g/refused.dds"));
}
