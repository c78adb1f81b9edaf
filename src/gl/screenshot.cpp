// Image files made from GL state: screenshots of the window and DDS files
// compressed by the GL.
#include "gl/gl.h"
#include "gl/texture.h"

#include <cstring>

#include "platform/platform.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/files.h"
#include "shared/runtime.h"
#include "shared/stream.h"
#include "shared/strings.h"

// Two script commands that turn GL state into files. One reads the window's pixels back into an
// image buffer and saves it under a name that was given or made from the clock. The other has the
// GL compress an image while loading it as a texture, reads every mip level back in compressed
// form and writes the levels behind a hand-built DDS header. Both first ask whether map settings
// refuse them, and both work on the current GL context, changing pixel store or texture binding
// state as they go.
static const char *const imageexts[3] = {".bmp", ".tga", ".png"};

static void screenshot(char *name)
{
    if(refusedinmapsettings("screenshot")) return;
    fixedstring path;
    copybounded(path, screenshotdir);
    // An empty directory setting leaves the path empty, so no separator is added and the name
    // alone decides the place.
    if(path[0])
    {
        size_t len = strlen(path);
        if(path[len - 1] != '/' && path[len - 1] != '\\') appendbounded(path, "/");
        const char *folder = locatefile(path, "w");
        if(folder && !platform::isfolder(folder)) makedirectory(folder);
    }
    int format = -1;
    if(name && name[0])
    {
        appendbounded(path, name);
        // A negative result means the name has no known image extension. The configured one is
        // then added: "shot" with format 2 becomes "shot.png".
        format = imageformat(name, -1);
    }
    else
    {
        fixedstring stamp;
        formatfixed(stamp, "screenshot_%d", totalmillis);
        appendbounded(path, stamp);
    }
    if(format < 0)
    {
        format = screenshotformat;
        // The clamp keeps a setting outside 0 to 2 from indexing past the table.
        appendbounded(path, imageexts[clampvalue(format, 0, 2)]);
    }
    imagebuffer image;
    image.init(screenw, screenh, 3);
    // GL pads each row to the pack alignment, 4 by default. A width of 1366 gives rows of 4098
    // bytes, which would be padded to 4100 and overrun tightly packed rows.
    glPixelStorei(GL_PACK_ALIGNMENT, texalign(screenw, 3));
    glReadPixels(0, 0, screenw, screenh, GL_RGB, GL_UNSIGNED_BYTE, image.data);
    saveimage(path, format, image, true);
}
COMMAND(screenshot, "s");

// The DDS code and name of a compressed internal format; null when the
// format has no DDS code.
static const char *ddscode(GLenum format, const char *&label)
{
    switch(format)
    {
        // Both DXT1 formats share one file code; the label differs only for the console message.
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: label = "DXT1"; return "DXT1";
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: label = "DXT1a"; return "DXT1";
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: label = "DXT3"; return "DXT3";
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: label = "DXT5"; return "DXT5";
        case GL_COMPRESSED_LUMINANCE_LATC1_EXT:
        case GL_COMPRESSED_RED_RGTC1: label = "ATI1"; return "ATI1";
        case GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT:
        case GL_COMPRESSED_RG_RGTC2: label = "ATI2"; return "ATI2";
        default: return nullptr;
    }
}

// Stores the low byte first whatever the host's byte order: 0xA1007 becomes 07 10 0A 00.
static void putle32(uchar *p, uint v)
{
    for(int i = 0; i < 4; i++) p[i] = uchar(v >> (8 * i));
}

static void writedds(const char *input, const char *output)
{
    fixedstring key;
    // The prefix is part of the table key, so this texture stays separate from one loaded under
    // the plain name.
    formatfixed(key, "<compress>%s", input);
    normalizepath(key);
    gltexture *t = texturetable.find(key);
    if(t)
    {
        if(t->id) glDeleteTextures(1, &t->id);
        // With the id cleared, a reload that creates nothing is caught by the check below.
        t->id = 0;
        if(!reloadtexture(*t)) t = nullptr;
    }
    else
    {
        t = loadtexture(key, 0, true, true);
        if(t == notexture) t = nullptr;
    }
    if(!t || !t->id)
    {
        conprintf(conmsgerror, "failed loading %s", input);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, t->id);
    GLint compressed = 0, format = 0, w = 0, h = 0;
    // The driver decides whether and how it compresses, so the outcome is read back from the
    // texture.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if(!compressed)
    {
        conprintf(conmsgerror, "failed compressing %s", input);
        return;
    }
    const char *label = nullptr, *code = ddscode(GLenum(format), label);
    if(!code)
    {
        conprintf(conmsgerror, "failed compressing %s: unknown format: 0x%X", input, uint(format));
        return;
    }
    coninfo("compressed as %s", label);

    fixedstring outname;
    if(output && output[0]) copybounded(outname, output);
    else
    {
        copybounded(outname, input);
        size_t len = strlen(outname);
        // Only a three-letter extension is replaced: "wall.jpg" gives "wall.dds", but "wall.jpeg"
        // gives "wall.jpeg.dds".
        if(len >= 4 && outname[len - 4] == '.') outname[len - 4] = '\0';
        appendbounded(outname, ".dds");
    }
    normalizepath(outname);
    stream *f = openanyfile(outname, "wb");
    if(!f)
    {
        conprintf(conmsgerror, "failed writing to %s", outname);
        return;
    }

    growarray<uchar> data;
    int levels = 0;
    // Walks down to 1x1, halving each side but not below 1: 8x2, 4x1, 2x1, 1x1 makes four levels.
    // A level without data ends the walk early, so the count covers only the levels stored.
    for(int lw = w, lh = h;; levels++)
    {
        GLint size = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, levels, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
        if(size <= 0) break;
        int at = data.length;
        data.reservemore(size);
        data.length += size;
        glGetCompressedTexImage(GL_TEXTURE_2D, levels, data.buf + at);
        if(lw <= 1 && lh <= 1)
        {
            levels++;
            break;
        }
        lw = maximum(lw / 2, 1);
        lh = maximum(lh / 2, 1);
    }
    // Four bytes of magic plus the 124-byte header make 128. Fields not set below stay zero.
    uchar header[128] = {};
    memcpy(header, "DDS ", 4);
    putle32(header + 4, 124);
    putle32(header + 8, 0xA1007);
    putle32(header + 12, uint(h));
    putle32(header + 16, uint(w));
    putle32(header + 20, uint(data.length));
    putle32(header + 28, uint(levels));
    putle32(header + 76, 32);
    putle32(header + 80, uncompressedformat(GLenum(format)) == GL_RGBA ? 5 : 4);
    memcpy(header + 84, code, 4);
    putle32(header + 108, 0x401008);
    f->write(header, sizeof(header));
    f->write(data.buf, data.length);
    // Success is taken from the close, so it must come before the delete.
    bool ok = f->close();
    delete f;
    if(!ok) conprintf(conmsgerror, "failed writing to %s", outname);
    else coninfo("wrote DDS file %s", outname);
}

static void gendds(char *input, char *output)
{
    if(refusedinmapsettings("gendds")) return;
    // Software GLs compress to S3TC as well as hardware does; the extension
    // is what counts.
    if(!hass3tc)
    {
        conprintf(conmsgerror, "OpenGL driver does not support S3TC texture compression");
        return;
    }
    // The hint is GL-wide state, so the configured one is put back after the file is written.
    glHint(GL_TEXTURE_COMPRESSION_HINT, GL_NICEST);
    writedds(input, output);
    applytexcompresshint();
}
COMMAND(gendds, "ss");
