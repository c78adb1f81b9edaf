#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "scripttest.h"

// Stand-ins with the signatures of the library's echo and if.
static std::string compiledechoed;
ICOMMAND(techo, "C", (char *text), compiledechoed = text);
ICOMMAND(tif, "tee", (scriptvalue *, codeword *, codeword *), );
ICOMMAND(tsi, "si", (char *, int *), );
ICOMMAND(tcolour, "s", (char *), );
HVAR(tcolourvar, 0, 0, 0xFFFFFF);
VAR(tplainvar, 0, 0, 100);
SVAR(tstringvar, "");

namespace
{
    typedef std::vector<uint> words;

    words compiled(const char *text)
    {
        growarray<codeword> code;
        compileinto(code, text, valnull);
        return words(code.begin(), code.end());
    }
    uint idx(const char *name)
    {
        ident *id = lookupident(name);
        EXPECT_NE(id, nullptr) << name;
        return id ? uint(id->index) << 8 : 0;
    }
    uint inl(const char *s)
    {
        uint w = op::pushinline | retstring;
        for(int i = 0; s[i]; i++) w |= uint(uchar(s[i])) << (8 + 8 * i);
        return w;
    }
    // The data words of a string: its bytes, at least one zero, padded.
    void data(words &w, const char *s)
    {
        size_t len = strlen(s);
        std::vector<uint> d(len / 4 + 1, 0);
        memcpy(d.data(), s, len);
        w.insert(w.end(), d.begin(), d.end());
    }
    words withdata(uint opword, const char *s)
    {
        words w = {opword | uint(strlen(s)) << 8};
        data(w, s);
        return w;
    }
    words cat(std::initializer_list<words> parts)
    {
        words all;
        for(const words &p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    }
}

TEST(compiler, workedexamples)
{
    scriptready();
    ASSERT_EQ(lookupident("cwx"), nullptr);
    codeword *code = compilecode("cwx = 5; techo $cwx");
    uint x = idx("cwx"), e = idx("techo");
    EXPECT_TRUE(lookupident("cwx")->flags & identunknown);
    words expect = {0x100, 0xC6 + 0x35 * 256, 0x23 + x, 0xE0 + x, 0x12 + e, 0x4};
    EXPECT_EQ(words(code, code + expect.size()), expect);
    releasecode(code);

    uint i = idx("tif");
    expect = {0, 0xC6 + 0x31 * 256, 0x409, 0x401, 0xC6 + 0x61 * 256, 0x12 + e, 0x4, 0x209, 0x901, 0x4, 0x10 + i, 0x4};
    EXPECT_EQ(compiled("tif 1 [techo a]"), expect);
}

TEST(compiler, statementsandarguments)
{
    scriptready();
    uint e = idx("techo");
    EXPECT_EQ(compiled("techo hello world"), cat({{0}, withdata(op::pushwide | retstring, "hello"), withdata(op::pushwide | retstring, "world"), {0x12 + e, 4}}));
    EXPECT_EQ(compiled("techo hi"), words({0, inl("hi"), 0x12 + e, 4}));

    // Numbers standing alone are the result.
    EXPECT_EQ(compiled("5"), words({0, op::pushinline | retint | 5 << 8, op::setresult, 4}));
    EXPECT_EQ(compiled("1.5"), words({0, inl("1.5"), op::setresult, 4}));
    EXPECT_EQ(compiled("0x10"), words({0, op::pushinline | retint | 16 << 8, op::setresult, 4}));

    // Unknown names are called by name when the statement runs.
    EXPECT_EQ(compiled("zqf a b"), words({0, inl("zqf"), inl("a"), inl("b"), op::callbyname, 4}));
    EXPECT_EQ(lookupident("zqf"), nullptr);

    // Colour variables take up to three integers; others drop the extra values.
    uint c = idx("tcolourvar"), v = idx("tplainvar"), s = idx("tstringvar");
    auto ii = [](int n) { return uint(op::pushinline | retint) | uint(n) << 8; };
    EXPECT_EQ(compiled("tcolourvar 255 128 64"), words({0, ii(255), ii(128), ii(64), op::assignivar3 | c, 4}));
    EXPECT_EQ(compiled("tcolourvar 255 128"), words({0, ii(255), ii(128), op::assignivar2 | c, 4}));
    EXPECT_EQ(compiled("tplainvar 1 2 3"), words({0, ii(1), op::assignivar | v, inl("2"), op::dropvalue, inl("3"), op::dropvalue, 4}));
    EXPECT_EQ(compiled("tplainvar"), words({0, op::showvar | v, 4}));
    EXPECT_EQ(compiled("tstringvar a b c"), words({0, op::pushliteral | 1 << 8, 'a', inl("b"), inl("c"), op::joinspaced | retstring | 3 << 8, op::assignsvar | s, 4}));

    // A last "s" takes the rest of the line; a missing "s" is an empty literal.
    uint t = idx("tsi");
    EXPECT_EQ(compiled("tsi"), words({0, op::pushliteral, 0, op::pushinline | retint, op::callcmd | t, 4}));
    uint col = idx("tcolour");
    EXPECT_EQ(compiled("tcolour a b"), words({0, op::pushliteral | 1 << 8, 'a', op::pushliteral | 1 << 8, 'b', op::joinspaced | retstring | 2 << 8, op::callcmd | col, 4}));

    // Large numbers take a following word.
    EXPECT_EQ(compiled("tplainvar 8388607"), words({0, ii(8388607), op::assignivar | v, 4}));
    EXPECT_EQ(compiled("tplainvar 8388608"), words({0, op::pushwide | retint, 8388608, op::assignivar | v, 4}));
}

TEST(compiler, assignments)
{
    scriptready();
    EXPECT_EQ(lookupident("cwy"), nullptr);
    words w = compiled("cwy = 5");
    uint y = idx("cwy");
    EXPECT_EQ(w, words({0, inl("5"), op::assignalias | y, 4}));
    EXPECT_EQ(compiled("arg3 = [x]"), cat({{0}, withdata(op::pushwide | retstring, "x"), {op::assignarg | 2 << 8, 4}}));
    // A variable's name is assigned by name at run time (the executor refuses it).
    EXPECT_EQ(compiled("tplainvar = 1"), words({0, op::pushliteral | 9 << 8, 't' | 'p' << 8 | 'l' << 16 | uint('a') << 24, 'i' | 'n' << 8 | 'v' << 16 | uint('a') << 24, 'r', inl("1"), op::assignbyname, 4}));
    EXPECT_EQ(compiled("cwy ="), words({0, op::pushinline | retstring, op::assignalias | y, 4}));
    // "=" not followed by a blank is a plain word: an argument of the call.
    EXPECT_EQ(compiled("cwy =x"), words({0, inl("=x"), op::callalias | y, 4}));
}

TEST(compiler, blocks)
{
    scriptready();
    newident("cwb", identunknown);
    uint bi = idx("cwb");
    auto lit = [](const char *s) { return withdata(op::pushliteral, s); };
    EXPECT_EQ(compiled("zqf [a @cwb c]"),
              cat({{0, inl("zqf"), op::runnested}, lit("a "), {op::lookupalias | retstring | bi}, lit(" c"),
                   {op::joinresult | retstring | 3 << 8, op::blockend | retstring, op::callbyname, 4}}));
    EXPECT_EQ(compiled("zqf [a [@cwb]]"), cat({{0, inl("zqf")}, withdata(op::pushwide | retstring, "a [@cwb]"), {op::callbyname, 4}}));
    {
        consolecapture console;
        compiled("zqf [a @@cwb]");
        EXPECT_TRUE(console.has("too many @s")) << console.text();
    }
    // As a string and as code.
    uint t = idx("tsi");
    EXPECT_EQ(compiled("tsi [x]"), cat({{0}, withdata(op::pushwide | retstring, "x"), {op::pushinline | retint, op::callcmd | t, 4}}));
    EXPECT_EQ(compiled("tsi []"), words({0, op::pushinline | retstring, op::pushinline | retint, op::callcmd | t, 4}));
    uint i = idx("tif");
    EXPECT_EQ(compiled("tif [] [] []"), words({0, op::pushinline | retstring, 0x209, 0x401, 4, 0x209, 0x701, 4, op::callcmd | i, 4}));
    // Comments in block text: a punctuation comment stays, a plain one goes.
    EXPECT_EQ(compiled("zqf [a //: keep\nb // drop\nc]"), cat({{0, inl("zqf")}, withdata(op::pushwide | retstring, "a //: keep\nb \nc"), {op::callbyname, 4}}));
    EXPECT_EQ(compiled("zqf [a\r\n\"q // \"]"), cat({{0, inl("zqf")}, withdata(op::pushwide | retstring, "a\n\"q // \""), {op::callbyname, 4}}));
}

TEST(compiler, errorsarereportedandcompilingcontinues)
{
    scriptready();
    uint e = idx("techo");
    struct { const char *text, *message; } cases[] = {
        {"(techo a", "missing \")\""},
        {"techo a\n)\ntecho b", "unexpected \")\""},
        {"zqf [abc", "missing \"]\""},
        {"techo $5", "number 5 is not a valid identifier name"},
    };
    for(auto &c : cases)
    {
        consolecapture console;
        growarray<codeword> code;
        compileinto(code, c.text, valnull);
        EXPECT_TRUE(console.has(c.message)) << c.text << "\n" << console.text();
    }
    consolecapture console;
    EXPECT_EQ(compiled(")\ntecho b"), words({0, inl("b"), 0x12 + e, 4}));
}

TEST(compiler, argumentlimits)
{
    scriptready();
    newident("cwalias", identunknown);
    uint a = idx("cwalias");
    std::string text = "cwalias";
    words expect = {0};
    for(int n = 1; n <= 30; n++)
    {
        text += " " + std::to_string(n);
        if(n == 26) expect.push_back(op::callalias | a);
        expect.push_back(inl(std::to_string(n).c_str()));
        if(n > 25) expect.push_back(op::dropvalue);
    }
    expect.push_back(4);
    EXPECT_EQ(compiled(text.c_str()), expect);
}

TEST(compiler, quotedandliteraltexts)
{
    const char *p = "\"a^\"b\" rest";
    int len;
    char *s = scanquoted(p, len);
    EXPECT_STREQ(s, "a\"b");
    EXPECT_EQ(len, 3);
    EXPECT_STREQ(p, " rest");
    delete[] s;
    p = "\"open\nnext";
    s = scanquoted(p, len);
    EXPECT_STREQ(s, "open");
    EXPECT_STREQ(p, "\nnext");
    delete[] s;
    p = "\"x^n^t^q^";
    s = scanquoted(p, len);
    EXPECT_STREQ(s, "x\n\tq");
    delete[] s;

    std::string deep(101, '(');
    deep += std::string(101, ')');
    struct { std::string text; bool literal; } cases[] = {
        {"say [hi]", true}, {"a // b", false}, {"(]", false}, {deep, false}, {"(((a)))", true}, {"\"a[\"", true},
        {"\"open", false}, {"a@b", false}, {"x\fy", false}, {"\"a^", false}, {"[", false}, {"", true},
    };
    for(auto &c : cases) EXPECT_EQ(isliteral(c.text.c_str()), c.literal) << c.text;
    EXPECT_STREQ(parseword("a(b)c d"), " d");
    EXPECT_STREQ(parseword("a) d"), ") d");
    EXPECT_STREQ(parseword("a/b//c"), "//c");
}

// Text from outside must never crash the compiler: deep nesting, real prose,
// random bytes. Run under the sanitizer build.
TEST(compiler, hostiletext)
{
    scriptready();
    for(const char *unit : {"(", "[", "$", "[@(", "$(", "@"})
    {
        std::string text;
        while(text.size() < 1000000) text += unit;
        consolecapture console;
        codeword *code = compilecode(text.c_str());
        releasecode(code);
        EXPECT_LE(console.lines().size(), 3u) << unit << "\n" << console.text().substr(0, 300);
    }

    // Debian's changelogs: a large body of real text.
    FILE *list = popen("ls /usr/share/doc/*/changelog.Debian.gz 2>/dev/null | head -200 | xargs -r zcat 2>/dev/null", "r");
    ASSERT_NE(list, nullptr);
    std::string corpus;
    char buf[65536];
    size_t n;
    while((n = fread(buf, 1, sizeof(buf), list)) > 0) corpus.append(buf, n);
    pclose(list);
    EXPECT_GT(corpus.size(), 100000u);
    {
        consolecapture console;
        for(size_t pos = 0; pos < corpus.size(); pos += 20000)
        {
            std::string piece = corpus.substr(pos, 20000);
            releasecode(compilecode(piece.c_str()));
        }
        clearconsole();
    }

    std::mt19937 rng(12345);
    for(int i = 0; i < 2000; i++)
    {
        std::string text;
        int len = rng() % 200;
        for(int k = 0; k < len; k++)
        {
            char c = char(rng() % 255 + 1);
            if(rng() % 3 == 0) c = "()[]@$\"^;/\n "[rng() % 12];
            text += c;
        }
        releasecode(compilecode(text.c_str()));
    }
    clearconsole();
}

// A code word's operand holds 24 bits: a string of 2^24 - 1 bytes, a block of
// 2^24 - 1 words and a block that far into its buffer compile and run; one
// more is a compile error, and nothing of the text runs (the words after the
// field would otherwise be read from the wrong place).
TEST(compiler, operandsattheirlimit)
{
    scriptready();
    const size_t limit = 0xFFFFFF;
    // Filler statements: "99999999" takes three words, "1" two, each " 2" two more.
    auto filler = [](size_t words) {
        std::string s = words % 2 ? "99999999" : "1";
        for(size_t n = words % 2 ? 3 : 2; n < words; n += 2) s += " 2";
        return s;
    };
    struct { const char *what; size_t size; std::string text; } cases[] = {
        { "string", limit, "cbig = (strlen \"" + std::string(limit, 'x') + "\")" },
        { "string", limit + 1, "cbig = (strlen \"" + std::string(limit + 1, 'x') + "\")" },
        // The block's words: its offset word, the filler, its end word. Every
        // block after this one would be too far from the header, so the last.
        { "block", limit, "cbig = 1; nodebug [" + filler(limit - 2) + "]" },
        { "block", limit + 1, "cbig = 1; nodebug [" + filler(limit + 1 - 2) + "]" },
        // After the header and the filler: the block's offset is its index plus two.
        { "offset", limit, filler(limit - 3) + "; nodebug [cbig = 1]" },
        { "offset", limit + 1, filler(limit + 1 - 3) + "; nodebug [cbig = 1]" },
    };
    for(auto &c : cases)
    {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.size));
        bool fits = c.size <= limit;
        std::string text = c.text + "; cafter = 1";
        consolecapture console;
        codeword *code = compilecode(text.c_str());
        bool refused = console.has("too large to compile: a string or block over 16777215 bytes or words");
        EXPECT_EQ(refused, !fits) << console.text().substr(0, 200);
        if(fits && strcmp(c.what, "string"))
        {
            // The field really is at its limit.
            bool found = false;
            for(codeword *w = code + 1; !found && (*w & opmask) != op::blockend; w++)
            {
                if((*w & opmask) == op::pushwide) w += (*w & retmask) == retstring ? (*w >> 8) / 4 + 1 : 1;
                else if((*w & opmask) == op::pushblock)
                {
                    EXPECT_EQ((!strcmp(c.what, "block") ? w[0] : w[1]) >> 8, limit);
                    found = true;
                }
            }
            EXPECT_TRUE(found);
        }
        if(!fits) { EXPECT_EQ(words(code, code + 2), words({0x100, op::blockend})); }
        runscript("cbig = 0; cafter = 0");
        scriptvalue result;
        runcode(code + 1, result);
        freevalue(result);
        releasecode(code);
        EXPECT_EQ(runscript("cafter"), fits ? 1 : 0);
        EXPECT_EQ(runscript("cbig"), !fits ? 0 : !strcmp(c.what, "string") ? int(limit) : 1);
    }
}
