// Prefab files on arbitrary contents, through loadprefab: the input is what
// the file holds once inflated (the harness writes it gzipped in the home
// folder). A refused file loads nothing and leaves no octet behind; a loaded
// one holds a block within the limits whose file contents, written again,
// are the bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zlib.h>

#include "edit/cubeblock.h"
#include "edit/prefab.h"
#include "fuzzinit.h"
#include "script/script.h"
#include "world/octree.h"
#include "../memorystreams.h"

namespace
{
    std::string path;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    std::string folder = fuzz::home + "packages/prefab";
    if(system(("mkdir -p '" + folder + "'").c_str())) abort();
    path = folder + "/fuzz.obr";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size > 1 << 20) return 0;
    gzFile gz = gzopen(path.c_str(), "wb1");
    if(!gz || (size && gzwrite(gz, data, unsigned(size)) != int(size)) || gzclose(gz) != Z_OK) abort();
    int octets = cubeoctetcount;
    prefab *p = loadprefab("fuzz", false);
    if(p)
    {
        const cubeblock *b = p->copy;
        if(!b || b->count() < 0 || b->count() > maxblockcubes) abort();
        memorysink out;
        // An empty block loads but is never written.
        if(writeprefab(&out, *b) != (b->count() > 0)) abort();
        if(b->count() > 0 && (out.bytes.size() > size || memcmp(out.bytes.data(), data, out.bytes.size()))) abort();
        runscript("delprefab fuzz");
    }
    if(cubeoctetcount != octets) abort();
    return 0;
}
