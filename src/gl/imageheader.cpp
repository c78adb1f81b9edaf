// The border check of image files: before a decoder sees a file, its header
// must name the format its file name gives and a size the loader accepts.
//
// The decoders allocate from the declared size and read from the declared
// chunk and segment lengths, so both are checked here against the limit and
// against the bytes the file really holds.
#include "gl/gl.h"
#include "gl/image.h"

#include <cstring>
#include <strings.h>

namespace
{
    uint be16(const uchar *p) { return uint(p[0]) << 8 | p[1]; }
    uint be32(const uchar *p) { return uint(p[0]) << 24 | uint(p[1]) << 16 | uint(p[2]) << 8 | p[3]; }
    uint le16(const uchar *p) { return uint(p[1]) << 8 | p[0]; }
    uint le32(const uchar *p) { return uint(p[3]) << 24 | uint(p[2]) << 16 | uint(p[1]) << 8 | p[0]; }

    const uchar pngsignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    // The format that the first bytes name, among the formats with a magic
    // number (TGA has none).
    int sniffformat(const uchar *data, size_t len)
    {
        if(len >= 8 && !memcmp(data, pngsignature, 8)) return imagefilepng;
        if(len >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return imagefilejpeg;
        if(len >= 2 && data[0] == 'B' && data[1] == 'M') return imagefilebmp;
        return imagefileunknown;
    }

    int checksides(int64_t w, int64_t h, imagefileinfo &info)
    {
        if(w <= 0 || h <= 0) return imagefilebad;
        if(w > maxsurfacesize || h > maxsurfacesize) return imagefiletoolarge;
        info.w = int(w);
        info.h = int(h);
        return imagefileok;
    }

    // Signature, IHDR first, then every chunk up to IEND whole inside the file:
    // a chunk that claims more bytes than remain would have the decoder read
    // past the end.
    int checkpng(const uchar *data, size_t len, imagefileinfo &info)
    {
        if(len < 8 + 8 + 13 + 4 || memcmp(data, pngsignature, 8)) return imagefilebad;
        if(be32(data + 8) != 13 || memcmp(data + 12, "IHDR", 4)) return imagefilebad;
        int result = checksides(be32(data + 16), be32(data + 20), info);
        if(result != imagefileok) return result;
        for(size_t pos = 8;;)
        {
            if(len - pos < 12) return imagefilebad;
            uint64_t chunklen = be32(data + pos);
            if(chunklen > 0x7FFFFFFF || chunklen > len - pos - 12) return imagefilebad;
            if(!memcmp(data + pos + 4, "IEND", 4)) return imagefileok;
            pos += 12 + size_t(chunklen);
        }
    }

    // Start-of-image, then the segments up to the first start-of-frame, each
    // whole inside the file; the frame header holds the size.
    int checkjpeg(const uchar *data, size_t len, imagefileinfo &info)
    {
        if(len < 4 || data[0] != 0xFF || data[1] != 0xD8) return imagefilebad;
        for(size_t pos = 2;;)
        {
            // Bytes between segments are skipped as the decoder does; a
            // marker may be preceded by any number of 0xFF fill bytes.
            while(pos < len && data[pos] != 0xFF) pos++;
            while(pos < len && data[pos] == 0xFF) pos++;
            if(pos >= len) return imagefilebad;
            uchar marker = data[pos++];
            if(marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;   // no length
            if(marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return imagefilebad;   // no frame before
            if(len - pos < 2) return imagefilebad;
            size_t seglen = be16(data + pos);
            if(seglen < 2 || seglen > len - pos) return imagefilebad;
            bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if(frame)
            {
                if(seglen < 8) return imagefilebad;
                return checksides(be16(data + pos + 5), be16(data + pos + 3), info);
            }
            pos += seglen;
        }
    }

    // TGA has no magic number: the header's fields must hold values of the
    // kinds of image the decoder reads, and the identification and colour map
    // must lie inside the file.
    int checktga(const uchar *data, size_t len, imagefileinfo &info)
    {
        if(len < 18) return imagefilebad;
        int idlen = data[0], maptype = data[1], type = data[2], depth = data[16];
        bool mapped = type == 1 || type == 9;
        if(maptype > 1 || (mapped && !maptype)) return imagefilebad;
        if(type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return imagefilebad;
        if(depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return imagefilebad;
        size_t mapbytes = 0;
        if(maptype)
        {
            int entrybits = data[7];
            if(entrybits != 15 && entrybits != 16 && entrybits != 24 && entrybits != 32) return imagefilebad;
            mapbytes = size_t(le16(data + 5)) * size_t((entrybits + 7) / 8);
        }
        int result = checksides(le16(data + 12), le16(data + 14), info);
        if(result != imagefileok) return result;
        return 18 + size_t(idlen) + mapbytes >= len ? imagefilebad : imagefileok;
    }

    // "BM", then an information header of a known size whose width and height
    // (negative height: rows stored top down) give the size; the pixels start
    // inside the file.
    int checkbmp(const uchar *data, size_t len, imagefileinfo &info)
    {
        if(len < 14 + 12 || data[0] != 'B' || data[1] != 'M') return imagefilebad;
        size_t headersize = le32(data + 14), pixels = le32(data + 10);
        int result;
        if(headersize == 12) result = checksides(le16(data + 18), le16(data + 20), info);
        else if(headersize >= 40 && headersize <= 124)
        {
            int64_t w = int32_t(le32(data + 18)), h = int32_t(le32(data + 22));
            result = checksides(w, h < 0 ? -h : h, info);
        }
        else return imagefilebad;
        if(result != imagefileok) return result;
        return headersize > len - 14 || pixels >= len ? imagefilebad : imagefileok;
    }
}

int imagefileformat(const char *name)
{
    const char *dot = strrchr(name, '.');
    if(!dot || strchr(dot, '/')) return imagefileunknown;
    dot++;
    if(!strcasecmp(dot, "png")) return imagefilepng;
    if(!strcasecmp(dot, "jpg") || !strcasecmp(dot, "jpeg")) return imagefilejpeg;
    if(!strcasecmp(dot, "tga")) return imagefiletga;
    if(!strcasecmp(dot, "bmp")) return imagefilebmp;
    return imagefileunknown;
}

int checkimagefile(const char *name, const uchar *data, size_t len, imagefileinfo &info)
{
    info = imagefileinfo();
    int format = imagefileformat(name);
    if(format == imagefileunknown) format = sniffformat(data, len);
    info.format = format;
    switch(format)
    {
        case imagefilepng: return checkpng(data, len, info);
        case imagefilejpeg: return checkjpeg(data, len, info);
        case imagefiletga: return checktga(data, len, info);
        case imagefilebmp: return checkbmp(data, len, info);
        default: return imagefilebad;
    }
}
