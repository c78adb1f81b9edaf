// Zip archives as map packs bring them: the input is mounted by the rules
// picked from its own layout, every member in the usual folders is opened
// and read whole, then with seeks, and the archive is unmounted.
#include <cstddef>
#include <cstdint>

#include "fuzzinit.h"
#include "shared/zip.h"
#include "streamfuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The last byte says how many bytes before it steer the seeks; the
    // rest is the archive.
    size_t planbytes = size ? minimum(size_t(data[size - 1] & 31), size - 1) + 1 : 0;
    fuzz::writehomefile("fuzz.zip", data, size - planbytes);
    fuzz::plan seeks { data + size - planbytes, planbytes };
    if(!mountzip("fuzz")) return 0;
    static const char *const folders[] = { "", "packages", "packages/base", "packages/textures", "packages/base/sub", "data" };
    for(const char *folder : folders)
    {
        growarray<char *> files;
        listzipfiles(folder, nullptr, files);
        for(char *name : files)
        {
            fixedstring path;
            formatfixed(path, "%s%s%s", folder, folder[0] ? "/" : "", name);
            if(!findzipfile(path)) abort();
            if(stream *s = openzipentry(path))
            {
                fuzz::exercisestream(s, seeks);
                delete s;
            }
            deletearray(name);
        }
    }
    if(!unmountzip("fuzz")) abort();
    return 0;
}
