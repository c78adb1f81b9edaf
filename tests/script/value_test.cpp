/*
 * Checks how script values convert between integers, floats, text and names, and how they are
 * judged true, joined, printed and escaped. Small helpers build a value of a given type, and the
 * tests compare the result, and often the value's new type, with fixed expectations. A value left
 * owning a string is freed by the test. Tests that need the name table call scriptready before
 * they look names up.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "scripttest.h"

namespace
{
    // The value owns the copy made by dupstring, so a test that leaves it a string must call
    // freevalue.
    scriptvalue stringvalue(const char *s)
    {
        scriptvalue v;
        v.setstring(dupstring(s));
        return v;
    }
    scriptvalue intvalue(int i) { scriptvalue v; v.setint(i); return v; }
    scriptvalue floatvalue(float f) { scriptvalue v; v.setfloat(f); return v; }
    scriptvalue nullvalue() { scriptvalue v; v.setnull(); return v; }

    // joinvalues hands over an array made with new[]; copying it into a std::string lets the array
    // be released here.
    std::string takejoin(const scriptvalue *args, int n, bool spaced, const char *prefix = nullptr)
    {
        char *s = joinvalues(args, n, spaced, prefix);
        std::string r = s;
        delete[] s;
        return r;
    }
}

TEST(scriptvalues, readintfollowsthe32bitcreader)
{
    // The digits are read as 32 unsigned bits, held at 4294967295 on overflow, and the sign is
    // applied afterwards. So "4294967296" gives -1 and "-4294967296" gives 1. A leading 0 means
    // octal, which is why "09" stops at the 9 and gives 0.
    struct { const char *text; int value; } cases[] = {
        {"0x1F", 31}, {"010", 8}, {"12abc", 12}, {"abc", 0}, {"4294967295", -1}, {"-5", -5},
        {"  42", 42}, {"+7", 7}, {"0X10", 16}, {"4294967296", -1}, {"99999999999999999999999", -1},
        {"-4294967295", 1}, {"-4294967296", -1}, {"- 5", 0}, {"+-5", 0}, {"0xg", 0}, {"09", 0},
        {"2147483648", INT_MIN}, {"", 0},
    };
    for(auto &c : cases) EXPECT_EQ(readint(c.text), c.value) << c.text;
    // Against the C library's reader on a 64-bit unsigned long, cut to 32 bits
    // where nothing overflows.
    for(const char *text : {"123", "0777", "0xABCDEF", "-17", "\t-0x10", "3000000000"})
        EXPECT_EQ(readint(text), int(uint(strtoul(text, nullptr, 0)))) << text;
    const char *end;
    // The end pointer is left on the first character not used. When no digit was read, as with
    // "x", it stays at the start.
    readint("0.5", &end);
    EXPECT_STREQ(end, ".5");
    readint("x", &end);
    EXPECT_STREQ(end, "x");
}

TEST(scriptvalues, conversions)
{
    scriptvalue v = stringvalue("0x1F");
    EXPECT_EQ(valueint(v), 31);
    EXPECT_EQ(v.type, valint);
    v = floatvalue(-2.7f);
    EXPECT_EQ(valueint(v), -2);
    // Casting a float outside the int range, or NAN, is undefined in C++, so the tests pin the
    // result to INT_MIN.
    v = floatvalue(3e9f);
    EXPECT_EQ(valueint(v), INT_MIN);
    v = floatvalue(NAN);
    EXPECT_EQ(valueint(v), INT_MIN);

    struct { const char *text; float value; } floats[] = {{"1.5e2", 150}, {"0x10", 16}, {"", 0}, {"-0x10", -16}, {"2.5x", 2.5f}};
    for(auto &c : floats)
    {
        v = stringvalue(c.text);
        EXPECT_EQ(valuefloat(v), c.value) << c.text;
        EXPECT_EQ(v.type, valfloat);
    }

    // A literal stays a literal and is not copied.
    static const char lit[] = "abc";
    v.setliteral(lit);
    // EXPECT_EQ on two char pointers compares addresses, not text, which is what shows that no
    // copy was made.
    EXPECT_EQ(valuestr(v), lit);
    EXPECT_EQ(v.type, valliteral);
    v = nullvalue();
    // valuestr stores the text in the value itself, so even a null value comes out owning an empty
    // string that must be freed.
    EXPECT_STREQ(valuestr(v), "");
    EXPECT_EQ(v.type, valstring);
    freevalue(v);
    v = intvalue(INT_MIN);
    EXPECT_STREQ(valuestr(v), "-2147483648");
    freevalue(v);
    v = floatvalue(0.5f);
    forcevalue(v, retstring);
    EXPECT_STREQ(v.s, "0.5");
    freevalue(v);
    v = intvalue(3);
    forcevalue(v, retfloat);
    EXPECT_EQ(v.type, valfloat);
    EXPECT_EQ(v.f, 3.0f);
}

TEST(scriptvalues, identconversion)
{
    scriptready();
    scriptvalue v = stringvalue("testvalueidentname");
    ident *id = valueident(v);
    EXPECT_EQ(v.type, validentval);
    EXPECT_EQ(id, lookupident("testvalueidentname"));
    EXPECT_EQ(id->flags, identunknown);
    // A string that names nothing yet creates an unknown alias, but an integer is no name and
    // gives voidident.
    v = intvalue(1);
    EXPECT_EQ(valueident(v), voidident);
}

TEST(scriptvalues, numbertexts)
{
    EXPECT_STREQ(intstr(INT_MIN), "-2147483648");
    EXPECT_STREQ(floatstr(3.0f), "3.0");
    EXPECT_STREQ(floatstr(0.5f), "0.5");
    EXPECT_STREQ(floatstr(1e10f), "1e+10");
    EXPECT_STREQ(floatstr(-2.0f), "-2.0");
    EXPECT_STREQ(floatstr(0.1f), "0.1");
    EXPECT_STREQ(floatstr(-2147483648.0f), "-2147483648.0");

    // intstr hands out four buffers in turn. The first text survives three more calls, and the
    // fifth call overwrites it, so a caller must copy a text it wants to keep longer.
    const char *first = intstr(1);
    intstr(2);
    intstr(3);
    intstr(4);
    EXPECT_STREQ(first, "1");
    intstr(5);
    EXPECT_STREQ(first, "5");
}

TEST(scriptvalues, truth)
{
    // Empty text is false, and so is text that starts with a number equal to zero, whatever
    // follows: "0abc" is false. A leading space or a sign without digits makes it a plain word,
    // which is true.
    for(const char *text : {"", "0", "00", "0x0", "0.0", "-0", "+0.0", ".0", "0abc", "0e5", "-.0"})
        EXPECT_FALSE(textbool(text)) << text;
    for(const char *text : {"1", "-", "-1", "0.5", ".", ".5", "false", " 0", "0.01", ".x", "0x1", "+", "-.5"})
        EXPECT_TRUE(textbool(text)) << text;

    EXPECT_FALSE(valuebool(intvalue(0)));
    EXPECT_TRUE(valuebool(intvalue(-3)));
    EXPECT_FALSE(valuebool(floatvalue(-0.0f)));
    // NAN compares unequal to zero, so a bare test against 0 would call it true.
    EXPECT_FALSE(valuebool(floatvalue(NAN)));
    EXPECT_TRUE(valuebool(floatvalue(0.25f)));
    EXPECT_FALSE(valuebool(nullvalue()));
    codeword block[2] = {0x100, op::blockend};
    scriptvalue code;
    code.setcode(block + 1);
    EXPECT_FALSE(valuebool(code));
}

TEST(scriptvalues, joining)
{
    // The text lies in the second codeword. On a little-endian machine 'a' is its first byte and
    // the zero bytes behind it end the string.
    static const codeword literal[] = {op::pushliteral | (1 << 8), 'a'};
    scriptvalue vals[3] = {intvalue(1), floatvalue(2.5f), nullvalue()};
    vals[2].setliteral(reinterpret_cast<const char *>(&literal[1]));
    EXPECT_EQ(takejoin(vals, 3, true), "1 2.5 a");
    EXPECT_EQ(takejoin(vals, 3, false), "12.5a");
    EXPECT_EQ(takejoin(vals, 3, true, "cmd"), "cmd 1 2.5 a");
    EXPECT_EQ(takejoin(vals, 0, true, "cmd"), "cmd");
    EXPECT_EQ(takejoin(vals, 0, true), "");
    // A null value joins as empty text but keeps its separators, hence the two spaces.
    scriptvalue gap[3] = {intvalue(1), nullvalue(), intvalue(2)};
    EXPECT_EQ(takejoin(gap, 3, true), "1  2");

    // Many values, numbers and strings, give the same text as joining them one by one.
    scriptvalue many[100];
    std::string expect;
    for(int i = 0; i < 100; i++)
    {
        if(i % 3 == 2) many[i] = stringvalue("word");
        else many[i] = i % 3 ? floatvalue(i + 0.25f) : intvalue(-1000000000 - i);
        if(i) expect += " ";
        expect += many[i].type == valint ? intstr(many[i].i) : many[i].type == valfloat ? floatstr(many[i].f) : "word";
    }
    EXPECT_EQ(takejoin(many, 100, true), expect);
    growarray<char> buf;
    appendvalues(buf, many, 100);
    // The length counts the terminating zero as well.
    EXPECT_EQ(buf.length, int(expect.size()) + 1);
    EXPECT_EQ(std::string(buf.buf), expect);
    for(auto &v : many) freevalue(v);
}

TEST(scriptvalues, printing)
{
    scriptready();
    static int colour = registervar("testcolour", 0, 0, 0xFFFFFF, &colour, nullptr, identhex);
    static int mask = registervar("testmask", 0, 0, 0xFFFF, &mask, nullptr, identhex);
    static float fv = registerfvar("testfloatprint", 0, 0, 10, &fv, nullptr, 0);
    static char *sv = registersvar("teststrprint", "", &sv, nullptr, 0);
    consolecapture console;
    // The value 0x10FF80 is also shown as its three bytes 16, 255 and 128, because the maximum is
    // 0xFFFFFF. testmask, with a smaller maximum, gets no such list, and a negative value is
    // printed in decimal.
    printintvar(*lookupident("testcolour"), (16 << 16) | (255 << 8) | 128);
    printintvar(*lookupident("testcolour"), -1);
    printintvar(*lookupident("testmask"), 0xAB);
    // testqueuedvar is registered in ident_test.cpp, so both files must be linked into one
    // program. The 7 printed is the argument, not the stored value.
    printintvar(*lookupident("testqueuedvar"), 7);
    fv = 2;
    printident(*lookupident("testfloatprint"));
    // The variable owns its string, so the old one is released before the pointer is replaced.
    delete[] sv;
    sv = dupstring("say \"hi\"");
    printident(*lookupident("teststrprint"));
    delete[] sv;
    sv = dupstring("plain");
    printident(*lookupident("teststrprint"));
    std::vector<std::string> expect = {"testcolour = 0x10FF80 (16, 255, 128)", "testcolour = -1", "testmask = 0xAB",
                                       "testqueuedvar = 7", "testfloatprint = 2.0", "teststrprint = [say \"hi\"]",
                                       "teststrprint = \"plain\""};
    EXPECT_EQ(console.lines(), expect);
}

TEST(scriptvalues, escaping)
{
    EXPECT_STREQ(escapestring("a\"b"), "\"a^\"b\"");
    // A bare carriage return would end the quoted string, so it is escaped too.
    EXPECT_STREQ(escapestring("t\tn\nf\fc^r\r"), "\"t^tn^nf^fc^^r^\r\"");
    EXPECT_STREQ(escapeid("plain"), "plain");
    EXPECT_STREQ(escapeid("a b"), "\"a b\"");
    // No word at all, and a word that would be a lookup, are quoted.
    EXPECT_STREQ(escapeid(""), "\"\"");
    EXPECT_STREQ(escapeid("$a"), "\"$a\"");
    EXPECT_STREQ(escapeid("a$"), "a$");
    // What escapestring writes, the compiler reads back as the same text.
    for(const char *text : {"a\rb\r", "\r\n", "^\"\f\t", "x\r\"y\""})
    {
        int len;
        const char *p = escapestring(text);
        // scanquoted moves p past the closing quote, so p resting on the terminator shows that the
        // whole text was read.
        char *back = scanquoted(p, len);
        EXPECT_STREQ(back, text);
        EXPECT_EQ(*p, '\0');
        delete[] back;
    }
    // Three results are held at once, so escapestring must not reuse a buffer within three calls.
    const char *a = escapestring("1"), *b = escapestring("2"), *c = escapestring("3");
    EXPECT_STREQ(a, "\"1\"");
    EXPECT_STREQ(b, "\"2\"");
    EXPECT_STREQ(c, "\"3\"");

    scriptready();
    ident *unescape = lookupident("unescape"), *escape = lookupident("escape");
    ASSERT_NE(unescape, nullptr);
    ASSERT_NE(escape, nullptr);
    // A caret before a letter with no special meaning is dropped and the letter kept, so ^x gives
    // x. A lone caret at the end disappears, and a doubled one gives a single caret.
    struct { ident *cmd; const char *in, *out; } cases[] = {
        {unescape, "a^nb^", "a\nb"}, {unescape, "^f^t^x^^", "\f\tx^"}, {escape, "a\"b", "\"a^\"b\""},
    };
    for(auto &c : cases)
    {
        scriptvalue arg = stringvalue(c.in), result;
        result.setnull();
        scriptvalue *saved = commandresult;
        commandresult = &result;
        c.cmd->fun(&arg, 1);
        commandresult = saved;
        ASSERT_EQ(result.type, valstring);
        EXPECT_STREQ(result.s, c.out) << c.in;
        freevalue(arg);
        freevalue(result);
    }
}
