// Inside the script engine: what its files share and no one else calls.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "script/script.h"

// Console message types the engine prints with.
enum
{
    scriptmsginfo = 1,
    scriptmsgerror = 4
};

// Code values borrowed from compiled buffers (a literal's length, a block's
// start) are read back from the word before them.
inline int literallength(const char *s) { return int(reinterpret_cast<const codeword *>(s)[-1] >> 8); }
// The byte length of a string or literal value.
inline int valuetextlength(const scriptvalue &v) { return v.type == valliteral ? literallength(v.s) : int(strlen(v.s)); }

// Strings of values. The executor makes and frees short ones by the million,
// so they come from a pool of small blocks instead of the allocator, taken
// and given back inline here. A value string is freed through
// freevaluestring (or freevalue), never delete[]; one handed out of the
// engine goes through ownedvaluestring first.
namespace valuepool
{
    // One region of equal blocks, so a free tells by the address alone
    // whether a string is one of them; every other string is an ordinary
    // new[] allocation. A block that is free is poisoned for the address
    // sanitizer, which then catches a use after its free.
    enum { blocksize = 16, blocks = 65536 };
    extern char region[blocks][blocksize];
    extern int freelist[blocks];
    extern int numfree, numhanded;

#if defined(__SANITIZE_ADDRESS__)
    inline void poison(const char *s) { ASAN_POISON_MEMORY_REGION(s, blocksize); }
    inline void unpoison(const char *s) { ASAN_UNPOISON_MEMORY_REGION(s, blocksize); }
#else
    inline void poison(const char *) {}
    inline void unpoison(const char *) {}
#endif

    inline bool owns(const char *s)
    {
        return uintptr_t(s) - uintptr_t(region) < sizeof(region);
    }

    inline char *take()
    {
        char *s;
        if(numfree) s = region[freelist[--numfree]];
        else if(numhanded < blocks) s = region[numhanded++];
        else return new char[blocksize];
        unpoison(s);
        return s;
    }

    inline void give(char *s)
    {
        freelist[numfree++] = int((uintptr_t(s) - uintptr_t(region)) / blocksize);
        poison(s);
    }
}

// Room for size bytes.
inline char *newvaluestring(size_t size) { return size > valuepool::blocksize ? new char[size] : valuepool::take(); }
char *dupvaluestring(const char *text);
// Any value string, pooled or new[].
inline void freevaluestring(char *s)
{
    if(valuepool::owns(s)) valuepool::give(s);
    else delete[] s;
}
char *ownedvaluestring(char *s);              // the same text as a new[] string

// freevalue with the common cases inline: most values hold nothing to free,
// and short strings go back to the pool.
inline void discardvalue(scriptvalue &v)
{
    if(v.type == valstring) freevaluestring(v.s);
    else if(v.type == valcode) freevalue(v);
}

// Depth of `nodebug`: errors print only while it is 0.
extern int nodebugdepth;

// The script file now running and its decoded text (null outside a file).
extern const char *scriptfilename;
extern const char *scriptfiletext;

// Constants as code words: inline when they fit 24 bits, else a following word.
void emitint(growarray<codeword> &code, int v);
void emitfloat(growarray<codeword> &code, float v);

// A buffer (header count 0, owned by whoever takes it) of the compiled text.
codeword *compiletemp(const char *text);
// The missing code argument: runs nothing, never freed.
extern codeword emptyblock[2];

// The alias value operations of alias.cpp, inline for the executor, which
// makes them on every call and assignment.
inline void releasealiascode(ident &id)
{
    if(id.code)
    {
        releasecode(id.code);
        id.code = nullptr;
    }
}

inline void freealiasvalue(ident &id)
{
    if(id.valtype == valstring) freevaluestring(id.val.s);
    else if(id.valtype == valcode && id.val.code[-1] == 0) freecodebuffer(id.val.code - 1);
}

// The alias takes the value; a literal (borrowed from code) becomes a copy.
inline void installaliasvalue(ident &id, scriptvalue &v)
{
    if(v.type == valliteral) v.setstring(dupvaluestring(v.s));
    memcpy(&id.val, &v, sizeof(id.val));
    id.valtype = uchar(v.type);
}

// What popaliasvalue does.
inline void restorealiasvalue(ident &id)
{
    savedvalue *entry = id.stack;
    if(!entry) return;
    freealiasvalue(id);
    memcpy(&id.val, entry, sizeof(id.val));
    id.valtype = uchar(entry->type);
    releasealiascode(id);
    id.stack = entry->next;
}

// What setaliasvalue does.
inline void replacealiasvalue(ident &id, scriptvalue &v)
{
    freealiasvalue(id);
    installaliasvalue(id, v);
    releasealiascode(id);
    id.flags = ushort(identflags);
}

// An argument not yet given in the running call gets a null value of its own
// for the call (its outer value saved in the frame).
void makeargumentlocal(ident &id);
