// Sound and music files as the program loads them, with the mixer open on
// SDL's dummy audio driver. The first byte picks the way: bit 0 a sample
// (decoded whole on first use) or a music track (opened and started, then
// stopped), bit 1 the file as a member of a mounted zip archive or on disk,
// bits 2-3 its extension. The rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzzinit.h"
#include "shared/zip.h"
#include "shell/sound.h"

// SDL_mixer's FLAC loader keeps what it set up in the decoder's metadata
// callback when the stream then fails. The libraries keep no frame pointers,
// so such a leak's stack ends in SDL's allocator: leaks of memory SDL
// allocated are the libraries' here (the sample chunks this program frees
// are checked by the harness itself). The mixer's WAV music reader asks
// calloc for negative sizes on some damaged files, which the C library
// answers with null, as it does here.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char *__lsan_default_suppressions() { return "leak:libSDL2-2.0.so\n"; }

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    initsound();
    // Without the mixer every load would return at once.
    if(nosound) abort();
    atexit(clearsound);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An archive skips empty members: one without its member is no archive.
    if(size < 2) return 0;
    static const char *const exts[] = { "", ".wav", ".ogg", ".flac" };
    bool sample = !(data[0] & 1), inzip = data[0] & 2;
    const char *ext = exts[(data[0] >> 2) & 3];
    fixedstring member;
    formatfixed(member, "packages/sounds/fuzz%s", ext);
    if(inzip)
    {
        fuzz::writestoredzip("fuzz.zip", member, data + 1, size - 1);
        if(!mountzip("fuzz")) abort();
    }
    else fuzz::writehomefile(member, data + 1, size - 1);

    if(sample)
    {
        fixedstring key;
        formatfixed(key, "fuzz%s", ext);
        int slot = addsoundslot(mapsounds, key, 255);
        if(slot < 0) abort();
        soundsample &s = *mapsounds.slots[slot].sample;
        loadsample(s, false);
        clearmapsounds();
        freesamplechunks();
        if(s.chunk) abort();
    }
    else
    {
        fixedstring command;
        formatfixed(command, "music sounds/fuzz%s", ext);
        runscript(command);
        stopmusic();
    }
    if(inzip && !unmountzip("fuzz")) abort();
    fuzz::emptyhome();
    return 0;
}
