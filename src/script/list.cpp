// The list parser. A list is plain text: elements separated by white space or
// semicolons, where an element is a word, a quoted string, or a bracketed or
// parenthesised block. Every list command, and every subsystem that takes a
// list, splits it here; contents are raw text (no "^" escapes decoded).
#include "script/script.h"
#include "script/scriptlocal.h"

namespace
{
    // Where the positions of elements that a caller passes over go.
    const char *scratchstart, *scratchend, *scratchqstart, *scratchqend;

    // The end of a quoted element's content (p just after the opening
    // quote): the closing quote, a line break or the end; "^" takes the byte
    // after it.
    const char *endofquote(const char *p)
    {
        for(;;)
        {
            p += strcspn(p, "\"^\r\n");
            if(*p != '^') return p;
            p++;
            if(*p) p++;
        }
    }
}

void skiplistseparators(const char *&p)
{
    for(;;)
    {
        p += strspn(p, " \t\r\n");
        if(p[0] != '/' || p[1] != '/') return;
        p += strcspn(p, "\n");
    }
}

bool parselistitem(const char *&p, const char *&start, const char *&end, const char *&qstart, const char *&qend)
{
    skiplistseparators(p);
    switch(*p)
    {
        case '\0':
        case ')':
        case ']':
            return false;

        case '"':
            qstart = p++;
            start = p;
            p = endofquote(p);
            end = p;
            if(*p == '"') p++;
            qend = p;
            break;

        case '(':
        case '[':
        {
            qstart = p;
            char open = *p++, close = open == '(' ? ')' : ']';
            start = p;
            for(int depth = 1;;)
            {
                p += strcspn(p, "\"/()[]");
                char c = *p;
                if(!c)
                {
                    // Unclosed: the element runs to the end of the text.
                    end = qend = p;
                    return true;
                }
                p++;
                if(c == '"')
                {
                    p = endofquote(p);
                    if(*p == '"') p++;
                }
                else if(c == '/')
                {
                    if(*p == '/') p += strcspn(p, "\n");
                }
                else if(c == open) depth++;
                else if(c == close && --depth <= 0) break;
            }
            end = p - 1;
            qend = p;
            break;
        }

        default:
            qstart = start = p;
            p = parseword(p);
            qend = end = p;
            break;
    }
    skiplistseparators(p);
    if(*p == ';') p++;
    return true;
}

bool parselistitem(const char *&p, const char *&start, const char *&end)
{
    return parselistitem(p, start, end, scratchqstart, scratchqend);
}

bool parselistitem(const char *&p)
{
    return parselistitem(p, scratchstart, scratchend, scratchqstart, scratchqend);
}

void explodelist(const char *text, growarray<char *> &elems)
{
    const char *start, *end;
    for(const char *p = text; parselistitem(p, start, end);) elems.add(dupstringn(start, size_t(end - start)));
}

int listlength(const char *text)
{
    int n = 0;
    for(const char *p = text; parselistitem(p);) n++;
    return n;
}

int listincludes(const char *list, const char *text, int len)
{
    int i = 0;
    const char *start, *end;
    for(const char *p = list; parselistitem(p, start, end); i++)
    {
        if(end - start == len && !memcmp(start, text, size_t(len))) return i;
    }
    return -1;
}

char *listelement(const char *list, int index)
{
    const char *p = list, *start, *end;
    for(int i = 0; i < index; i++) if(!parselistitem(p)) return dupstring("");
    if(index < 0 || !parselistitem(p, start, end)) return dupstring("");
    return dupstringn(start, size_t(end - start));
}
