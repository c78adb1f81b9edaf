// Mode words and mode-name patterns.
#include "net/modemask.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "game/tables.h"
#include "net/servplayer.h"
#include "script/script.h"

namespace server
{
    namespace
    {
        // Mode -3 gets bit 0 and mode 22 gets bit 25, just below the wildcard bit 26. An unknown
        // mode gives 0, which changes nothing when it is combined into a mask.
        int modebit(int mode) { return validmode(mode) ? 1 << (mode - firstgamemode) : 0; }

        // Matches the pattern's n characters at the name from `at` on,
        // skipping spaces in the name; gives the end of the match or null.
        const char *matchat(const char *at, const char *pattern, size_t n)
        {
            // The name's terminating 0 differs from the pattern characters, so the loop cannot run
            // past the name. Since spaces in the name are skipped first, a pattern that contains a
            // space does not match.
            for(size_t i = 0; i < n; i++)
            {
                while(*at == ' ') at++;
                if(*at != pattern[i]) return nullptr;
                at++;
            }
            return at;
        }

        // The modes one word (without its "!") names.
        int wordmask(const char *word)
        {
            if(!strcmp(word, "*"))
            {
                int mask = wildcardmodebit;
                for(int m = firstgamemode; m <= lastgamemode; m++)
                    if(!(modeflags(m) & untimedmodeflags)) mask |= modebit(m);
                return mask;
            }
            // The "?" alone leaves an empty pattern, which matches each mode, but unlike "*" it
            // does not set the wildcard bit.
            if(word[0] == '?')
            {
                int mask = 0;
                for(int m = firstgamemode; m <= lastgamemode; m++)
                    if(modenamematch(modename(m), word + 1)) mask |= modebit(m);
                return mask;
            }
            // Only a word that starts with a digit is read as a number; "-1" goes on to the name
            // search below.
            if(isdigit(uchar(word[0]))) return modebit(atoi(word));
            for(int m = firstgamemode; m <= lastgamemode; m++)
                if(modenamematch(modename(m), word)) return modebit(m);
            return 0;
        }
    }

    // With ".ctf." the name "ctf" matches, while "insta ctf" fails at its first character because
    // the start anchor ends the search there. A pattern of just "." or ".." is empty once its
    // anchors are gone and matches.
    bool modenamematch(const char *name, const char *pattern)
    {
        bool anchorstart = pattern[0] == '.';
        if(anchorstart) pattern++;
        size_t n = strlen(pattern);
        bool anchorend = n > 0 && pattern[n - 1] == '.';
        if(anchorend) n--;
        if(!n) return true;
        for(const char *start = name; *start; start++)
        {
            if(*start == pattern[0])
            {
                const char *end = matchat(start, pattern, n);
                if(end)
                {
                    while(*end == ' ') end++;
                    if(!anchorend || !*end) return true;
                }
            }
            if(anchorstart) break;
        }
        return false;
    }

    // Words apply from left to right, so the order counts: "* !ctf" leaves that mode out, while
    // "!ctf *" puts it back in.
    int genmodemask(const char *modes)
    {
        int mask = 0;
        growarray<char *> words;
        explodelist(modes, words);
        for(char *word : words)
        {
            if(word[0] == '!') mask &= ~wordmask(word + 1);
            else mask |= wordmask(word);
        }
        // The list's words are separate allocations that belong to this function once
        // `explodelist` has filled the array.
        for(char *word : words) deletearray(word);
        return mask;
    }
}
