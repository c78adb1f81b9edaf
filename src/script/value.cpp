// Script values: ownership, conversions, number texts, truth and joining.
#include "script/script.h"
#include "script/scriptlocal.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>

#include "shared/channel.h"

// Value strings ------------------------------------------------------------------

// The pool's blocks (see scriptlocal.h, where they are taken and given back).
namespace valuepool
{
    // Every block starts on a 16-byte boundary, and the blocks lie back to back, so give() can
    // turn an address into a block index by dividing its offset by 16.
    alignas(16) char region[blocks][blocksize];
    int freelist[blocks];
    // Blocks from index numhanded up have not been used yet; those below it are either in use or
    // listed in freelist, so the list cannot outgrow its 65536 entries.
    int numfree = 0, numhanded = 0;
}

// The caller owns the result and frees it with freevaluestring, since it may be a pool block or a
// new[] string. Up to 15 characters fit a block together with their null.
char *dupvaluestring(const char *text)
{
    // Short texts are measured and copied in one pass into a block, which
    // goes back when the text turns out longer.
    char *block = valuepool::take();
    for(size_t i = 0; i < valuepool::blocksize; i++)
    {
        block[i] = text[i];
        if(!text[i]) return block;
    }
    // With the pool used up, take() falls back to new[], so the block goes back through
    // freevaluestring, which tells the two apart, and not straight through give().
    freevaluestring(block);
    size_t n = valuepool::blocksize;
    // The first 16 characters are known not to hold the null, so measuring resumes behind them: a
    // text of 20 characters gives 16 + 4 + 1 = 21 bytes.
    size_t size = n + strlen(text + n) + 1;
    char *s = new char[size];
    memcpy(s, text, size);
    return s;
}

// Takes over s and returns a string for delete[]. A pooled s is gone afterwards, so the caller
// must go on with the result; a string outside the pool comes back unchanged.
char *ownedvaluestring(char *s)
{
    if(!valuepool::owns(s)) return s;
    char *copy = dupstring(s);
    freevaluestring(s);
    return copy;
}

// Literals are borrowed from code and fall through the switch untouched. The type and pointer stay
// in v, so the caller must overwrite or drop it before anything could free it again.
void freevalue(scriptvalue &v)
{
    switch(v.type)
    {
        case valstring:
            freevaluestring(v.s);
            break;
        case valcode:
            // A block compiled for this value alone has a header of count 0 just before it.
            if(v.code[-1] == 0) freecodebuffer(v.code - 1);
            break;
    }
}

void clearvalue(scriptvalue &v)
{
    freevalue(v);
    v.setnull();
}

// Frees args[first] to args[top - 1] and lowers the caller's top to match. first must not be above
// top, or top would rise over slots that hold no value.
void freevalues(scriptvalue *args, int &top, int first)
{
    for(int i = first; i < top; i++) freevalue(args[i]);
    top = first;
}

// Readers -------------------------------------------------------------------

int readint(const char *text, const char **end)
{
    // The C reader with an unsigned long of 32 bits: base detection, a minus
    // giving two's complement, anything beyond 32 bits saturating to all ones.
    const char *p = text;
    while(isspace(uchar(*p))) p++;
    bool negative = false;
    if(*p == '+' || *p == '-') negative = *p++ == '-';
    // Without a digit here, end goes back to the start of the text, telling the caller nothing was
    // read. The test also keeps strtoull from accepting a second sign, as in "+-5".
    if(!isdigit(uchar(*p)))
    {
        if(end) *end = text;
        return 0;
    }
    char *stop;
    // Base 0 lets the prefix choose: "0x1F" is 31, "010" is octal 8 and "10" is ten.
    unsigned long long magnitude = strtoull(p, &stop, 0);
    if(end) *end = stop;
    uint result = magnitude > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint(magnitude);
    // A saturated value is not negated: "-4294967296" stays all ones and gives -1, where negating
    // would give 1. Within range "-5" becomes 0xFFFFFFFB, which is -5 as an int.
    if(negative && magnitude <= 0xFFFFFFFFull) result = 0u - result;
    return int(result);
}

float readfloat(const char *text)
{
    // The game reads hexadecimal only through the integer reader, whatever the
    // C library's float reader would make of it.
    const char *p = text;
    while(isspace(uchar(*p))) p++;
    if(*p == '+' || *p == '-') p++;
    // The whole text goes to readint, sign included, so "-0x10" gives -16. The pointer p only
    // served to look behind blanks and sign.
    if(p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return float(readint(text));
    char *end;
    double d = strtod(text, &end);
    if(d == 0 && end > text && (*end == 'x' || *end == 'X')) return float(readint(text));
    return float(d);
}

int floattoint(float f)
{
    // Casting a float outside the int range is undefined, so such values give INT_MIN. The upper
    // bound is exclusive because 2147483647 has no exact float; NaN fails both comparisons and
    // gives INT_MIN too.
    return f >= -2147483648.0f && f < 2147483648.0f ? int(f) : INT_MIN;
}

// Number texts ----------------------------------------------------------------

namespace
{
    enum { numbertextsize = 20 };

    // Results of intstr and floatstr share these four buffers in turn. A returned text survives
    // three further calls of either and is overwritten by the fourth, so anything kept longer must
    // be copied.
    char numberring[4][fixedstringsize];
    int numberringindex = 0;

    char *nextnumberbuffer()
    {
        numberringindex = (numberringindex + 1) % 4;
        return numberring[numberringindex];
    }

    // Both number forms, into a caller's buffer; returns the length (at most 19).
    int formatint(char *buf, int v)
    {
        int len = snprintf(buf, numbertextsize, "%d", v);
        return minimum(len, numbertextsize - 1);
    }
    int formatfloat(char *buf, float v)
    {
        // Whole numbers in int range keep a decimal, so 3 prints as "3.0"; 0.1 prints as "0.1".
        // For 1e20 floattoint gives INT_MIN, the comparison fails, and the text is "1e+20".
        int len = v == float(floattoint(v)) ? snprintf(buf, numbertextsize, "%.1f", v) : snprintf(buf, numbertextsize, "%.7g", v);
        // snprintf returns the length the full text would have needed, so it is capped at what the
        // buffer really holds.
        return minimum(len, numbertextsize - 1);
    }
}

const char *intstr(int v)
{
    char *buf = nextnumberbuffer();
    formatint(buf, v);
    return buf;
}

const char *floatstr(float v)
{
    char *buf = nextnumberbuffer();
    formatfloat(buf, v);
    return buf;
}

// Conversions in place ----------------------------------------------------------

int valueint(scriptvalue &v)
{
    int result = 0;
    switch(v.type)
    {
        case valint: return v.i;
        case valfloat: result = floattoint(v.f); break;
        // The string must be read before it is freed; setint below then replaces the stale pointer
        // in v.
        case valstring: result = readint(v.s); freevaluestring(v.s); break;
        case valliteral: result = readint(v.s); break;
        // A null, a block or an ident counts as 0, and a block owned by the value is freed on the
        // way.
        default: freevalue(v); break;
    }
    v.setint(result);
    return result;
}

float valuefloat(scriptvalue &v)
{
    float result = 0;
    switch(v.type)
    {
        case valint: result = float(v.i); break;
        case valfloat: return v.f;
        case valstring: result = readfloat(v.s); freevaluestring(v.s); break;
        case valliteral: result = readfloat(v.s); break;
        default: freevalue(v); break;
    }
    v.setfloat(result);
    return result;
}

// The returned text belongs to v, or for a literal to the code it was borrowed from, and must not
// be used once v is freed or converted. Numbers are copied out of the shared ring, so they last as
// long as v.
const char *valuestr(scriptvalue &v)
{
    switch(v.type)
    {
        case valstring:
        case valliteral: return v.s;
        case valint: v.setstring(dupvaluestring(intstr(v.i))); break;
        case valfloat: v.setstring(dupvaluestring(floatstr(v.f))); break;
        default: freevalue(v); v.setstring(dupvaluestring("")); break;
    }
    return v.s;
}

ident *valueident(scriptvalue &v)
{
    ident *id;
    switch(v.type)
    {
        case validentval: return v.id;
        // newident needs the name, so the string is freed only after the call.
        case valstring: id = newident(v.s, identunknown); freevaluestring(v.s); break;
        case valliteral: id = newident(v.s, identunknown); break;
        default: freevalue(v); id = voidident; break;
    }
    v.setident(id);
    return id;
}

void forcevalue(scriptvalue &v, int rettype)
{
    switch(rettype & retmask)
    {
        case retint: if(v.type != valint) valueint(v); break;
        case retfloat: if(v.type != valfloat) valuefloat(v); break;
        // A literal gets here as well, but valuestr leaves it as it is. After retstring the value
        // may therefore be either valstring or valliteral, and code that takes ownership must tell
        // them apart.
        case retstring: if(v.type != valstring) valuestr(v); break;
    }
}

// Truth ----------------------------------------------------------------------

namespace
{
    // After a sign or dot: a digit means the number decides, anything else is true.
    bool digitbool(char c, const char *text)
    {
        // The character c is the one after the dot, while text is the whole string with its sign:
        // ".0" is false, "-.5" is true, and ".x" or a lone "." is true.
        return !isdigit(uchar(c)) || readfloat(text) != 0;
    }
    bool zerobool(const char *text)
    {
        const char *end;
        // readint settles "0x10" as true. For "0.5" it yields 0 and stops at the dot, so readfloat
        // decides; "0" and "0abc" stop elsewhere and are false.
        if(readint(text, &end)) return true;
        return (*end == '.' || *end == 'e') && readfloat(text) != 0;
    }
}

// The first characters settle most texts without parsing a number. Only an empty text or some form
// of zero is false, and a leading blank already makes a text true, even " 0".
bool textbool(const char *s)
{
    switch(s[0])
    {
        case '\0': return false;
        case '+':
        case '-':
            if(s[1] == '.') return digitbool(s[2], s);
            if(s[1] != '0') return true;
            return zerobool(s);
        case '0': return zerobool(s);
        case '.': return digitbool(s[1], s);
        default: return true;
    }
}

bool valuebool(const scriptvalue &v)
{
    switch(v.type)
    {
        case valint: return v.i != 0;
        // NaN differs from 0, so it needs its own test to count as false.
        case valfloat: return v.f != 0 && !std::isnan(v.f);
        case valstring:
        case valliteral: return textbool(v.s);
        default: return false;
    }
}

// Joining ----------------------------------------------------------------------

namespace
{
    // Scratch of one join pass: the values' lengths and their number texts.
    enum { joinmaxvalues = 28, joinnumberspace = 780 };
    // The measuring loop fills these scratch arrays and the copying loop reads them. A nested pass
    // overwrites both, which is why it starts only after copying is finished.
    int joinlengths[joinmaxvalues];
    char joinnumbers[joinnumberspace];
}

// Returns a new[] string that the caller owns. Values without text, such as nulls, add no
// characters but still get their separating space.
char *joinvalues(const scriptvalue *args, int count, bool spaced, const char *prefix, int prefixlen)
{
    // One pass takes as many values as the scratch holds; the rest is joined
    // onto the text made so far, which gives the same text as one pass.
    int fill = 0, n = 0, total = 0;
    for(; n < count && n < joinmaxvalues; n++)
    {
        const scriptvalue &v = args[n];
        int len = 0;
        switch(v.type)
        {
            case valint:
            case valfloat:
                // Leaving here keeps n at the value that did not fit, so the next pass begins with
                // it.
                if(fill + fixedstringsize > joinnumberspace) goto measured;
                len = v.type == valint ? formatint(&joinnumbers[fill], v.i) : formatfloat(&joinnumbers[fill], v.f);
                // Only the length is added, not the null, so the next number overwrites that null
                // and the texts lie end to end for the copying loop.
                fill += len;
                break;
            case valstring:
            case valliteral:
                len = valuetextlength(v);
                break;
        }
        joinlengths[n] = len;
        total += len;
    }
measured:
    // Spaces go between values, plus one after the prefix: joining 1 and 2 onto "ab" takes 2
    // digits, 1 + 1 spaces and 2 prefix bytes, 6 in all for "ab 1 2".
    int size = total + (spaced && n > 1 ? n - 1 : 0) + (prefix && spaced && n > 0 ? 1 : 0);
    if(prefix) size += prefixlen;
    char *text = new char[size + 1], *out = text;
    if(prefix)
    {
        memcpy(out, prefix, prefixlen);
        out += prefixlen;
        if(spaced && n > 0) *out++ = ' ';
    }
    const char *number = joinnumbers;
    for(int i = 0; i < n; i++)
    {
        const scriptvalue &v = args[i];
        int len = joinlengths[i];
        switch(v.type)
        {
            case valint:
            case valfloat: memcpy(out, number, len); number += len; break;
            case valstring:
            case valliteral: memcpy(out, v.s, len); break;
        }
        out += len;
        if(spaced && i + 1 < n) *out++ = ' ';
    }
    *out = '\0';
    if(n >= count) return text;
    // The text so far becomes the prefix of the next pass, which also adds the space between the
    // two parts. It is copied there, so it can be deleted afterwards.
    char *rest = joinvalues(args + n, count - n, spaced, text, size);
    delete[] text;
    return rest;
}

// A null prefix means none at all, while an empty one still puts a space before the first value
// when spaced.
char *joinvalues(const scriptvalue *args, int count, bool spaced, const char *prefix)
{
    return joinvalues(args, count, spaced, prefix, prefix ? int(strlen(prefix)) : 0);
}

void appendvalues(growarray<char> &buf, const scriptvalue *args, int count)
{
    for(int i = 0; i < count; i++)
    {
        const scriptvalue &v = args[i];
        if(i) buf.add(' ');
        switch(v.type)
        {
            case valint: { const char *s = intstr(v.i); buf.putbytes(s, int(strlen(s))); break; }
            case valfloat: { const char *s = floatstr(v.f); buf.putbytes(s, int(strlen(s))); break; }
            case valstring:
            case valliteral: buf.putbytes(v.s, valuetextlength(v)); break;
        }
    }
    // The null is counted in the length of buf, so a caller that appends more text must remove it
    // first.
    buf.add('\0');
}

// Alias values -----------------------------------------------------------------

void aliasvalue(const ident &id, scriptvalue &out)
{
    switch(id.valtype)
    {
        case valint: out.setint(id.val.i); break;
        case valfloat: out.setfloat(id.val.f); break;
        case valstring:
        // The text is copied, so out stays valid when the alias is assigned again.
        case valliteral: out.setstring(dupvaluestring(id.val.s)); break;
        default: out.setnull(); break;
    }
}

// Converts as valueint does but leaves the alias unchanged, so a string is parsed again on each
// call.
int aliasint(const ident &id)
{
    switch(id.valtype)
    {
        case valint: return id.val.i;
        case valfloat: return floattoint(id.val.f);
        case valstring:
        case valliteral: return readint(id.val.s);
        default: return 0;
    }
}

float aliasfloat(const ident &id)
{
    switch(id.valtype)
    {
        case valint: return float(id.val.i);
        case valfloat: return id.val.f;
        case valstring:
        case valliteral: return readfloat(id.val.s);
        default: return 0;
    }
}

// How long the result lasts depends on the type: a number's text sits in the shared ring, while a
// string is the alias's own and goes with its next assignment.
const char *aliasstr(const ident &id)
{
    switch(id.valtype)
    {
        case valint: return intstr(id.val.i);
        case valfloat: return floatstr(id.val.f);
        case valstring:
        case valliteral: return id.val.s;
        default: return "";
    }
}

// Printing ---------------------------------------------------------------------

void printintvar(const ident &id, int value)
{
    // Negative values print in decimal even for hexadecimal variables, as %X would show -1 as
    // FFFFFFFF. With a maximum of 0xFFFFFF the three bytes are listed too: 0xFF8000 (255, 128, 0).
    if(value < 0) conprintf(scriptmsginfo, "%s = %d", id.name, value);
    else if(id.flags & identhex && id.ival.maxval == 0xFFFFFF)
        conprintf(scriptmsginfo, "%s = 0x%.6X (%d, %d, %d)", id.name, value, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    else if(id.flags & identhex) conprintf(scriptmsginfo, "%s = 0x%X", id.name, value);
    else conprintf(scriptmsginfo, "%s = %d", id.name, value);
}

void printident(const ident &id)
{
    switch(id.kind)
    {
        case kindintvar: printintvar(id, *id.istorage); break;
        case kindfloatvar: conprintf(scriptmsginfo, "%s = %s", id.name, floatstr(*id.fstorage)); break;
        // A text that holds a double quote is printed in brackets, where the quote cannot be taken
        // for the end.
        case kindstringvar:
            conprintf(scriptmsginfo, strchr(*id.sstorage, '"') ? "%s = [%s]" : "%s = \"%s\"", id.name, *id.sstorage);
            break;
    }
}

// Escaping -----------------------------------------------------------------------

const char *escapestring(const char *text)
{
    // Three buffers take turns, so up to three results can be used in one expression; the third
    // call after a result overwrites it.
    static growarray<char> buffers[3];
    static int current = 0;
    current = (current + 1) % 3;
    growarray<char> &buf = buffers[current];
    buf.setlength(0);
    buf.add('"');
    for(const char *p = text; *p; p++)
    {
        switch(*p)
        {
            case '\n': buf.putbytes("^n", 2); break;
            case '\t': buf.putbytes("^t", 2); break;
            case '\f': buf.putbytes("^f", 2); break;
            case '"': buf.putbytes("^\"", 2); break;
            case '^': buf.putbytes("^^", 2); break;
            // A bare carriage return would end the quoted string; escaped, it
            // reads back as itself.
            case '\r': buf.putbytes("^\r", 2); break;
            default: buf.add(*p); break;
        }
    }
    buf.add('"');
    buf.add('\0');
    return buf.buf;
}

// A plain name comes back as the very pointer passed in, a quoted one as a buffer of escapestring,
// so the result is good only while its source is.
const char *escapeid(const char *text)
{
    // Quoted too: an empty name (no word at all) and one that starts a lookup.
    bool plain = text[0] && text[0] != '$' && !text[strcspn(text, "\"/;()[]@ \f\t\r\n")];
    return plain ? text : escapestring(text);
}

ICOMMAND(escape, "s", (char *text), returncopy(escapestring(text)));

// An escape pair shrinks to one character, so the output never outgrows the input: "a^nb" has four
// characters and gives three.
ICOMMAND(unescape, "s", (char *text), {
    char *out = new char[strlen(text) + 1], *d = out;
    for(const char *p = text; *p; p++)
    {
        if(*p != '^') { *d++ = *p; continue; }
        p++;
        switch(*p)
        {
            // Stepping back onto the "^" lets the loop's own p++ land on the null and stop there
            // instead of running past it.
            case '\0': p--; break;   // a final "^" is dropped
            case 'f': *d++ = '\f'; break;
            case 'n': *d++ = '\n'; break;
            case 't': *d++ = '\t'; break;
            default: *d++ = *p; break;
        }
    }
    *d = '\0';
    returnstring(out);
});
