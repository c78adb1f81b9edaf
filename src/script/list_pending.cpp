// pending: the list parser splits words, quoted strings and bracketed blocks;
// until it exists this splits at white space and semicolons only. Weak so that
// the real definition takes precedence.
#include "script/list_pending.h"

#include <cstring>

#include "shared/strings.h"

__attribute__((weak)) void explodelist(const char *text, growarray<char *> &elems)
{
    const char *seps = " \t\r\n;";
    for(const char *p = text + strspn(text, seps); *p; p += strspn(p, seps))
    {
        size_t len = strcspn(p, seps);
        elems.add(dupstringn(p, len));
        p += len;
    }
}
