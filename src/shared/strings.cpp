/*
 * The bounded helpers measure the source up to its limit before copying. Appending reuses
 * copybounded on the free tail, and both variadic formatters hand their arguments to
 * vformatbounded, which does the cutting.
 */
#include "shared/strings.h"

#include <cstdio>
#include <cstring>

char *dupstringn(const char *text, size_t n)
{
    // The source needs no terminator when it holds at least n bytes.
    size_t len = strnlen(text, n);
    char *copy = new char[len + 1];
    memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

char *dupstring(const char *text)
{
    size_t size = strlen(text) + 1;
    char *copy = new char[size];
    memcpy(copy, text, size);
    return copy;
}

char *copybounded(char *dst, const char *text, size_t size)
{
    // Leaves dst untouched and keeps size - 1 from wrapping round.
    if(!size) return dst;
    size_t len = strnlen(text, size - 1);
    memcpy(dst, text, len);
    dst[len] = '\0';
    return dst;
}

char *appendbounded(char *dst, const char *text, size_t size)
{
    size_t len = strnlen(dst, size);
    // With size 8 and five characters held, two more fit; with seven held, nothing is written.
    if(len + 1 >= size) return dst;
    copybounded(dst + len, text, size - len);
    return dst + len;
}

int vformatbounded(char *dst, const char *fmt, va_list args, size_t size)
{
    int n = vsnprintf(dst, size, fmt, args);
    dst[size - 1] = '\0';
    // The count of a cut text is reported as negative, as callers expect.
    return n >= 0 && size_t(n) >= size ? -1 : n;
}

int formatbounded(char *dst, size_t size, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = vformatbounded(dst, fmt, args, size);
    va_end(args);
    return n;
}

int formatfixed(fixedstring dst, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = vformatbounded(dst, fmt, args, fixedstringsize);
    va_end(args);
    return n;
}
