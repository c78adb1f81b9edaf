/*
 * Checks the string commands, mostly through snippets, and through applyto where a text holds
 * bytes that are awkward to write in a script. Strings are sequences of one-byte codes in the
 * engine's own character set, not UTF-8, so lengths, offsets and case changes all count in single
 * bytes. The case table test goes from that set to Unicode, through the C library and back, and
 * switches the process locale while it does.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>

#include "builtintest.h"
#include "shared/charset.h"

namespace
{
    // Runs a one-argument string command on a text given as raw bytes.
    std::string applyto(const char *command, const std::string &text)
    {
        ident *id = lookupident(command);
        EXPECT_TRUE(id && id->kind == kindcommand) << command;
        scriptvalue result, arg;
        result.setnull();
        // The copy is made from a C string and ends at the first zero byte, so code 0 cannot be
        // tested this way.
        arg.setstring(dupstring(text.c_str()));
        scriptvalue *old = commandresult;
        commandresult = &result;
        callcommand(id, &arg, 1, false);
        commandresult = old;
        // Any other result type yields a marker text, which then fails the caller's comparison or
        // length check.
        std::string s = result.type == valstring ? result.s : "(not a string)";
        freevalue(result);
        return s;
    }
}

TEST(stringbuiltins, comparisonsorderunsignedbytes)
{
    scriptready();
    // strcmp gives 1 for equal texts, not 0 as in C. Codes 128 and 200 would be negative as signed
    // chars and sort before z and ~, so these cases fail unless bytes are compared unsigned.
    const snippetcase cases[] = {
        {"strcmp abc abc", "i:1"}, {"strcmp abc abd", "i:0"}, {"=s a a", "i:1"}, {"!=s a b", "i:1"},
        {"<s ab abc", "i:1"}, {">s ab abc", "i:0"}, {"<=s ab ab", "i:1"}, {">=s b abc", "i:1"},
        {"<s \"\" a", "i:1"}, {"<s z (codestr 200)", "i:1"}, {">s (codestr 128) ~", "i:1"},
    };
    for(const snippetcase &c : cases) EXPECT_EQ(runtyped(c.script), c.expected) << c.script;
}

// Offsets and counts are cut to the text, never counted from its end: "substr hello -3 2" starts
// at 0 and gives he. strcode does the same below zero but gives 0 past the end.
TEST(stringbuiltins, measuringcuttingandreplacing)
{
    scriptready();
    // codestr keeps the low byte, so 321 is 256 + 65 and gives A. unistr gives an empty string for
    // a character the set lacks. strreplace goes on after each match, so aaa with aa replaced by b
    // is "ba", and an empty search text changes nothing. In format, a placeholder without an
    // argument vanishes, and a percent sign before anything but a digit from 1 or another percent
    // sign is dropped: "%x%0" gives x0.
    const snippetcase cases[] = {
        {"strlen hello", "i:5"}, {"strlen \"\"", "i:0"},
        {"strstr hello ll", "i:2"}, {"strstr hello x", "i:-1"}, {"strstr hello \"\"", "i:0"},
        {"strcode abc 1", "i:98"}, {"strcode abc 3", "i:0"}, {"strcode abc -1", "i:97"}, {"strcode abc 99", "i:0"},
        {"strcode (codestr 233) 0", "i:233"}, {"codestr 65", "s:A"}, {"codestr 321", "s:A"}, {"codestr 0", "s:"},
        {"struni A 0", "i:65"}, {"unistr 233", "s:\x8b"}, {"unistr 0x416", "s:\xd2"},
        {"unistr 5000", "s:"}, {"unistr 0x3A9", "s:"}, {"unistr -1", "s:"},
        {"substr hello 1 3", "s:ell"}, {"substr hello -3 2", "s:he"}, {"substr hello 9", "s:"},
        {"substr hello 2", "s:llo"}, {"substr hello 1 -1", "s:"}, {"substr hello 3 99", "s:lo"},
        {"strsplice hello XY 2 10", "s:heXY"}, {"strsplice hello XY 1 2", "s:hXYlo"},
        {"strsplice hello XY -4 0", "s:XYhello"}, {"strsplice hello \"\" 9 1", "s:hello"},
        {"strreplace aaa aa b", "s:ba"}, {"strreplace abcabc bc X", "s:aXaX"}, {"strreplace abc \"\" X", "s:abc"},
        {"strreplace abc abc \"\"", "s:"},
        {"concat a 1 2.5 \"\" b", "s:a 1 2.5  b"}, {"concatword a 1 2.5 b", "s:a12.5b"}, {"concat", "s:"},
        {"format \"%1 and %3\" x y", "s:x and "}, {"format \"%%\"", "s:%"}, {"format \"a%\"", "s:a"},
        {"format \"%x%0\" 1", "s:x0"}, {"format \"%2%1\" a b", "s:ba"}, {"format \"%1\" 2.5", "s:2.5"},
        {"format", "s:"},
    };
    for(const snippetcase &c : cases) EXPECT_EQ(runtyped(c.script), c.expected) << c.script;
}

TEST(stringbuiltins, stripcolorsdropscodesandcontrolbytes)
{
    scriptready();
    // Every code but 0 is printable or white space in the set; only colour
    // codes go, a form feed at the very end with them.
    EXPECT_EQ(applyto("stripcolors", "\f2red\f7 plain\x01" "x\tend\f"), "red plain\x01" "x\tend");
    // The literal is split because a hex escape takes in all following hex digits, and b is one.
    EXPECT_EQ(applyto("stripcolors", "a\x7f" "b\x84\f"), "a\x7f" "b\x84");
}

TEST(stringbuiltins, appendextendsorreplaces)
{
    scriptready();
    // Each snippet sets v first, since the alias keeps its value from the case before. append puts
    // a blank between old and new text, even when the new text is empty; appendword does not.
    const snippetcase cases[] = {
        {"v = abc; append v d; result $v", "s:abc d"},
        {"v = abc; appendword v d; result $v", "s:abcd"},
        {"v = \"\"; append v (+ 2 3); xaliastype v", "i:1"},    // the value itself: an integer stays one
        {"v = 3; append v 4; result $v", "s:3 4"},
        {"v = 1.5; appendword v x; result $v", "s:1.5x"},
        {"v = abc; append v (); result $v", "s:abc"},   // a null value changes nothing
        {"v = abc; append v \"\"; result $v", "s:abc "},
    };
    for(const snippetcase &c : cases) EXPECT_EQ(runtyped(c.script), c.expected) << c.script;
    // Inside a call, an argument is extended for that call only.
    EXPECT_EQ(runtyped("arg1 = outer; f = [append arg1 x; result $arg1]; f in"), "s:in x");
}

TEST(stringbuiltins, rndstrgivesnonzerobytes)
{
    scriptready();
    // A length of zero or less gives an empty string, not null.
    EXPECT_EQ(runtyped("rndstr 0"), "s:");
    EXPECT_EQ(runtyped("rndstr -5"), "s:");
    std::string s = runtext("rndstr 20000");
    // Longer requests are cut to 10000 bytes.
    EXPECT_EQ(s.size(), 10000u);
    EXPECT_EQ(s.find('\0'), std::string::npos);
    EXPECT_EQ(runtext("rndstr 7").size(), 7u);
}

TEST(stringbuiltins, echoanderrorprint)
{
    scriptready();
    consolecapture console;
    // echo joins its arguments with blanks and starts the line with a colour code; error prints
    // its text without one. All captured lines are compared, so any extra output also fails.
    runscript("echo hello 5 [a b]; nodebug [error bad thing]");
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"\f1hello 5 a b", "bad thing"}));
}

// The case tables against the C library's Unicode case mapping (glibc's
// C.UTF-8), applied through the character set.
TEST(stringbuiltins, casetablesfollowunicodesimplemapping)
{
    scriptready();
    // Either spelling of the locale name will do. Without one of them the library's case functions
    // could not be relied on beyond ASCII, so the test stops.
    ASSERT_TRUE(setlocale(LC_CTYPE, "C.UTF-8") || setlocale(LC_CTYPE, "C.utf8"));
    std::string all;
    // Code c ends up at index c - 1, which the comparisons below rely on. The length checks come
    // first so that this indexing stays within both results.
    for(int c = 1; c < 256; c++) all += char(c);
    std::string lower = applyto("strlower", all), upper = applyto("strupper", all);
    ASSERT_EQ(lower.size(), all.size());
    ASSERT_EQ(upper.size(), all.size());
    int lowered = 0, uppered = 0;
    for(int c = 1; c < 256; c++)
    {
        int wantlower = c, wantupper = c;
        // Codes from 206 up are expected to come back unchanged.
        if(c < 206)
        {
            // unitocharset gives 0 when the mapped character is not in the set; the code is then
            // expected to stay as it is.
            uchar l = unitocharset(int(towlower(wint_t(charsettouni(uchar(c))))));
            uchar u = unitocharset(int(towupper(wint_t(charsettouni(uchar(c))))));
            if(l) wantlower = l;
            if(u) wantupper = u;
        }
        EXPECT_EQ(uchar(lower[c - 1]), wantlower) << "strlower of code " << c;
        EXPECT_EQ(uchar(upper[c - 1]), wantupper) << "strupper of code " << c;
        lowered += uchar(lower[c - 1]) != c;
        uppered += uchar(upper[c - 1]) != c;
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    setlocale(LC_CTYPE, "C");
    // The totals pin the tables down: 26 of the 78 are the ASCII letters.
    EXPECT_EQ(lowered, 78);
    EXPECT_EQ(uppered, 78);
    // Code 173 lowers to a plain i, whose upper case is I, so the two tables do not undo each
    // other everywhere.
    EXPECT_EQ(uchar(lower[173 - 1]), 'i');
    EXPECT_EQ(runtext("strupper az09"), "AZ09");
    EXPECT_EQ(uchar(applyto("strupper", "\x8b")[0]), unitocharset(0xC9));   // é to É
}
