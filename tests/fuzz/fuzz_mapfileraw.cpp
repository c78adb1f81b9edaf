// Map files as they arrive: the input is the gzip file itself.
#include "mapfuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start(fuzz::withworld);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::writehomefile("packages/base/fuzz.ogz", data, size);
    fuzz::loadmapinput();
    return 0;
}
