// The gzip stream over a file: the input is the gzip file (its last bytes
// also steer the seeks); it is inflated whole, then read again after seeks.
#include <cstddef>
#include <cstdint>

#include "fuzzinit.h"
#include "streamfuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::writehomefile("fuzz.gz", data, size);
    fuzz::plan seeks { data + size - minimum(size, size_t(32)), minimum(size, size_t(32)) };
    if(stream *s = opengzstream("fuzz.gz", "rb"))
    {
        fuzz::exercisestream(s, seeks);
        delete s;
    }
    return 0;
}
