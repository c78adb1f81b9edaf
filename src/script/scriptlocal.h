// Inside the script engine: what its files share and no one else calls.
#pragma once

#include <cstring>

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
// so they come from a pool of small blocks instead of the allocator. A value
// string is freed through freevaluestring (or freevalue), never delete[];
// one handed out of the engine goes through ownedvaluestring first.
char *newvaluestring(size_t size);            // room for size bytes
char *dupvaluestring(const char *text);
void freevaluestring(char *s);                // any value string, pooled or new[]
char *ownedvaluestring(char *s);              // the same text as a new[] string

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

// An argument not yet given in the running call gets a null value of its own
// for the call (its outer value saved in the frame).
void makeargumentlocal(ident &id);
