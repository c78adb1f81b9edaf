// Tiger, the program's one message digest.
//
// Tiger/192 with three passes and the first edition's 0x01 padding byte. The
// digest is three 64-bit words a, b, c; read as 24 bytes it is a's bytes from
// least to most significant, then b's, then c's. Password checks compare the
// hex form of `tigerhexhash` on both ends and the authentication keys are
// built on the digest, so both its value and its hex form are protocol.
//
// The S-boxes are built at the first hash, without a lock: main thread only
// until one hash has been taken.
#pragma once

#include <cstdint>

#include "shared/containers.h"

// The digest of `length` bytes (a negative length counts as 0). Builds the
// S-boxes on first use. Uses no heap memory.
void tigerhash(const uchar *bytes, int length, uint64_t out[3]);

// Builds the four S-boxes by the generation procedure of the algorithm's
// authors. `tigerhash` calls it once; calling it again rebuilds the same tables.
void tigersboxes();

// The compression function: folds one 64-byte block (eight little-endian
// words) into the three-word state. The S-boxes must be built.
void tigercompress(const uchar block[64], uint64_t state[3]);

// Writes the digest of a NUL-terminated text (terminator not hashed) as 48
// lowercase hex characters and a NUL into out (at least 49 bytes). Each byte
// is written LOW nibble first, so "abc" gives "a2ba4148...". Always true.
bool tigerhexhash(const char *text, char *out);
