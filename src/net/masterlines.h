// The master's received text cut into lines, inside the master-server link
// (and its tests and fuzz harness).
//
// A receive writes into `space`, then the complete lines are taken with
// `nextline`; what follows the last line feed waits for the next receive. The
// buffer never holds more than `maxmasterinput` bytes, and a line longer than
// `maxmasterline` (complete or not) is refused: the link must be dropped.
#pragma once

#include "net/master.h"

// One complete line, terminated where its line feed was. Its first word runs
// to the first whitespace; the arguments start after the whitespace that
// follows it. The line lives until the next call on its buffer.
struct masterline
{
    char *text;
    int wordlength;
    const char *args;
};

struct masterinput
{
    growarray<char> data;
    int start = 0;   // first byte not yet handed out as a line

    // Where the next receive writes, and in `length` how many bytes it may
    // write (more than 0 while no overlong line stands in the buffer).
    char *space(int &length);
    // The receive wrote `length` bytes at `space`.
    void received(int length);
    // 1 and the next complete line; 0 when none is complete yet; -1 when a
    // line is (or will be) longer than `maxmasterline`.
    int nextline(masterline &line);
    void clear();
};

// Whether the line's first word is exactly `word`.
bool masterlineis(const masterline &line, const char *word);
