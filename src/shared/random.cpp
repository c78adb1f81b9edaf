/*
 * Holds 624 state words and replaces them in place, one per call, each from itself, its neighbour
 * and the word 397 places on, wrapping at the end.
 */
#include "shared/random.h"

#include <ctime>

enum { RANDOMSTATE = 624, RANDOMSTEP = 397 };

// Program-long generator state; an index of RANDOMSTATE marks it as never seeded.
static uint randomstate[RANDOMSTATE];
static int randomindex = RANDOMSTATE;

void seedrandom(uint seed)
{
    randomstate[0] = seed;
    for(uint i = 1; i < RANDOMSTATE; i++)
        randomstate[i] = 1812433253U * (randomstate[i - 1] ^ (randomstate[i - 1] >> 30)) + i;
    randomindex = 0;
}

uint nextrandom()
{
    int i = randomindex++;
    // True only before the first seeding: after word 623 the branch below sets the index to 0, so
    // it never gets back to 624.
    if(i + 1 > RANDOMSTATE)
    {
        seedrandom(uint(time(nullptr)) + 5489U);
        i = 0;
        randomindex = 1;
    }
    else if(i + 1 == RANDOMSTATE) randomindex = 0;

    uint y = (randomstate[i] & 0x80000000U) | (randomstate[(i + 1) % RANDOMSTATE] & 0x7FFFFFFFU);
    randomstate[i] = randomstate[(i + RANDOMSTEP) % RANDOMSTATE] ^ (y >> 1) ^ (y & 1 ? 0x9908B0DFU : 0);

    y = randomstate[i];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680U;
    y ^= (y << 15) & 0xEFC60000U;
    y ^= y >> 18;
    return y;
}
