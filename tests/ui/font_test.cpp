// Font definition commands, text layout, measuring, hit tests and tabify,
// on small fonts defined here (no GL: the glyph texture is a bare record).
#include <gtest/gtest.h>

#include <string>

#include "gl/gl.h"
#include "gl/texture.h"
#include "script/script.h"
#include "shared/strings.h"
#include "ui/console.h"
#include "ui/font.h"

namespace
{
    // A texture record the definition commands find by name, as the texture
    // table would hold a loaded image.
    void registerfaketexture(const char *name)
    {
        if(texturetable.find(name)) return;
        gltexture &t = texturetable.access(dupstring(name));
        t.w = t.h = t.imagew = t.imageh = 256;
        t.bpp = 4;
    }

    // Glyphs for codes 33..126 of one advance, with the given line height.
    void definemonofont(const char *name, int advance, int lineheight)
    {
        runscript(("font " + std::string(name) + " fonttest.png " + std::to_string(advance) + " 20").c_str());
        for(int c = 33; c < 127; c++) runscript(("fontchar 0 0 " + std::to_string(advance) + " 20 0 0 0").c_str());
        runscript(("fontscale " + std::to_string(lineheight)).c_str());
    }

    bool consolehas(const std::string &text)
    {
        for(int i = 0; i < conlines.count; i++) if(text == conlines.line(i).text) return true;
        return false;
    }

    struct fonts : testing::Test
    {
        static void SetUpTestSuite()
        {
            initargidents();
            registerfaketexture("fonttest.png");
            registerfaketexture("fonttest2.png");
            fontdefinitionsopen = true;
            definemonofont("mono", 10, 20);
            definemonofont("narrow", 2, 20);
            definemonofont("double", 10, 40);
        }
        void SetUp() override
        {
            identflags &= ~identoverridden;
            clearconsole();
            ASSERT_TRUE(setfont("mono"));
            fontdefinitionsopen = true;
        }
        void TearDown() override { identflags &= ~identoverridden; }
    };

    struct box { float w, h; };
    box bounds(const char *text, int maxwidth = -1)
    {
        box b;
        textbounds(text, b.w, b.h, maxwidth);
        return b;
    }
}

TEST_F(fonts, definitioncommandsfilltheglyphtable)
{
    runscript("font t1 fonttest.png 10 20");
    bitmapfont *f = findfont("t1");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, "t1");
    EXPECT_EQ(f->charoffset, 33);
    EXPECT_EQ(f->defaultw, 10);
    EXPECT_EQ(f->defaulth, 20);
    EXPECT_EQ(f->lineheight, 20);
    ASSERT_EQ(f->textures.length, 1);
    EXPECT_EQ(f->textures[0], texturetable.find("fonttest.png"));

    // Zero sizes take the defaults; a zero advance is offsetx + width.
    runscript("fontchar 1 2 0 0 3 4 0; fontchar 5 6 7 8 -1 -2 9");
    ASSERT_EQ(f->glyphs.length, 2);
    const fontglyph &g = f->glyphs[0];
    EXPECT_EQ(g.x, 1);
    EXPECT_EQ(g.y, 2);
    EXPECT_EQ(g.w, 10);
    EXPECT_EQ(g.h, 20);
    EXPECT_EQ(g.offsetx, 3);
    EXPECT_EQ(g.offsety, 4);
    EXPECT_EQ(g.advance, 13);
    EXPECT_EQ(g.tex, 0);
    EXPECT_EQ(f->glyphs[1].advance, 9);
    EXPECT_EQ(f->glyphs[1].offsety, -2);

    // At least one skipped glyph, at most 256 per command.
    runscript("fontskip 0");
    EXPECT_EQ(f->glyphs.length, 3);
    runscript("fontskip 2000000000");
    EXPECT_EQ(f->glyphs.length, 3 + 256);
    EXPECT_EQ(f->glyphs[100].advance, 0);
    EXPECT_EQ(f->glyphs[100].w, 0);

    runscript("fontoffset \"A\"; fontscale 64");
    EXPECT_EQ(f->charoffset, 'A');
    EXPECT_EQ(f->lineheight, 64);
    runscript("fontscale 0");
    EXPECT_EQ(f->lineheight, 20);

    // A second texture becomes current for new glyphs; naming a known one
    // again reuses its index.
    runscript("fonttex fonttest2.png; fontchar 0 0 1 1 0 0 1");
    EXPECT_EQ(f->textures.length, 2);
    EXPECT_EQ(f->glyphs.last().tex, 1);
    runscript("fonttex fonttest.png; fontchar 0 0 1 1 0 0 1");
    EXPECT_EQ(f->textures.length, 2);
    EXPECT_EQ(f->glyphs.last().tex, 0);

    // An alias copies the whole font and becomes the one being defined.
    runscript("fontalias t2 t1");
    bitmapfont *a = findfont("t2");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->glyphs.length, f->glyphs.length);
    EXPECT_EQ(a->textures.length, 2);
    EXPECT_EQ(a->charoffset, 'A');
    runscript("fontchar 0 0 1 1 0 0 1");
    EXPECT_EQ(a->glyphs.length, f->glyphs.length + 1);
    runscript("fontalias t3 nosuchfont");
    EXPECT_EQ(findfont("t3"), nullptr);

    // A new `font` of a known name starts it afresh.
    runscript("font t1 fonttest2.png 4 8");
    EXPECT_EQ(f->glyphs.length, 0);
    EXPECT_EQ(f->textures.length, 1);
    EXPECT_EQ(f->charoffset, 33);
    EXPECT_EQ(f->lineheight, 8);
}

TEST_F(fonts, definitionsarerefusedfrommapsettingsandafterstartup)
{
    runscript("font t4 fonttest.png 10 20; fontchar 0 0 1 1 0 0 1");
    bitmapfont *f = findfont("t4");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->glyphs.length, 1);

    identflags |= identoverridden;
    runscript("fontchar 0 0 1 1 0 0 1; fontskip 10; fontscale 5; font t5 fonttest.png 1 1; fontalias t6 t4");
    identflags &= ~identoverridden;
    EXPECT_EQ(f->glyphs.length, 1);
    EXPECT_EQ(f->lineheight, 20);
    EXPECT_EQ(findfont("t5"), nullptr);
    EXPECT_EQ(findfont("t6"), nullptr);
    EXPECT_TRUE(consolehas("cannot override fontchar"));
    EXPECT_TRUE(consolehas("cannot override font"));

    // Selecting a font (the start-up does it after the font script) ends
    // the definitions for good.
    ASSERT_TRUE(setfont("t4"));
    EXPECT_FALSE(fontdefinitionsopen);
    runscript("fontchar 0 0 1 1 0 0 1; font t7 fonttest.png 1 1");
    EXPECT_EQ(f->glyphs.length, 1);
    EXPECT_EQ(findfont("t7"), nullptr);
    EXPECT_FALSE(setfont("nosuchfont"));
    EXPECT_EQ(currentfont, f);
}

TEST_F(fonts, fontstackrestoresinorder)
{
    bitmapfont *mono = findfont("mono"), *narrow = findfont("narrow");
    pushfont();
    ASSERT_TRUE(setfont("narrow"));
    pushfont();
    ASSERT_TRUE(setfont("double"));
    EXPECT_TRUE(popfont());
    EXPECT_EQ(currentfont, narrow);
    EXPECT_TRUE(popfont());
    EXPECT_EQ(currentfont, mono);
    EXPECT_FALSE(popfont());
    EXPECT_EQ(currentfont, mono);
}

TEST_F(fonts, measuresblankstabsnewlinesandcolourcodes)
{
    struct { const char *text; float w, h; } cases[] = {
        {"", 0, 20},
        {"abc", 30, 20},
        {"ab\ncdef", 40, 40},
        {"abcd\n", 40, 40},
        {"a b", 30, 20},
        {"a\tb", 50, 20},              // tab stops every (20 / 2) * 4 = 40
        {"\t\t", 80, 20},
        {"\f3ab\fsc\fr", 30, 20},      // colour codes take no space
        {"ab\f", 20, 20},              // a form feed at the end is ignored
        {"a\x01\x7f" "b", 20, 20},     // codes without glyphs take no space
    };
    for(const auto &c : cases)
    {
        box b = bounds(c.text);
        EXPECT_FLOAT_EQ(b.w, c.w) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ(b.h, c.h) << '"' << c.text << '"';
    }
    // Glyphs scale by lineheight / defaulth, blanks and tabs with them.
    ASSERT_TRUE(setfont("double"));
    EXPECT_EQ(FONTH, 40);
    box b = bounds("a bc");
    EXPECT_FLOAT_EQ(b.w, 80);
    EXPECT_FLOAT_EQ(b.h, 40);
    int iw, ih;
    ASSERT_TRUE(setfont("mono"));
    textbounds("abc", iw, ih);
    EXPECT_EQ(iw, 30);
    EXPECT_EQ(ih, 20);
}

TEST_F(fonts, wrapsbeforethewordthatwouldcross)
{
    // "aaaa bbbb " is exactly 100 wide; "cccc" would cross and moves down.
    const char *text = "aaaa bbbb cccc";
    box b = bounds(text, 100);
    EXPECT_FLOAT_EQ(b.w, 100);
    EXPECT_FLOAT_EQ(b.h, 40);
    float x, y;
    textcursorpos(text, 10, x, y, 100);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 20);
    textcursorpos(text, 9, x, y, 100);
    EXPECT_FLOAT_EQ(x, 90);
    EXPECT_FLOAT_EQ(y, 0);
    textcursorpos(text, 99, x, y, 100);
    EXPECT_FLOAT_EQ(x, 40);
    EXPECT_FLOAT_EQ(y, 20);
    // Without wrapping it is one line.
    b = bounds(text);
    EXPECT_FLOAT_EQ(b.w, 140);
    EXPECT_FLOAT_EQ(b.h, 20);

    // A word wider than the line breaks where a piece no longer fits: ten
    // glyphs of 10 per 100-wide line.
    std::string word(40, 'x');
    b = bounds(word.c_str(), 100);
    EXPECT_FLOAT_EQ(b.w, 100);
    EXPECT_FLOAT_EQ(b.h, 80);

    // With narrow glyphs the piece is at most 18 characters long even when
    // more would fit: 18 + 18 + 4 at a width of 40 (20 glyphs).
    ASSERT_TRUE(setfont("narrow"));
    b = bounds(word.c_str(), 40);
    EXPECT_FLOAT_EQ(b.h, 60);
    EXPECT_FLOAT_EQ(b.w, 36);
    textcursorpos(word.c_str(), 18, x, y, 40);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 20);
    textcursorpos(word.c_str(), 36, x, y, 40);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 40);
    // Colour codes inside the word count towards the span but not the width.
    std::string coloured = "\f3" + std::string(16, 'x') + "\f1" + std::string(16, 'x');
    textcursorpos(coloured.c_str(), 18, x, y, 40);
    EXPECT_FLOAT_EQ(y, 0);
    EXPECT_FLOAT_EQ(x, 32);
    textcursorpos(coloured.c_str(), 20, x, y, 40);
    EXPECT_FLOAT_EQ(y, 20);
    EXPECT_FLOAT_EQ(x, 0);
}

TEST_F(fonts, findsthecharacteratapoint)
{
    struct { const char *text; float x, y; int maxwidth, index; } cases[] = {
        {"abc", 15, 5, -1, 1},         // pen passes 15 after 'b'
        {"abc", 10, 5, -1, 0},         // at or beyond: after 'a'
        {"abc", 100, 5, -1, 3},        // beyond the end: the length
        {"ab\ncd", 50, 5, -1, 2},      // right of a line: its newline
        {"ab\ncd", 5, 25, -1, 3},      // second line
        {"ab\ncd", 5, 100, -1, 5},     // below the text
        {"aaaa bbbb cccc", 200, 5, 100, 9},   // right of a wrapped line: before the chunk
        {"aaaa bbbb cccc", 15, 25, 100, 11},
        {"", 5, 5, -1, 0},
    };
    for(const auto &c : cases)
        EXPECT_EQ(textindexat(c.text, c.x, c.y, c.maxwidth), c.index) << '"' << c.text << "\" at " << c.x << "," << c.y;
}

TEST_F(fonts, tabifypadstoacolumn)
{
    struct { const char *script, *result; } cases[] = {
        {"tabify \"\" 2", "\t\t"},
        {"tabify \"\" 0", ""},
        {"tabify abcdefg 2", "abcdefg\t"},     // 70 wide: one step to 80
        {"tabify abcdefgh 2", "abcdefgh"},     // 80 already exceeds 79
        {"tabify ab 3", "ab\t\t\t"},
        {"tabify x -4", "x"},
    };
    for(const auto &c : cases)
    {
        char *r = runscriptstr(c.script);
        ASSERT_NE(r, nullptr) << c.script;
        EXPECT_EQ(std::string(r), c.result) << c.script;
        deletearray(r);
    }
    // A huge column count does not ask for a huge text.
    char *r = runscriptstr("tabify x 2000000000");
    ASSERT_NE(r, nullptr);
    EXPECT_LE(strlen(r), 1001u);
    deletearray(r);
}

TEST(fitbackgroundsize, keepsatleast640by480)
{
    struct { int w, h, outw, outh; } cases[] = {
        {1280, 720, 1280, 720}, {640, 480, 640, 480}, {600, 400, 720, 480}, {400, 600, 640, 960}, {320, 240, 640, 480},
    };
    for(const auto &c : cases)
    {
        int w = c.w, h = c.h;
        fitbackgroundsize(w, h);
        EXPECT_EQ(w, c.outw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outh) << c.w << "x" << c.h;
    }
}
