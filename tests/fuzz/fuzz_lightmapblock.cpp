// The map file's lightmap block on arbitrary bytes. The first byte picks the
// map version (low 5 bits, 7 and up) and whether the stream runs on in zero
// bytes past the input (bit 7, up to 8 MiB, so that small inputs reach whole
// pages); the second is the header's page count. A refused block leaves no
// pages; an accepted one has only the page types and layout the renderer
// handles, uploads (records only, there is no GL here), and writes and
// reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzinit.h"
#include "lighting/lightmaps.h"
#include "shared/stream.h"
#include "../memorystreams.h"

namespace
{
    struct pagecopy
    {
        int type, bpp, unlitx, unlity;
        std::string data;
    };
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size < 2 || size > (1 << 22)) return 0;
    int version = 7 + (data[0] & 31), count = data[1];
    memorysource in(data + 2, size - 2, data[0] & 0x80 ? 8 << 20 : 0);
    if(!loadlightmaps(&in, version, count))
    {
        if(lightmaps.length) abort();
        return 0;
    }
    if(lightmaps.length != count) abort();
    std::vector<pagecopy> pages;
    for(int i = 0; i < lightmaps.length; i++)
    {
        const lightmap &lm = lightmaps[i];
        int low = lm.type & 0xf;
        if((lm.type & ~0x1f) || low > 2 || lm.bpp != ((lm.type & 0x10) && low != 2 ? 4 : 3)) abort();
        if(low == 1 && (i + 1 >= lightmaps.length || lightmaps[i + 1].type != ((lm.type & 0x10) | 2))) abort();
        if(lm.unlitx >= lightmapsize || lm.unlity >= lightmapsize || (lm.unlitx < 0) != (lm.unlity < 0)) abort();
        if(lm.packroot.avail) abort();
        pages.push_back({lm.type, lm.bpp, lm.unlitx, lm.unlity,
                         std::string(reinterpret_cast<const char *>(lm.data), size_t(lightmapsize) * lightmapsize * lm.bpp)});
    }
    uploadlightmaps(0);
    uploadlightmaps(0x10);
    for(const lightmap &lm : lightmaps)
        if(!lightmaptextures.inrange(lm.tex)) abort();
    // The upload may have chosen unlit texels; what is saved reads back.
    for(size_t i = 0; i < pages.size(); i++)
    {
        pages[i].unlitx = lightmaps[i].unlitx;
        pages[i].unlity = lightmaps[i].unlity;
        pages[i].data.assign(reinterpret_cast<const char *>(lightmaps[i].data), pages[i].data.size());
    }
    memorysink out;
    savelightmaps(&out);
    deletelightmaptextures();
    memorysource again(reinterpret_cast<const uint8_t *>(out.bytes.data()), out.bytes.size(), 0);
    if(!loadlightmaps(&again, 33, count) || !again.atend()) abort();
    for(size_t i = 0; i < pages.size(); i++)
    {
        const lightmap &lm = lightmaps[i];
        if(lm.type != pages[i].type || lm.bpp != pages[i].bpp || lm.unlitx != pages[i].unlitx ||
           lm.unlity != pages[i].unlity || memcmp(lm.data, pages[i].data.data(), pages[i].data.size()))
            abort();
    }
    freelightmaps();
    return 0;
}
