// Image buffers, decoding through SDL2_image, and the image commands of
// texture names.
#include "gl/gl.h"
#include "gl/image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gl/texture.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/files.h"
#include "shared/runtime.h"
#include "shared/stream.h"
#include "shared/strings.h"
#include "shared/zip.h"

// Allows the "dds" command to substitute a DDS file.
VAR(usedds, 0, 1, 1);
// Compress level of DDS files that arrive uncompressed, and of "compress"
// and "dds" without a level.
VAR(scaledds, 0, 2, 4);

// Most passes of a "blur" command.
enum { maxblurpasses = 16 };

// ---------------------------------------------------------------------------
// imagebuffer

void imagebuffer::init(int nw, int nh, int nbpp, int nlevels, int nalign, GLenum ncompressed, uchar *pixels)
{
    // Old storage goes first, so `pixels` must not point into memory this image owns. Pixels
    // passed in are borrowed: the owner stays null and releasing the image leaves them alone.
    // Without them the image allocates its own.
    releaseimage();
    w = nw;
    h = nh;
    bpp = nbpp;
    levels = nlevels;
    align = nalign;
    // Block-compressed data has no byte rows, so the pitch is 0 whenever `align` is set.
    pitch = align ? 0 : w * bpp;
    compressed = ncompressed;
    if(pixels) data = pixels;
    else
    {
        data = static_cast<uchar *>(allocorexit(datasize()));
        owner = this;
    }
}

size_t imagebuffer::datasize() const
{
    // Plain images count one level with tightly packed rows, whatever `levels` and `pitch` say.
    if(!align) return size_t(w) * size_t(h) * size_t(bpp);
    size_t size = 0;
    int lw = w, lh = h;
    for(int i = 0; i < levels; i++)
    {
        if(lw < 1) lw = 1;
        if(lh < 1) lh = 1;
        // Sizes round up to whole blocks, with `bpp` as bytes per block. An 8x8 image with 4-pixel
        // blocks of 8 bytes and 4 levels takes 32 + 8 + 8 + 8 = 56 bytes; the chain stops after
        // 1x1 even if more levels are asked for.
        size += size_t((lw + align - 1) / align) * size_t((lh + align - 1) / align) * size_t(bpp);
        if(lw == 1 && lh == 1) break;
        lw >>= 1;
        lh >>= 1;
    }
    return size;
}

// The owner decides how pixels are freed: the image itself means `free`, another object goes to
// `releasefunc`, and null means borrowed pixels that are left alone. Clearing all three makes a
// second call harmless; width, height and format keep their old values.
void imagebuffer::releaseimage()
{
    if(owner == this) free(data);
    else if(owner && releasefunc) releasefunc(owner);
    data = nullptr;
    owner = nullptr;
    releasefunc = nullptr;
}

// Moves the pixels over without copying them and leaves `other` without data.
void imagebuffer::replace(imagebuffer &other)
{
    if(&other == this) return;
    releaseimage();
    w = other.w;
    h = other.h;
    bpp = other.bpp;
    levels = other.levels;
    align = other.align;
    pitch = other.pitch;
    compressed = other.compressed;
    data = other.data;
    // An image that owned its pixels is marked by a pointer to itself, so the mark has to be
    // redirected to the new holder. Copied as it is, it would name `other`, and the pixels would
    // not be freed from here.
    owner = other.owner == &other ? this : other.owner;
    releasefunc = other.releasefunc;
    other.data = nullptr;
    other.owner = nullptr;
    other.releasefunc = nullptr;
}

static void freesurface(void *s) { SDL_FreeSurface(static_cast<SDL_Surface *>(s)); }

// Takes over the surface, which lives until the image is released. The pitch comes from SDL
// because its rows may be padded beyond `w * bpp`.
void imagebuffer::imagefromsurface(SDL_Surface *s)
{
    releaseimage();
    w = s->w;
    h = s->h;
    bpp = s->format->BytesPerPixel;
    levels = 1;
    align = 0;
    pitch = s->pitch;
    compressed = 0;
    data = static_cast<uchar *>(s->pixels);
    owner = s;
    releasefunc = freesurface;
}

void deleteimage(imagebuffer *image)
{
    if(!image) return;
    image->releaseimage();
    delete image;
}

// ---------------------------------------------------------------------------
// Decoding

static SDL_Surface *convertsurface(SDL_Surface *s, bool alpha)
{
    // Consumes `s` in every case and returns a new surface, or null if none could be created. The
    // masks put red in the lowest byte, which is R, G, B, A in memory on little-endian machines.
    SDL_Surface *d = alpha ? SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)
                           : SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    if(d)
    {
        // With blending on, the blit would mix colours by their alpha into the empty target;
        // switched off, it copies the alpha itself. Colour-keyed pixels are skipped by the blit
        // and keep the zeros of the new surface, which makes them transparent.
        if(alpha) SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(s, nullptr, d, nullptr);
    }
    SDL_FreeSurface(s);
    return d;
}

// True when every index maps to the grey of the same value. The index bytes are then grey levels
// already and the surface can be used as it stands.
static bool isgreyramp(const SDL_Palette *p)
{
    if(!p || p->ncolors != 256) return false;
    for(int i = 0; i < 256; i++)
    {
        const SDL_Color &c = p->colors[i];
        if(c.r != i || c.g != i || c.b != i) return false;
    }
    return true;
}

// Brings a decoded surface to one of the layouts the image code works on:
// 1 byte grey, 3 bytes RGB or 4 bytes RGBA, in memory order R, G, B, A.
static SDL_Surface *fixsurfaceformat(SDL_Surface *s)
{
    // Takes over `s`: it comes back unchanged, replaced by a converted surface, or freed with null
    // returned. Empty surfaces count as failures.
    if(!s) return nullptr;
    if(!s->pixels || s->w <= 0 || s->h <= 0)
    {
        SDL_FreeSurface(s);
        return nullptr;
    }
    const SDL_PixelFormat *f = s->format;
    switch(f->BytesPerPixel)
    {
        case 1:
            if(!f->palette) return s;
            // A colour key needs an alpha channel to survive, so even a grey ramp is widened to
            // RGBA when it has one.
            if(isgreyramp(f->palette) && !SDL_HasColorKey(s)) return s;
            return convertsurface(s, SDL_HasColorKey(s));
        case 2:
            // 16-bit files (RGB565, RGB555, ARGB1555) hold colours, not grey
            // and alpha: widen them.
            return convertsurface(s, f->Amask != 0);
        case 3:
            if(f->Rmask == 0xFF && f->Gmask == 0xFF00 && f->Bmask == 0xFF0000) return s;
            return convertsurface(s, false);
        case 4:
            if(f->Rmask == 0xFF && f->Gmask == 0xFF00 && f->Bmask == 0xFF0000 && f->Amask == 0xFF000000) return s;
            return convertsurface(s, f->Amask != 0);
        default:
            SDL_FreeSurface(s);
            return nullptr;
    }
}

namespace
{
    // An image file's bytes. Files larger than any image the loader accepts
    // could be (a 16-bit RGBA PNG of the largest size stored without
    // compression) are not read.
    constexpr size_t maxfilebytes = size_t(maxsurfacesize) * maxsurfacesize * 8 + (16 << 20);

    bool readimagebytes(stream *f, std::vector<uchar> &bytes)
    {
        bytes.clear();
        size_t have = 0;
        for(;;)
        {
            // Keeps at least 64 KiB free before each read by doubling the buffer, so large files
            // take few reallocations. The size therefore runs ahead of `have`, and the final
            // resize trims it to the bytes really read.
            if(bytes.size() - have < 65536) bytes.resize(bytes.size() + maximum(bytes.size(), size_t(65536)));
            size_t n = f->read(bytes.data() + have, bytes.size() - have);
            if(!n) break;
            have += n;
            if(have > maxfilebytes) return false;
        }
        bytes.resize(have);
        return true;
    }

    void initdecoders()
    {
        // Only the formats the game reads; TGA and BMP need no set-up.
        static bool done = false;
        if(done) return;
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        done = true;
    }

    // Checks the file and hands it to the one decoder of its format, from
    // memory, so that the decoder sees the real end of the data.
    SDL_Surface *decodeimage(const char *name, stream *f, bool &toolarge)
    {
        // The stream is deleted as soon as it has been read, so callers hand it over for good.
        // `toolarge` is only ever set here, not cleared, so callers start it at false.
        std::vector<uchar> bytes;
        bool whole = readimagebytes(f, bytes);
        delete f;
        // SDL takes the length of a memory block as an `int`, so larger data is refused before the
        // cast.
        if(!whole || bytes.size() > size_t(INT32_MAX)) return nullptr;
        imagefileinfo info;
        switch(checkimagefile(name, bytes.data(), bytes.size(), info))
        {
            case imagefileok: break;
            case imagefiletoolarge:
                toolarge = true;
                conprintf(conmsgerror, "texture size exceeded %dx%d pixels: %s", int(maxsurfacesize), int(maxsurfacesize), name);
                return nullptr;
            default: return nullptr;
        }
        initdecoders();
        SDL_RWops *rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        if(!rw) return nullptr;
        SDL_Surface *s = nullptr;
        // The decoder follows the format found by the check, not a guess by SDL2_image.
        switch(info.format)
        {
            case imagefilepng: s = IMG_LoadPNG_RW(rw); break;
            case imagefilejpeg: s = IMG_LoadJPG_RW(rw); break;
            case imagefiletga: s = IMG_LoadTGA_RW(rw); break;
            case imagefilebmp: s = IMG_LoadBMP_RW(rw); break;
        }
        // These decoder calls do not close their source. Closing it leaves the surface intact, as
        // that has pixels of its own.
        SDL_RWclose(rw);
        // The header check and the decoder must agree on the size.
        if(s && (s->w != info.w || s->h != info.h))
        {
            SDL_FreeSurface(s);
            s = nullptr;
        }
        return s;
    }
}

SDL_Surface *loadsurface(const char *name, bool *toolarge)
{
    bool large = false;
    SDL_Surface *s = nullptr;
    // A zip entry wins over a file on disk, but one that fails to decode still falls through to
    // the disk file.
    if(stream *z = openzipentry(name, "rb")) s = decodeimage(name, z, large);
    if(!s)
    {
        if(stream *f = opendiskfile(name, "rb")) s = decodeimage(name, f, large);
    }
    // A size refused in the zip does not count if the disk file loaded after all.
    if(toolarge) *toolarge = large && !s;
    return fixsurfaceformat(s);
}

bool loadimagefile(const char *name, imagebuffer &image)
{
    fixedstring file;
    // Works on a normalized copy, so the caller's name is left as it was.
    copybounded(file, normalizedcopy(name));
    bool toolarge = false;
    SDL_Surface *s = loadsurface(file, &toolarge);
    if(!s)
    {
        // A size refused has said so already.
        if(!toolarge) conprintf(conmsgerror, "could not load texture %s", file);
        return false;
    }
    image.imagefromsurface(s);
    return true;
}

// ---------------------------------------------------------------------------
// Image commands

namespace
{
    // One "<name:arg,arg,...>" command. Arguments point into the name and end
    // at the next ',', '>' or '<'; a missing one is null.
    struct imagecommand
    {
        const char *name;
        size_t namelen;
        const char *args[4];
        const char *end;   // the closing '>'

        // The name is not terminated inside the string, so the length is compared too; otherwise
        // "mi" would match "mix".
        bool is(const char *cmd) const { return strlen(cmd) == namelen && !strncmp(name, cmd, namelen); }
        const char *arg(int i) const { return args[i] ? args[i] : ""; }
        // Parsing stops by itself at the ',' or '>' behind the number. A missing or non-numeric
        // argument gives 0, which many commands read as a request for their default.
        int intarg(int i) const { return int(strtol(arg(i), nullptr, 10)); }
        float floatarg(int i) const { return float(strtod(arg(i), nullptr)); }
        vec3f colorarg(int i) const;
    };

    // Reads up to three numbers separated by '/'. "0.5" alone stands for all three channels,
    // "1/0.5" gives (1, 0.5, 0), and a missing argument gives black.
    vec3f imagecommand::colorarg(int i) const
    {
        vec3f c(0, 0, 0);
        const char *p = arg(i);
        int n = 0;
        for(; n < 3; n++)
        {
            char *next = nullptr;
            c[n] = float(strtod(p, &next));
            p = next;
            if(*p != '/') { n++; break; }
            p++;
        }
        if(n == 1) c = vec3f(c.x);
        return c;
    }

    // Parses the command starting at '<'; false when it has no closing '>'.
    bool parsecommand(const char *start, imagecommand &c)
    {
        c.end = strchr(start, '>');
        if(!c.end) return false;
        c.name = start + 1;
        c.namelen = strcspn(c.name, ":,><");
        for(const char *&a : c.args) a = nullptr;
        const char *colon = strchr(start, ':');
        // A colon behind the closing '>' belongs to a later command or to the file name, so this
        // command has no arguments.
        if(!colon || colon >= c.end) return true;
        c.args[0] = colon + 1;
        for(int i = 1; i < 4; i++)
        {
            // Each argument is searched from the start of the one before it, and a comma past the
            // '>' is not part of this command. Text after a fifth comma-separated value on is
            // ignored.
            const char *comma = strchr(c.args[i - 1], ',');
            if(!comma || comma >= c.end) break;
            c.args[i] = comma + 1;
        }
        return true;
    }
}

// Applies one command to the pixels, or records a request in `compress` or `clamp` when the caller
// passed them. Unknown commands are skipped without a message.
static void runimagecommand(const imagecommand &c, imagebuffer &image, int textype, int *compress, int *clamp)
{
    if(image.compressed)
    {
        // Compressed data cannot be recoloured; only the wrap bits apply.
        if(c.is("mirror")) { if(clamp) *clamp |= 0x300; }
        else if(c.is("noswizzle")) { if(clamp) *clamp |= 0x10000; }
        return;
    }
    if(c.is("dds"))
    {
        // A level below 1, which includes a missing one, falls back to the `scaledds` setting.
        if(compress) *compress = c.intarg(0) < 1 ? scaledds : c.intarg(0);
    }
    else if(c.is("thumbnail"))
    {
        int w = c.intarg(0), h = c.intarg(1);
        // "<thumbnail:128>" means 128x128, because a missing height follows the width; a missing
        // width becomes 64. Images that already fit both sizes are not scaled up.
        if(w <= 0 || w > 4096) w = 64;
        if(h <= 0 || h > 4096) h = w;
        if(w < image.w || h < image.h) rescaleimage(image, w, h);
    }
    else if(c.is("stub")) {}
    else if(c.is("mad")) imagemad(image, c.colorarg(0), c.colorarg(1));
    else if(c.is("colorify")) imagecolorify(image, c.colorarg(0), c.colorarg(1));
    else if(c.is("colormask")) imagecolormask(image, c.colorarg(0), c.args[1] ? c.colorarg(1) : vec3f(1, 1, 1));
    else if(c.is("normal"))
    {
        int emphasis = c.intarg(0);
        // An emphasis below 1 or left out becomes 3.
        imagenormalmap(image, emphasis < 1 ? 3 : emphasis);
    }
    else if(c.is("dup")) imagedup(image, c.intarg(0), c.intarg(1));
    else if(c.is("offset")) imageoffset(image, c.intarg(0), c.intarg(1));
    else if(c.is("rotate")) imagerotate(image, c.intarg(0), textype);
    else if(c.is("reorient")) imagereorient(image, c.intarg(0) > 0, c.intarg(1) > 0, c.intarg(2) > 0, textype);
    else if(c.is("mix"))
    {
        int ch[4];
        // Missing channels are passed as -1, since 0 is a channel number a name can ask for.
        for(int i = 0; i < 4; i++) ch[i] = c.args[i] ? c.intarg(i) : -1;
        imagemix(image, ch[0], ch[1], ch[2], ch[3]);
    }
    else if(c.is("grey")) imagegrey(image);
    else if(c.is("blur"))
    {
        // Each pass blurs the whole image and names come from map files: the
        // pass count is capped so that a name cannot ask for unbounded work.
        int radius = c.intarg(0), passes = c.intarg(1);
        // A plain "<blur>" parses as 0, 0 and is raised to radius 1 with one pass.
        imageblur(image, clampvalue(radius, 1, 2), clampvalue(passes, 1, int(maxblurpasses)));
    }
    else if(c.is("premul")) imagepremul(image);
    else if(c.is("agrad")) imageagrad(image, c.floatarg(0), c.floatarg(1), c.floatarg(2), c.floatarg(3));
    else if(c.is("compress"))
    {
        if(compress) *compress = c.intarg(0) < 1 ? scaledds : c.intarg(0);
    }
    else if(c.is("nocompress")) { if(compress) *compress = -1; }
    else if(c.is("mirror")) { if(clamp) *clamp |= 0x300; }
    else if(c.is("noswizzle")) { if(clamp) *clamp |= 0x10000; }
}

static bool endswithdds(const char *name)
{
    size_t len = strlen(name);
    return len >= 4 && !strcasecmp(name + len - 4, ".dds");
}

// Loads the file behind a name such as "<mad:0.5><blur>wall.png" and applies its commands. `name`
// wins when both are given, though the texture type still comes from `slot`. On failure it returns
// false; true can also come without pixels, for a stub.
bool loadimage(imagebuffer &image, const char *name, const slottex *slot, bool msg, int *compress, int *clamp)
{
    image.releaseimage();
    static fixedstring slotname;
    const char *cmds = nullptr, *file = name;
    int textype = slot ? slot->type : 0;
    if(name)
    {
        if(name[0] == '<')
        {
            // The file begins after the last '>', so everything before it is taken as commands.
            const char *close = strrchr(name, '>');
            if(!close)
            {
                if(msg) conprintf(conmsgerror, "could not load texture %s", name);
                return false;
            }
            cmds = name;
            file = close + 1;
        }
    }
    else if(slot)
    {
        const char *sname = slot->name;
        const char *rest = sname;
        if(sname[0] == '<')
        {
            const char *close = strrchr(sname, '>');
            if(!close)
            {
                if(msg) conprintf(conmsgerror, "could not load texture packages/%s", sname);
                return false;
            }
            cmds = sname;
            rest = close + 1;
        }
        formatfixed(slotname, "packages/%s", rest);
        normalizepath(slotname);
        file = slotname;
    }
    else return false;

    // Pre-pass: DDS requests and stubs act before anything is decoded.
    bool dds = false, nodds = !(usedds && compress);
    for(const char *pcmd = cmds; pcmd; pcmd = strchr(pcmd + 1, '<'))
    {
        imagecommand c;
        if(!parsecommand(pcmd, c)) break;
        if(c.is("dds")) dds = true;
        else if(c.is("thumbnail")) nodds = true;
        else if(c.is("stub"))
        {
            // A stub only asks whether the file exists, in a zip or on disk. The image stays
            // empty, so callers must not expect data.
            if(stream *z = openzipentry(file, "rb"))
            {
                delete z;
                return true;
            }
            stream *f = opendiskfile(file, "rb");
            if(!f) return false;
            delete f;
            return true;
        }
    }

    if(msg) showprogress(loadprogress, file);

    size_t flen = strlen(file);
    // Reached by a name ending in ".dds" or by a "dds" command that has not been overruled.
    if(flen > 3 && (endswithdds(file) || (dds && !nodds)))
    {
        fixedstring ddsname;
        copybounded(ddsname, file);
        size_t len = strlen(ddsname);
        // Swaps the last four characters, so "wall.png" becomes "wall.dds"; the 5 leaves room for
        // the terminator.
        if(len >= 4) copybounded(ddsname + len - 4, ".dds", 5);
        if(!loaddds(ddsname, image, nodds ? 1 : (dds ? 0 : -1)))
        {
            // With a "dds" command the DDS file is just a substitute: if it fails, the image is
            // still empty and the ordinary file is tried below. A name that is itself a DDS has
            // nothing to fall back on.
            if(!dds || nodds)
            {
                if(msg) conprintf(conmsgerror, "could not load texture %s", ddsname);
                return false;
            }
        }
        else if(!image.compressed && !dds && compress) *compress = scaledds;
    }

    // Still empty means that no DDS was wanted or the substitute did not load.
    if(!image.data)
    {
        bool toolarge = false;
        SDL_Surface *s = loadsurface(file, &toolarge);
        if(!s)
        {
            // A size above the limit has had its own message.
            if(msg && !toolarge) conprintf(conmsgerror, "could not load texture %s", file);
            return false;
        }
        int bits = s->format->BitsPerPixel;
        if(bits != 8 && bits != 16 && bits != 24 && bits != 32)
        {
            SDL_FreeSurface(s);
            conprintf(conmsgerror, "texture must be 8, 16, 24, or 32 bpp: %s", file);
            return false;
        }
        if(maximum(s->w, s->h) > maxsurfacesize)
        {
            SDL_FreeSurface(s);
            conprintf(conmsgerror, "texture size exceeded %dx%d pixels: %s", int(maxsurfacesize), int(maxsurfacesize), file);
            return false;
        }
        // From here on the image owns the surface; the error paths above had to free it
        // themselves.
        image.imagefromsurface(s);
    }

    // Commands run from left to right, each on the result of the one before, so their order in the
    // name matters. An unclosed '<' ends the list.
    for(const char *pcmd = cmds; pcmd; pcmd = strchr(pcmd + 1, '<'))
    {
        imagecommand c;
        if(!parsecommand(pcmd, c)) break;
        runimagecommand(c, image, textype, compress, clamp);
    }
    return true;
}
