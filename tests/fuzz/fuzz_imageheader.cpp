// The image-file border check on arbitrary bytes, under each name extension
// it treats differently. It must never read outside the bytes and must only
// pass sizes within the loader's limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gl/gl.h"
#include "gl/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for(const char *name : {"f.png", "f.jpg", "f.tga", "f.bmp", "f"})
    {
        imagefileinfo info;
        if(checkimagefile(name, data, size, info) == imagefileok &&
           (info.w < 1 || info.h < 1 || info.w > maxsurfacesize || info.h > maxsurfacesize))
            abort();
    }
    return 0;
}
