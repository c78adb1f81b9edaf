// Builtins: string comparison, measuring, cutting, joining, formatting, case
// mapping, character codes and printing. Positions and lengths count bytes of
// the game's 8-bit character set; every string result is a new text.
#include "script/builtinlocal.h"
#include "script/scriptlocal.h"

#include "shared/channel.h"
#include "shared/charset.h"
#include "shared/random.h"

namespace
{
    // Case counterparts in the character set: the code whose character is the
    // Unicode simple lower or upper case of the code's character, when that is
    // one character of the set. The Cyrillic codes 206-255 stay as they are;
    // capital I with dot above (173) lowers to i.
    const uchar lowercasetable[256] =
    {
        0, 130, 131, 132, 133, 134, 135, 136, 137, 9, 10, 11, 12, 13, 138, 139,
        140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155,
        32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
        48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
        64, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
        112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 91, 92, 93, 94, 95,
        96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
        112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 156,
        157, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143,
        144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 160,
        160, 162, 162, 164, 164, 166, 166, 168, 168, 170, 170, 172, 172, 105, 174, 176,
        176, 178, 178, 180, 180, 182, 182, 184, 184, 186, 186, 188, 188, 190, 190, 192,
        192, 194, 194, 196, 196, 198, 198, 158, 201, 201, 203, 203, 205, 205, 206, 207,
        208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,
        224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,
        240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,
    };
    const uchar uppercasetable[256] =
    {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
        16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
        32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
        48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
        64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
        80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95,
        96, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
        80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 123, 124, 125, 126, 127,
        128, 129, 1, 2, 3, 4, 5, 6, 7, 8, 14, 15, 16, 17, 18, 19,
        20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 127, 128, 199, 159,
        159, 161, 161, 163, 163, 165, 165, 167, 167, 169, 169, 171, 171, 173, 73, 175,
        175, 177, 177, 179, 179, 181, 181, 183, 183, 185, 185, 187, 187, 189, 189, 191,
        191, 193, 193, 195, 195, 197, 197, 199, 200, 200, 202, 202, 204, 204, 206, 207,
        208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,
        224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,
        240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,
    };

    char *mapcase(const char *s, const uchar *table)
    {
        size_t len = strlen(s);
        char *out = new char[len + 1];
        for(size_t i = 0; i < len; i++) out[i] = char(table[uchar(s[i])]);
        out[len] = '\0';
        return out;
    }

    // The byte at a position (below 1 means the first), 0 at or past the end.
    uchar codeat(const char *s, int pos)
    {
        if(pos <= 0) return uchar(s[0]);
        return memchr(s, 0, size_t(pos)) ? 0 : uchar(s[pos]);
    }

    // append and appendword: a value with a non-empty text gets the new
    // value's text after it, anything else is replaced by the value itself.
    void appendtext(ident *id, scriptvalue *v, bool spaced)
    {
        if(id->kind != kindalias || v->type == valnull) return;
        scriptvalue r;
        const char *prefix = "";
        switch(id->valtype)
        {
            case valint: case valfloat: case valstring: case valliteral: prefix = aliasstr(*id); break;
        }
        if(prefix[0]) r.setstring(joinvalues(v, 1, spaced, prefix));
        else
        {
            r = *v;
            v->setnull();
        }
        if(id->isargument()) setargvalue(*id, r);
        else setaliasvalue(*id, r);
    }
}

// Comparisons, bytes taken as unsigned; strcmp is the equality test.
ICOMMANDS("=s", eqs, "ss", (char *a, char *b), returnint(strcmp(a, b) == 0));
ICOMMANDS("strcmp", strcmpcmd, "ss", (char *a, char *b), returnint(strcmp(a, b) == 0));
ICOMMANDS("!=s", nes, "ss", (char *a, char *b), returnint(strcmp(a, b) != 0));
ICOMMANDS("<s", lts, "ss", (char *a, char *b), returnint(strcmp(a, b) < 0));
ICOMMANDS(">s", gts, "ss", (char *a, char *b), returnint(strcmp(a, b) > 0));
ICOMMANDS("<=s", les, "ss", (char *a, char *b), returnint(strcmp(a, b) <= 0));
ICOMMANDS(">=s", ges, "ss", (char *a, char *b), returnint(strcmp(a, b) >= 0));

ICOMMAND(echo, "C", (char *text), coninfo("\f1%s", text));
// A message printed as an error, not a script error: nodebug does not hide it.
ICOMMAND(error, "C", (char *text), conprintf(scriptmsgerror, "%s", text));

ICOMMAND(strlen, "s", (char *s), returnint(int(strlen(s))));
ICOMMAND(strstr, "ss", (char *s, char *part), {
    const char *found = strstr(s, part);
    returnint(found ? int(found - s) : -1);
});

ICOMMAND(strcode, "si", (char *s, int *pos), returnint(codeat(s, *pos)));
ICOMMAND(codestr, "i", (int *code), {
    char *s = new char[2];
    s[0] = char(*code & 0xFF);
    s[1] = '\0';
    returnstring(s);
});
ICOMMAND(struni, "si", (char *s, int *pos), returnint(charsettouni(codeat(s, *pos))));
ICOMMAND(unistr, "i", (int *uni), {
    char *s = new char[2];
    s[0] = char(unitocharset(*uni));
    s[1] = '\0';
    returnstring(s);
});
ICOMMAND(strlower, "s", (char *s), returnstring(mapcase(s, lowercasetable)));
ICOMMAND(strupper, "s", (char *s), returnstring(mapcase(s, uppercasetable)));

ICOMMAND(substr, "siiN", (char *s, int *start, int *count, int *numargs), {
    int len = int(strlen(s)), offset = clampvalue(*start, 0, len);
    int n = *numargs >= 3 ? clampvalue(*count, 0, len - offset) : len - offset;
    returnstring(dupstringn(s + offset, size_t(n)));
});

ICOMMAND(strsplice, "ssii", (char *s, char *insert, int *start, int *count), {
    int len = int(strlen(s)), inslen = int(strlen(insert));
    int offset = clampvalue(*start, 0, len), cut = clampvalue(*count, 0, len - offset);
    char *out = new char[len - cut + inslen + 1];
    memcpy(out, s, offset);
    memcpy(out + offset, insert, inslen);
    memcpy(out + offset + inslen, s + offset + cut, len - offset - cut);
    out[len - cut + inslen] = '\0';
    returnstring(out);
});

ICOMMAND(strreplace, "sss", (char *s, char *from, char *to), {
    size_t fromlen = strlen(from), tolen = strlen(to);
    if(!fromlen)
    {
        returncopy(s);
        return;
    }
    growarray<char> out;
    for(const char *p = s;;)
    {
        const char *found = strstr(p, from);
        if(!found)
        {
            out.putbytes(p, int(strlen(p)));
            break;
        }
        out.putbytes(p, int(found - p));
        out.putbytes(to, int(tolen));
        p = found + fromlen;
    }
    returnbuffer(out);
});

ICOMMAND(stripcolors, "s", (char *s), {
    char *out = new char[strlen(s) + 1], *d = out;
    for(const char *p = s; *p; p++)
    {
        uchar c = uchar(*p);
        if(c == COLOURCODE)
        {
            if(!p[1]) break;
            p++;
        }
        else if(ischarprint(c) || ischarspace(c)) *d++ = char(c);
    }
    *d = '\0';
    returnstring(out);
});

ICOMMAND(concat, "V", (scriptvalue *args, int n), returnstring(joinvalues(args, n, true)));
ICOMMAND(concatword, "V", (scriptvalue *args, int n), returnstring(joinvalues(args, n, false)));

// format pattern args...: "%1".."%9" insert the arguments after the pattern,
// "%" before any other byte inserts that byte.
ICOMMAND(format, "V", (scriptvalue *args, int n), {
    if(n < 1)
    {
        returncopy("");
        return;
    }
    growarray<char> out;
    const char *p = valuestr(args[0]);
    while(*p)
    {
        char c = *p++;
        if(c != '%')
        {
            out.add(c);
            continue;
        }
        char d = *p;
        if(!d) break;
        p++;
        if(d >= '1' && d <= '9')
        {
            int i = d - '0';
            if(i < n) appendvaluetext(out, args[i]);
        }
        else out.add(d);
    }
    returnbuffer(out);
});

ICOMMAND(append, "rt", (ident *id, scriptvalue *v), appendtext(id, v, true));
ICOMMAND(appendword, "rt", (ident *id, scriptvalue *v), appendtext(id, v, false));

// n random bytes (n limited to 0..10000), none of them 0: one random number
// gives up to four bytes.
ICOMMAND(rndstr, "i", (int *count), {
    int len = clampvalue(*count, 0, 10000);
    char *s = new char[len + 1];
    for(int i = 0; i < len; i += 4)
    {
        uint r = nextrandom();
        for(int j = i, end = minimum(i + 4, len); j < end; j++)
        {
            s[j] = char(r % 255 + 1);
            r /= 255;
        }
    }
    s[len] = '\0';
    returnstring(s);
});
