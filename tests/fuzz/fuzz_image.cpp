// Image files through the image loader, without GL: the first byte picks the
// file name's extension (DDS, TGA, PNG, JPG or BMP), an image command applied
// after decoding, and whether the compressed DDS formats count as supported
// (kept compressed, as on a GPU that has them) or are decoded in software;
// the rest is the file.
#include <cstddef>
#include <cstdint>

#include "fuzzinit.h"
#include "gl/gl.h"
#include "gl/image.h"

// Kept so that the reads of every pixel are not optimised away.
volatile unsigned pixelsum;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!size) return 0;
    static const char *const exts[] = { "dds", "tga", "png", "jpg", "bmp" };
    static const char *const commands[] = { "", "<mix:2,1,0,3>", "<normal:2>", "<blur:2,1>", "<rotate:5>", "<thumbnail:17,9>",
                                            "<grey>", "<premul>", "<offset:3,7>", "<agrad:0,0,1,1>", "<dup:0,3>", "<reorient:1,0,1>" };
    uint8_t pick = data[0];
    const char *ext = exts[pick % 5];
    const char *cmd = commands[(pick / 5) % 12];
    fixedstring file, name;
    formatfixed(file, "packages/fuzz/image.%s", ext);
    // Image commands work in proportion to the pixels: on the largest images
    // the instrumented build takes longer than the time limit for work that
    // is only slow, so those are decoded without a command.
    imagefileinfo info;
    if(checkimagefile(file, data + 1, size - 1, info) == imagefileok && int64_t(info.w) * info.h > 1 << 20) cmd = "";
    hass3tc = hasrgtc = (pick / 60) & 1;
    haslatc = (pick / 120) & 1;
    fuzz::writehomefile(file, data + 1, size - 1);
    formatfixed(name, "%s%s", cmd, file);
    imagebuffer image;
    int compress = 0, clamp = 0;
    if(loadimage(image, name, nullptr, false, &compress, &clamp) && !image.compressed && image.data)
    {
        // Every pixel of a decoded image is readable.
        unsigned sum = 0;
        for(int y = 0; y < image.h; y++)
            for(int x = 0; x < image.w * image.bpp; x++) sum += image.data[size_t(y) * image.pitch + x];
        pixelsum = sum;
    }
    return 0;
}
