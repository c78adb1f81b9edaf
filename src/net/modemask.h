// Mode words: the lists of modes that map rotation groups and team-kill rules
// apply to, turned into masks with bit (mode + 3) for each mode -3..22.
//
// Main thread only.
#pragma once

namespace server
{
    // Set in a mask made from "*", which stands for every playable mode not
    // named elsewhere.
    enum { wildcardmodebit = 1 << 26 };

    // The mask of a list of words: "*" every mode without the flags 0x7000
    // (plus the wildcard bit); "?pattern" every mode whose name matches;
    // a number the mode of that number; any other word the first mode whose
    // name matches. A leading "!" takes the modes out instead. Words that
    // name no mode are ignored.
    int genmodemask(const char *modes);
    // Whether the pattern's characters appear in the name one after another
    // (spaces in the name skipped). A leading "." anchors at the name's start,
    // a trailing "." at its end; an empty pattern matches.
    bool modenamematch(const char *name, const char *pattern);
}
