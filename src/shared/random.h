// The program's one random-number generator: the 32-bit Mersenne Twister
// MT19937 with its standard seeding and tempering. It seeds itself from the
// clock on first use unless `seedrandom` ran before. Each call regenerates only
// the state word it returns, which spreads the work evenly and gives exactly the
// published output sequence.
//
// For gameplay only: its outputs are predictable from earlier ones, so anything
// that must stay secret (authentication challenges) takes kernel randomness.
// Main thread only; the state is not locked.
#pragma once

#include "shared/containers.h"

// Starts the sequence of `seed` (the reference seed is 5489).
void seedrandom(uint seed);

// The next 32-bit output.
uint nextrandom();

// A whole number from 0 to n - 1 (n above 0).
inline int randombelow(int n) { return int(nextrandom() & 0x7FFFFFFF) % n; }

// A number from 0 to x.
inline float randomscaled(float x) { return float(double(nextrandom() & 0x7FFFFFFF) * x / 2147483647.0); }
