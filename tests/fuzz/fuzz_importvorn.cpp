// The importer of the older grid map format: the input is the decompressed
// file, gzipped by the program's own writer into "packages/vorn/fuzz.vgz".
#include <cstddef>
#include <cstdint>

#include "fuzzinit.h"
#include "shared/stream.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start(fuzz::withworld);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    stream *f = opengzstream("packages/vorn/fuzz.vgz", "wb");
    if(!f) abort();
    f->write(data, size);
    if(!f->close()) abort();
    delete f;
    runscript("importvorn fuzz");
    return 0;
}
