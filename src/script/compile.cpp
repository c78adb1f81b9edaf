// The compiler: script text to code words.
//
// Known identifiers are resolved here to their index, and a command's
// arguments are compiled already converted to its signature's types, so the
// executor rarely looks anything up by name.
#include "script/script.h"
#include "script/scriptlocal.h"

#include <climits>
#include <cstdlib>

#include "shared/charset.h"

// Turns script text into a flat array of code words in one recursive pass, with no syntax tree in
// between. compileinto runs compilestatements over the text; that reads the first word of a
// statement, picks the call or assignment, and fetches arguments through emitargument and
// scanargument, which lead into blocks, sub-expressions and lookups and from there back to
// compilestatements. These functions share one text cursor, passed by reference and left just past
// what was consumed. Values are emitted before the word that uses them. Nesting depth and error
// flags are shared by the whole file, and compileinto resets the flags only at depth 0.
typedef growarray<codeword> codebuf;

namespace
{
    // Nesting of sub-expressions, blocks and lookups being compiled. Each level
    // is a recursion, so text from outside (a map's script, pasted console
    // text) could otherwise run the stack out with a long run of "(".
    enum { maxcompiledepth = 255 };
    // Also tells compileinto whether it is the outermost compile: anything above 0 means a
    // construct is still open further up the stack.
    int compiledepth = 0;
    // Set once the nesting limit was hit in this compile: the unwinding levels
    // then don't each report their missing bracket too.
    bool nestingfailed = false;

    // Counts by scope, so the early returns and gotos in compileblock and compilelookup still
    // bring the depth back down.
    struct nestlevel
    {
        nestlevel() { compiledepth++; }
        ~nestlevel() { compiledepth--; }
    };

    // Puts the type at bit 6, below the operand that starts at bit 8. valany and the types
    // numbered above it give 0, so code that wants valcode or validentval adds a separate tocode
    // or identbyname word afterwards.
    int rettypeof(int wanted) { return wanted < valany ? wanted << 6 : 0; }

    // Operands hold 24 bits. A string, block or index that does not fit would
    // leave the executor reading data as code, so the whole compile is refused.
    enum { maxoperand = 0xFFFFFF };
    bool operandoverflow = false;
    // The statement being compiled, and the one where an operand overflowed.
    const char *statementstart = nullptr, *overflowat = nullptr;

    // An oversized value yields 0 so that compiling can run on to the end of the text; only the
    // first offending statement is remembered, and compileinto throws the words away. A value that
    // fits is shifted above the opcode and type bits: 3 becomes 0x300.
    uint operand(size_t v)
    {
        if(v <= maxoperand) return uint(v) << 8;
        if(!operandoverflow) overflowat = statementstart;
        operandoverflow = true;
        return 0;
    }
    uint identoperand(const ident *id) { return operand(size_t(id->index)); }

    void compilestatements(codebuf &code, const char *&p, int brak);
    void compileblock(codebuf &code, const char *&p, int wanted);
    void compilelookup(codebuf &code, const char *&p, int wanted);
    bool scanargument(codebuf &code, const char *&p, int wanted, char *&word, int &wordlen);
}

// Lexical helpers ---------------------------------------------------------------

void skipblanks(const char *&p)
{
    // A newline is left in place because it ends the statement. After a comment the loop goes
    // round again and stops at that newline or at the end of the text.
    for(;;)
    {
        p += strspn(p, " \t\r");
        if(p[0] == '/' && p[1] == '/') p += strcspn(p, "\n");
        else break;
    }
}

// Finds the end of a bare word. Brackets that open inside the word belong to it, so a[b]c is one
// word, but an unmatched closer ends it: in "(f x)" the word x stops before ")", which is left for
// compilestatements to see. Blanks, quotes, semicolons and "//" end a word even inside its
// brackets, while a single "/" is part of it.
const char *parseword(const char *p)
{
    enum { maxbrackets = 100 };
    char brackets[maxbrackets];
    int depth = 0;
    for(;; p++)
    {
        p += strcspn(p, "\"/;()[] \t\r\n");
        switch(p[0])
        {
            case '"': case ';': case ' ': case '\t': case '\r': case '\n': case '\0':
                return p;
            case '/':
                if(p[1] == '/') return p;
                break;
            case '(':
            case '[':
                // With the bracket stack full the word simply ends here, before the bracket that
                // would not fit.
                if(depth >= maxbrackets) return p;
                brackets[depth++] = p[0];
                break;
            case ')':
                if(depth > 0 && brackets[depth - 1] == '(') depth--;
                else return p;
                break;
            case ']':
                if(depth > 0 && brackets[depth - 1] == '[') depth--;
                else return p;
                break;
        }
    }
}

// Returns null when no word starts at p, which is how scanargument learns that the arguments have
// run out. Otherwise the caller frees the copy with delete[].
char *scanword(const char *&p, int &len)
{
    const char *start = p;
    p = parseword(p);
    len = int(p - start);
    return len ? dupstringn(start, len) : nullptr;
}

// The end of a quoted string's body (p just after the opening quote): the
// closing quote, a newline, a carriage return or the end; "^" escapes.
static const char *endofquoted(const char *p)
{
    for(;;)
    {
        p += strcspn(p, "\"^\r\n");
        if(*p != '^') return p;
        p++;
        // A "^" at the very end of the text must not carry p past the terminator.
        if(*p) p++;
    }
}

// Expects p on the opening quote. Escapes only shrink the text, so the raw length plus one is
// enough room: a^nb is four characters and gives three. An empty string still returns an allocated
// "", unlike scanword, so it counts as an argument. Without a closing quote, p stays on the
// newline or terminator that ended the string.
char *scanquoted(const char *&p, int &len)
{
    const char *start = p + 1, *end = endofquoted(start);
    char *text = new char[end - start + 1], *out = text;
    for(const char *s = start; s < end; s++)
    {
        if(*s != '^') { *out++ = *s; continue; }
        if(++s >= end) break;   // a final "^" is dropped
        switch(*s)
        {
            case 'n': *out++ = '\n'; break;
            case 't': *out++ = '\t'; break;
            case 'f': *out++ = '\f'; break;
            default: *out++ = *s; break;
        }
    }
    *out = '\0';
    len = int(out - text);
    p = *end == '"' ? end + 1 : end;
    return text;
}

// Tests whether s can stand between "[" and "]" as it is, without being substituted, stripped or
// cut short. Round and square brackets must pair by kind, which is stricter than compileblock,
// where only square ones count. "a [b] c" passes; "a ] b", "x@y" and an unclosed quote do not.
bool isliteral(const char *s)
{
    enum { maxbrackets = 100 };
    char brackets[maxbrackets];
    int depth = 0;
    // Carriage returns are dropped from block text, and the configuration's
    // UTF-8 writer drops a form feed with the character after it, even inside
    // a quoted string.
    if(strpbrk(s, "\r\f")) return false;
    for(const char *p = s; *p;)
    {
        switch(*p)
        {
            case '@':
                return false;
            case '/':
                if(p[1] == '/') return false;
                p++;
                break;
            case '"':
                for(p++;;)
                {
                    p += strcspn(p, "\"^\r\n");
                    if(*p == '^')
                    {
                        // Stepping over the escaped character would otherwise move p beyond the
                        // terminator.
                        if(!p[1]) return false;
                        p += 2;
                        continue;
                    }
                    if(*p != '"') return false;
                    p++;
                    break;
                }
                break;
            case '(':
            case '[':
                if(depth >= maxbrackets) return false;
                brackets[depth++] = *p++;
                break;
            case ')':
            case ']':
                // The depth check comes first so that brackets[depth - 1] is not read with an
                // empty stack.
                if(!depth || brackets[depth - 1] != (*p == ')' ? '(' : '[')) return false;
                depth--;
                p++;
                break;
            default:
                p++;
                break;
        }
    }
    return depth == 0;
}

// Emitters --------------------------------------------------------------------

void emitint(codebuf &code, int v)
{
    if(v >= -0x800000 && v <= 0x7FFFFF) code.add(op::pushinline | retint | (uint(v) << 8));
    else
    {
        code.add(op::pushwide | retint);
        code.add(uint(v));
    }
}

// A whole number in the 24-bit range is stored inline as an integer, so 2.0 goes out as 2, while
// 0.5 needs a second word with its raw bits. The range is tested before int(v) because converting
// an out-of-range float is undefined; NaN fails the comparison and goes the wide way.
void emitfloat(codebuf &code, float v)
{
    if(v >= -0x800000 && v <= 0x7FFFFF && v == float(int(v))) code.add(op::pushinline | retfloat | (uint(int(v)) << 8));
    else
    {
        union { float f; uint u; } bits;
        bits.f = v;
        code.add(op::pushwide | retfloat);
        code.add(bits.u);
    }
}

// The data words after an opcode word: len bytes, at least one zero, padded.
static void emitdata(codebuf &code, const char *text, int len)
{
    // Rounds down and adds one, so there is room for a terminating zero even when the text fills
    // its words: 3 bytes take 1 word, 4 bytes take 2.
    int words = len / 4 + 1;
    code.reservemore(words);
    // Taken only after reservemore, since growing the array may move it.
    codeword *data = &code.buf[code.length];
    memset(data, 0, words * sizeof(codeword));
    memcpy(data, text, len);
    code.length += words;
}

// Literals keep their length in the operand and their text in the words that follow. Other strings
// of up to three bytes are packed into the operand itself, first byte lowest: "abc" puts 0x61 at
// bit 8, 0x62 at bit 16 and 0x63 at bit 24. Longer ones are laid out like literals but under
// pushwide.
static void emitstring(codebuf &code, const char *text, int len, bool literal)
{
    if(literal)
    {
        code.add(op::pushliteral | operand(size_t(len)));
        emitdata(code, text, len);
    }
    else if(len <= 3)
    {
        codeword w = op::pushinline | retstring;
        for(int i = 0; i < len; i++) w |= codeword(uchar(text[i])) << (8 + 8 * i);
        code.add(w);
    }
    else
    {
        code.add(op::pushwide | retstring | operand(size_t(len)));
        emitdata(code, text, len);
    }
}

static void emitnull(codebuf &code) { code.add(op::pushinline); }
static void emitemptystring(codebuf &code) { code.add(op::pushinline | retstring); }
static void emitemptyliteral(codebuf &code) { emitstring(code, "", 0, true); }

static void emitident(codebuf &code, const ident *id)
{
    code.add((id->index < maxargs ? op::pushargident : op::pushident) | identoperand(id));
}

// A block's opening words; the pushblock operand is set by closeblock.
static int openblock(codebuf &code)
{
    // An index and not a pointer, because the array may move while the block's body is added.
    int start = code.length;
    code.add(op::pushblock);
    // Records where the block's body begins, counted from the start of the array: with pushblock
    // at word 10 this word is 11 and holds 12.
    code.add(op::blockoffset | operand(size_t(start) + 2));
    return start;
}

// Ends the block and fills in its size, counting the words after pushblock including the
// blockoffset and end words. An empty block opened at word 10 has length 13 here, so the operand
// is 13 - 11 = 2. The operand is ORed in, so a block may be closed only once.
static void closeblock(codebuf &code, int start, codeword end)
{
    code.add(end);
    code[start] |= operand(size_t(code.length - (start + 1)));
}

static void emitemptyblock(codebuf &code)
{
    closeblock(code, openblock(code), op::blockend);
}

// The value of a word (or its absence) as the wanted type.
static void emitwordvalue(codebuf &code, int wanted, const char *word, int len)
{
    switch(wanted)
    {
        case valint: emitint(code, word ? readint(word) : 0); break;
        case valfloat: emitfloat(code, word ? readfloat(word) : 0); break;
        case valstring: emitstring(code, word ? word : "", word ? len : 0, true); break;
        case valany: emitstring(code, word ? word : "", word ? len : 0, false); break;
        case valcode:
        {
            int start = openblock(code);
            if(word)
            {
                const char *p = word;
                compilestatements(code, p, 0);
            }
            closeblock(code, start, op::blockend | retstring);
            break;
        }
        case validentval: emitident(code, word ? newident(word, identunknown) : voidident); break;
    }
}

// The text of a block part, with carriage returns and plain comments dropped.
// Always emits a value, also for empty text.
static void emitblocktext(codebuf &code, const char *from, const char *to, bool literal)
{
    int head = code.length;
    code.add(literal ? op::pushliteral : op::pushwide | retstring);
    int maxlen = int(to - from);
    // The output cannot be longer than the source, so one reservation is enough. Nothing else is
    // added to code until the copy is done, which keeps the raw out pointer valid.
    code.reservemore(maxlen / 4 + 1);
    char *out = reinterpret_cast<char *>(&code.buf[code.length]), *start = out;
    for(const char *p = from; p < to;)
    {
        const char *plain = p;
        while(p < to && *p != '\r' && *p != '"' && *p != '/') p++;
        memcpy(out, plain, p - plain);
        out += p - plain;
        if(p >= to) break;
        switch(*p)
        {
            case '\r':
                p++;
                break;
            case '"':
            {
                // Quoted strings are copied whole, so a "//" or carriage return search does not
                // look inside them. The scan knows nothing of the part's limit and has to be cut
                // back to it.
                const char *end = endofquoted(p + 1);
                if(*end == '"') end++;
                if(end > to) end = to;
                memcpy(out, p, end - p);
                out += end - p;
                p = end;
                break;
            }
            case '/':
                if(p + 1 < to && p[1] == '/')
                {
                    uchar after = p + 2 < to ? uchar(p[2]) : 0;
                    // When a CHAR_PRINT character directly follows the two slashes they are kept
                    // as text: this copies the first and the statement after the if copies the
                    // second. Otherwise all up to the newline is dropped, and the newline itself
                    // stays.
                    if(after && charclasstable[after] == CHAR_PRINT) *out++ = *p++;
                    else
                    {
                        while(p < to && *p != '\n') p++;
                        break;
                    }
                }
                *out++ = *p++;
                break;
        }
    }
    int len = int(out - start);
    int words = len / 4 + 1;
    // Clears from the end of the text to the end of its last word, between one and four bytes: 5
    // bytes in 2 words leave 3 to clear.
    memset(out, 0, words * 4 - len);
    code.length += words;
    code[head] |= operand(size_t(len));
}

// Skips the rest of a construct that nests too deep, without recursing: from
// an opening bracket to its match (or the end), passing over quoted strings.
static void skipnested(const char *&p)
{
    int depth = 0;
    for(;;)
    {
        p += strcspn(p, "\"()[]");
        switch(*p)
        {
            case '\0': return;
            // endofquoted may stop at a newline or the terminator, so only a real closing quote is
            // stepped over. The continue avoids the p++ below, which would pass the terminator.
            case '"': p = endofquoted(p + 1); if(*p == '"') p++; continue;
            case '(': case '[': depth++; break;
            case ')': case ']': depth--; break;
        }
        p++;
        if(depth <= 0) return;
    }
}

// True (after reporting it once) when one more level would pass the limit.
static bool toodeep(const char *p)
{
    if(compiledepth < maxcompiledepth) return false;
    if(!nestingfailed) compileerror(p, "too many nested brackets");
    nestingfailed = true;
    return true;
}

static bool nestingtoodeep(const char *&p)
{
    if(!toodeep(p)) return false;
    skipnested(p);
    return true;
}

// What stands in for a value that is not there: the wanted type's default.
static void emitdefault(codebuf &code, int wanted)
{
    switch(wanted)
    {
        case valint: case valfloat: case valstring: case valcode: case validentval:
            emitwordvalue(code, wanted, nullptr, 0);
            break;
        default:
            emitnull(code);
            break;
    }
}

// A name after "@" or "$" resolved to the instructions that read it as a string.
static void emitnamelookup(codebuf &code, const char *name, int len)
{
    ident *id = newident(name, identunknown);
    switch(id->kind)
    {
        case kindintvar: code.add(op::getivar | retstring | identoperand(id)); break;
        case kindfloatvar: code.add(op::getfvar | retstring | identoperand(id)); break;
        case kindstringvar: code.add(op::getsvar | retstring | identoperand(id)); break;
        case kindalias:
            code.add((id->isargument() ? op::lookuparg : op::lookupalias) | retstring | identoperand(id));
            break;
        default:
            emitstring(code, name, len, true);
            code.add(op::lookupbyname | retstring);
            break;
    }
}

// A sub-expression after "(": its statements' result, of the wanted type.
static void compilesubexpr(codebuf &code, const char *&p, int wanted)
{
    if(nestingtoodeep(p))
    {
        emitdefault(code, wanted);
        return;
    }
    nestlevel level;
    p++;
    code.add(op::runnested);
    compilestatements(code, p, ')');
    code.add(op::blockend | rettypeof(wanted));
    if(wanted == valcode) code.add(op::tocode);
    else if(wanted == validentval) code.add(op::identbyname);
}

// What follows a run of "@" in a block; false when nothing substitutable does.
static bool emitsubstitution(codebuf &code, const char *&p)
{
    switch(*p)
    {
        case '"':
        {
            int len;
            char *name = scanquoted(p, len);
            emitnamelookup(code, name, len);
            delete[] name;
            return true;
        }
        case '(':
            compilesubexpr(code, p, valstring);
            return true;
        case '[':
            if(nestingtoodeep(p))
            {
                // An empty string takes the place of the skipped value so that the part count
                // still holds.
                emitemptystring(code);
                return true;
            }
            p++;
            compileblock(code, p, valstring);
            code.add(op::lookupbyname | retstring);
            return true;
        default:
        {
            const char *start = p;
            while(ischaralpha(uchar(*p)) || ischardigit(uchar(*p)) || *p == '_') p++;
            if(p == start) return false;
            char *name = dupstringn(start, p - start);
            emitnamelookup(code, name, int(p - start));
            delete[] name;
            return true;
        }
    }
}

namespace
{
    // Starts just after "[" and scans to the matching "]". A block without substitutions is then
    // emitted in one go, as text or as compiled code. With substitutions it becomes a nested run
    // that pushes pieces of text and looked-up values in turn and joins them. start marks the
    // first character not yet emitted.
    void compileblock(codebuf &code, const char *&p, int wanted)
    {
        nestlevel level;
        const char *line = p, *start = p;
        int parts = 0;
        bool substituted = false, closed = true;
        for(int depth = 1; depth;)
        {
            p += strcspn(p, "@\"/[]");
            char c = *p;
            if(!c)
            {
                if(!nestingfailed) compileerror(line, "missing \"]\"");
                closed = false;
                break;
            }
            p++;
            switch(c)
            {
                case '"':
                    p = endofquoted(p);
                    if(*p == '"') p++;
                    break;
                case '/':
                    if(*p == '/') p += strcspn(p, "\n");
                    break;
                case '[':
                    depth++;
                    break;
                case ']':
                    depth--;
                    break;
                case '@':
                {
                    const char *run = p - 1;
                    while(*p == '@') p++;
                    int level = int(p - run);
                    // The number of @s must equal the bracket depth to substitute here. In "[a @b
                    // [c @d @@e]]" both @b and @@e are replaced by this block, while @d stays in
                    // the text for when the inner block is compiled. A longer run is reported but
                    // still substituted.
                    if(level < depth) break;   // belongs to an inner block
                    if(level > depth) compileerror(line, "too many @s");
                    // Opened once, at the first substitution, so that the pieces gather in their
                    // own run until joinresult.
                    if(!substituted) code.add(op::runnested);
                    substituted = true;
                    // One substitution can add two pieces, the text before it and its value. When
                    // that would pass maxargs, the pieces so far are joined into one, which then
                    // counts as the first part.
                    if(parts + 2 > maxargs)
                    {
                        code.add(op::joinplain | retstring | (uint(parts) << 8));
                        parts = 1;
                    }
                    // Emitted even when empty, which is why parts goes up without a test.
                    emitblocktext(code, start, run, true);
                    parts++;
                    if(emitsubstitution(code, p)) parts++;
                    start = p;
                    break;
                }
            }
        }
        // Leaves out the closing bracket. For an unclosed block p is on the terminator, so nothing
        // has to be taken off.
        const char *end = closed ? p - 1 : p;
        if(end < start) end = start;
        if(!substituted)
        {
            if(end > start)
            {
                switch(wanted)
                {
                    case valcode:
                    {
                        int block = openblock(code);
                        const char *inner = start;
                        // The scan above only found the end of the block; here its text is gone
                        // through again as statements. p is already past the "]", so a separate
                        // cursor is used.
                        compilestatements(code, inner, closed ? ']' : 0);
                        closeblock(code, block, op::blockend);
                        return;
                    }
                    case validentval:
                    {
                        char *name = dupstringn(start, end - start);
                        emitident(code, newident(name, identunknown));
                        delete[] name;
                        return;
                    }
                    default:
                        emitblocktext(code, start, end, false);
                        break;
                }
            }
        }
        else
        {
            if(end > start)
            {
                emitblocktext(code, start, end, true);
                parts++;
            }
            // Code and identifiers are joined as a string first, then turned into the wanted type
            // by the tocode or identbyname word added below.
            int rt = wanted < valany ? rettypeof(wanted) : retstring;
            code.add(op::joinresult | rt | (uint(parts) << 8));
            code.add(op::blockend | rt);
        }
        // Plain blocks with text have already returned for valcode and validentval, so in those
        // cases below "not substituted" means empty. For numbers, a plain block has pushed its
        // text and still needs convertvalue, whereas a joined one was converted by its end word.
        bool nothing = !substituted && end <= start;
        switch(wanted)
        {
            case valnull:
            case valstring:
            case valany:
                if(nothing) emitemptystring(code);
                break;
            case valcode:
                if(substituted) code.add(op::tocode);
                else emitemptyblock(code);
                break;
            case validentval:
                if(substituted) code.add(op::identbyname);
                else emitident(code, voidident);
                break;
            case valint:
            case valfloat:
                if(nothing) emitwordvalue(code, wanted, nullptr, 0);
                else if(!substituted) code.add(op::convertvalue | rettypeof(wanted));
                break;
        }
    }

    // Expects p on "$". A name known to be a variable or alias becomes a read by index; a name
    // that is itself computed, as in $$x or $(...), is pushed as a string and looked up when the
    // code runs.
    void compilelookup(codebuf &code, const char *&p, int wanted)
    {
        if(toodeep(p))
        {
            while(*p == '$') p++;
            if(*p == '(' || *p == '[') skipnested(p);
            else p = parseword(p);
            emitdefault(code, wanted);
            return;
        }
        nestlevel level;
        p++;   // the "$"
        char *name = nullptr;
        int len = 0;
        switch(*p)
        {
            case '"':
                name = scanquoted(p, len);
                break;
            case '$':
                // The inner lookup yields a string that names the outer one: if x holds "y", $$x
                // reads y.
                compilelookup(code, p, valstring);
                code.add(op::lookupbyname | rettypeof(wanted));
                goto converted;
            case '(':
            case '[':
            {
                char *word = nullptr;
                int wordlen = 0;
                // For these two brackets scanargument emits the code itself and leaves word null,
                // so only the lookup has to be added.
                if(scanargument(code, p, valstring, word, wordlen)) code.add(op::lookupbyname | rettypeof(wanted));
                delete[] word;
                goto converted;
            }
            default:
                name = scanword(p, len);
                break;
        }
        if(!name)
        {
            emitdefault(code, wanted);
            goto converted;
        }
        {
            ident *id = newident(name, identunknown);
            delete[] name;
            uint index = identoperand(id);
            switch(id->kind)
            {
                // Where the wanted type cannot be given in the word, a variable is read as its own
                // kind: an integer stays an integer for valany.
                case kindintvar: code.add(op::getivar | (wanted < valany ? rettypeof(wanted) : retint) | index); break;
                case kindfloatvar: code.add(op::getfvar | (wanted < valany ? rettypeof(wanted) : retfloat) | index); break;
                case kindstringvar: code.add(op::getsvar | (wanted < valany ? rettypeof(wanted) : retstring) | index); break;
                case kindalias:
                    code.add((id->isargument() ? op::lookuparg : op::lookupalias) | (wanted < valany ? rettypeof(wanted) : retstring) | index);
                    break;
                // Looking up a command calls it with all its arguments missing and takes the
                // result as the value. The defaults mirror those of callcommand, including -1 for
                // 'N', by which a handler can tell a lookup from a call without arguments. Repeat
                // digits have nothing to repeat and are passed over.
                case kindcommand:
                {
                    int rt = rettypeof(wanted);
                    codeword call = op::callcmd;
                    code.add(op::runnested);
                    for(const char *fmt = id->args; *fmt; fmt++)
                    {
                        switch(*fmt)
                        {
                            case 's': emitemptyliteral(code); break;
                            case 'i': emitint(code, 0); break;
                            case 'b': emitint(code, INT_MIN); break;
                            case 'f': emitfloat(code, 0); break;
                            case 't': emitnull(code); break;
                            case 'e': emitemptyblock(code); break;
                            case 'r': emitident(code, voidident); break;
                            case '$': emitident(code, id); break;
                            case 'N': emitint(code, -1); break;
                            case 'D': call = op::callcmdkey; break;
                            case 'C': call = op::callcmdjoined; goto walked;
                            case 'V': call = op::callcmdarray; goto walked;
                        }
                    }
                walked:
                    code.add(call | rt | index);
                    code.add(op::blockend | rt);
                    break;
                }
                default:
                    emitdefault(code, wanted);
                    break;
            }
        }
    converted:
        if(wanted == valcode) code.add(op::tocode);
        else if(wanted == validentval) code.add(op::identbyname);
    }

    // A true result comes in two forms: word is set and nothing has been emitted, so the caller
    // must emit and delete it, or word is null and the value's code is already out. wordlen means
    // something only in the first form. False means no argument was found before the end of the
    // statement.
    bool scanargument(codebuf &code, const char *&p, int wanted, char *&word, int &wordlen)
    {
        word = nullptr;
        skipblanks(p);
        switch(*p)
        {
            case '"':
                word = scanquoted(p, wordlen);
                return true;
            case '$':
                compilelookup(code, p, wanted);
                return true;
            case '(':
                compilesubexpr(code, p, wanted);
                return true;
            case '[':
                if(nestingtoodeep(p))
                {
                    emitdefault(code, wanted);
                    return true;
                }
                p++;
                compileblock(code, p, wanted);
                return true;
            default:
                word = scanword(p, wordlen);
                return word != nullptr;
        }
    }
}

// On false no words have been added, so callers can emit their own default or choose another call
// word.
bool emitargument(codebuf &code, const char *&p, int wanted)
{
    char *word;
    int len;
    if(!scanargument(code, p, wanted, word, len)) return false;
    if(word)
    {
        emitwordvalue(code, wanted, word, len);
        delete[] word;
    }
    return true;
}

// Statements ----------------------------------------------------------------------

namespace
{
    // A command's arguments by its signature, then its call word.
    bool compilecommand(codebuf &code, const char *&p, ident *id, bool more)
    {
        int count = 0, defaults = 0;
        bool repeating = false;
        codeword call = op::callcmd;
        for(const char *fmt = id->args; *fmt; fmt++)
        {
            switch(*fmt)
            {
                case 's':
                {
                    bool got = false;
                    if(more)
                    {
                        // Once a read fails, more stays false and the remaining letters get
                        // defaults without looking at the text again.
                        got = more = emitargument(code, p, valstring);
                        if(got && !fmt[1])
                        {
                            // A final 's' takes the rest of the line as one string: with the words
                            // a b c, extra is 2 and joinspaced combines 3 values into "a b c". The
                            // result fills a single position.
                            int extra = 0;
                            while(extra < maxargs - count && (more = emitargument(code, p, valstring))) extra++;
                            if(extra) code.add(op::joinspaced | retstring | (uint(extra + 1) << 8));
                        }
                    }
                    if(!got)
                    {
                        // Inside a repeated group a missing word adds neither a value nor a
                        // position, so a partly filled last group just ends short.
                        if(repeating) break;
                        emitemptyliteral(code);
                        defaults++;
                    }
                    count++;
                    break;
                }
                case 'i': case 'b': case 'f': case 't': case 'e': case 'r':
                {
                    // 'i' and 'b' are read alike and differ only in the default below, 0 against
                    // INT_MIN.
                    static const struct { char letter; int wanted; } letters[] = {
                        {'i', valint}, {'b', valint}, {'f', valfloat}, {'t', valany}, {'e', valcode}, {'r', validentval}};
                    int wanted = valany;
                    for(auto &l : letters) if(l.letter == *fmt) wanted = l.wanted;
                    if(more) more = emitargument(code, p, wanted);
                    if(!more)
                    {
                        if(repeating) break;
                        switch(*fmt)
                        {
                            case 'i': emitint(code, 0); break;
                            case 'b': emitint(code, INT_MIN); break;
                            case 'f': emitfloat(code, 0); break;
                            case 't': emitnull(code); break;
                            case 'e': emitemptyblock(code); break;
                            case 'r': emitident(code, voidident); break;
                        }
                        defaults++;
                    }
                    count++;
                    break;
                }
                case '$':
                    emitident(code, id);
                    count++;
                    break;
                case 'N':
                    // The word count is known while compiling, so the number of arguments really
                    // given goes in as a constant.
                    emitint(code, count - defaults);
                    count++;
                    break;
                case 'D':
                    // No value is pushed for a 'D'. Its position is counted and the different call
                    // word marks the need for one.
                    call = op::callcmdkey;
                    count++;
                    break;
                case 'C':
                case 'V':
                    call = *fmt == 'C' ? op::callcmdjoined : op::callcmdarray;
                    while(more && count < maxargs && (more = emitargument(code, p, valany))) count++;
                    // These letters take all remaining arguments unconverted, so whatever follows
                    // them in the signature is not looked at.
                    goto walked;
                case '1': case '2': case '3': case '4':
                    // more can still be true with no words left. The next round then reads
                    // nothing, repeating suppresses the defaults, and the walk comes back here
                    // with more false and moves on.
                    if(more && count < maxargs)
                    {
                        fmt -= *fmt - '0' + 1;
                        repeating = true;
                    }
                    else for(; count > maxargs; count--) code.add(op::dropvalue);
                    break;
            }
        }
    walked:
        code.add(call | identoperand(id));
        return more;
    }

    // Up to n arguments of the wanted type; returns whether more words follow.
    bool compileargs(codebuf &code, const char *&p, int wanted, int n, int &count)
    {
        count = 0;
        while(count < n)
        {
            if(!emitargument(code, p, wanted)) return false;
            count++;
        }
        return true;
    }

    // Compiles statement after statement until the closing bracket brak, which is consumed, or
    // with brak 0 until the end of the text. more says whether the current statement may still
    // hold unread words. It starts false for an empty statement, which emits nothing.
    void compilestatements(codebuf &code, const char *&p, int brak)
    {
        const char *line = p;
        for(;;)
        {
            skipblanks(p);
            statementstart = p;
            char *name = nullptr;
            int namelen = 0;
            bool more = true;
            switch(*p)
            {
                case '"':
                    name = scanquoted(p, namelen);
                    break;
                case '$':
                    compilelookup(code, p, valany);
                    break;
                case '(':
                    compilesubexpr(code, p, valany);
                    break;
                case '[':
                    if(nestingtoodeep(p)) emitnull(code);
                    else
                    {
                        p++;
                        compileblock(code, p, valany);
                    }
                    break;
                default:
                    name = scanword(p, namelen);
                    if(!name) more = false;
                    break;
            }
            // The statement began with a computed value whose code is already out, so there is no
            // name to resolve now.
            bool valuefirst = more && !name;
            if(more)
            {
                skipblanks(p);
                // The "=" must stand alone: "a = b" and "a =" assign, while in "a =b" the text =b
                // is an ordinary argument.
                if(p[0] == '=' && (strchr(" \t\r\n;", p[1]) || (p[1] == '/' && p[2] == '/')))
                {
                    // An assignment; p[1] may also be the terminator (strchr finds it).
                    p++;
                    ident *target = nullptr;
                    if(name)
                    {
                        target = newident(name, identunknown);
                        if(target->kind != kindalias)
                        {
                            // The name has to be pushed before the value, since assignbyname takes
                            // both. For a known alias no name is pushed, as its index goes into
                            // the assign word.
                            emitstring(code, name, namelen, true);
                            target = nullptr;
                        }
                    }
                    if(!(more = emitargument(code, p, valany))) emitemptystring(code);
                    if(target) code.add((target->isargument() ? op::assignarg : op::assignalias) | identoperand(target));
                    else code.add(op::assignbyname);
                }
                else if(valuefirst)
                {
                    // What will be called is only known when the code runs, so the arguments go
                    // out unconverted.
                    int count;
                    more = compileargs(code, p, valany, maxargs, count);
                    code.add(op::callbyname);
                }
                else
                {
                    ident *id = lookupident(name);
                    if(!id)
                    {
                        if(isnumber(name))
                        {
                            // A number alone is the statement's result. It becomes an integer only
                            // if readint uses up the whole word; with anything left over, the text
                            // is kept as a string.
                            const char *end;
                            int v = readint(name, &end);
                            if(!*end) emitint(code, v);
                            else emitstring(code, name, namelen, false);
                            code.add(op::setresult);
                        }
                        else
                        {
                            // The name is not known yet, so it is pushed as a string and resolved
                            // when the statement runs, by which time it may have been defined.
                            emitstring(code, name, namelen, false);
                            int count;
                            more = compileargs(code, p, valany, maxargs, count);
                            code.add(op::callbyname);
                        }
                    }
                    else
                    {
                        uint index = identoperand(id);
                        int count;
                        switch(id->kind)
                        {
                            // Without a value the statement shows the variable. An identhex
                            // variable takes up to three numbers, so "v 1 2 3" ends in
                            // assignivar3. Each test also emits the value it finds, so the order
                            // of the conditions is the order of the values.
                            case kindintvar:
                                if(!(more = emitargument(code, p, valint))) code.add(op::showvar | index);
                                else if(!(id->flags & identhex) || !(more = emitargument(code, p, valint))) code.add(op::assignivar | index);
                                else if(!(more = emitargument(code, p, valint))) code.add(op::assignivar2 | index);
                                else code.add(op::assignivar3 | index);
                                break;
                            case kindfloatvar:
                                if(!(more = emitargument(code, p, valfloat))) code.add(op::showvar | index);
                                else code.add(op::assignfvar | index);
                                break;
                            case kindstringvar:
                                if(!(more = emitargument(code, p, valstring))) code.add(op::showvar | index);
                                else
                                {
                                    // Further words are joined to the first with spaces, so "v a
                                    // b" has count = 1 and joins 2 values. The limit is one less
                                    // than maxargs because the first value is already there.
                                    more = compileargs(code, p, valany, maxargs - 1, count);
                                    if(count) code.add(op::joinspaced | retstring | (uint(count + 1) << 8));
                                    code.add(op::assignsvar | index);
                                }
                                break;
                            case kindcommand:
                                more = compilecommand(code, p, id, more);
                                break;
                            case kindalias:
                                more = compileargs(code, p, valany, maxargs, count);
                                code.add((id->isargument() ? op::callarg : op::callalias) | index);
                                break;
                            case kindlocal:
                                // The arguments name identifiers and are not evaluated as values.
                                // Words past maxargs are compiled and dropped.
                                if((more = compileargs(code, p, validentval, maxargs, count)))
                                    while((more = emitargument(code, p, valany))) code.add(op::dropvalue);
                                code.add(op::localscope);
                                break;
                        }
                    }
                }
            }
            delete[] name;

            // The end of the statement: further words are compiled and dropped.
            for(;;)
            {
                if(more) while(emitargument(code, p, valany)) code.add(op::dropvalue);
                more = false;
                p += strcspn(p, ")];/\n");
                char c = *p;
                if(!c)
                {
                    // Silent after a nesting error, because the skipped text may have included the
                    // bracket this level waits for.
                    if(brak && !nestingfailed) compileerror(line, "missing \"%c\"", brak);
                    return;
                }
                p++;
                if(c == ')' || c == ']')
                {
                    if(c == brak) return;
                    // A stray closer is reported and then treated like the end of a statement, so
                    // compiling goes on after it.
                    compileerror(line, "unexpected \"%c\"", c);
                    break;
                }
                if(c == '/')
                {
                    if(*p == '/') p += strcspn(p, "\n");
                    // Behind a comment this attempt meets the newline or the end of the text and
                    // reads nothing; behind a single slash it picks up the words that follow, to
                    // be dropped too.
                    more = true;
                    continue;
                }
                break;   // ";" or newline: the next statement
            }
        }
    }
}

// Entry points --------------------------------------------------------------------

void compileinto(growarray<codeword> &code, const char *text, int wanted)
{
    // A compile started inside another must not wipe the outer one's flags. An overflow in it
    // therefore stays recorded for the outermost call to act on.
    if(!compiledepth)
    {
        nestingfailed = false;
        operandoverflow = false;
        statementstart = overflowat = text;
    }
    int start = code.length;
    code.add(op::blockhead);
    const char *p = text;
    compilestatements(code, p, 0);
    if(operandoverflow && !compiledepth)
    {
        // Nothing of a text that cannot be encoded runs: what follows the
        // overflow would be read from the wrong words.
        compileerror(overflowat, "too large to compile: a string or block over %d bytes or words", int(maxoperand));
        // Cuts back to where this compile began and leaves just a head and an end, so the caller
        // still gets code that can be run and does nothing.
        code.setlength(start);
        code.add(op::blockhead);
    }
    code.add(op::blockend | rettypeof(wanted));
}

// Returns an exact-size copy with the pointer on the head word. The head is rewritten to start
// with a count of 1, where compileinto leaves it at 0; the growable buffer goes away with the
// function.
codeword *compilecode(const char *text)
{
    growarray<codeword> buf;
    buf.reserve(64);
    compileinto(buf, text, valnull);
    codeword *code = static_cast<codeword *>(allocorexit(buf.length * sizeof(codeword)));
    memcpy(code, buf.buf, buf.length * sizeof(codeword));
    code[0] = op::blockhead | 0x100;
    return code;
}
