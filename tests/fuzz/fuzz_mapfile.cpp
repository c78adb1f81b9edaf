// Map files by their contents: the input is the decompressed file, written
// through the program's own gzip writer, so that mutations reach the header,
// the blocks and the node stream instead of failing the gzip checksum.
#include "mapfuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start(fuzz::withworld);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    stream *f = opengzstream("packages/base/fuzz.ogz", "wb");
    if(!f) abort();
    f->write(data, size);
    if(!f->close()) abort();
    delete f;
    fuzz::loadmapinput();
    return 0;
}
