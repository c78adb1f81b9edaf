/*
 * Checks list handling at three levels: the parser functions called straight from C++, the list
 * commands called with ready-made text arguments, and whole snippets compiled and run. Calling a
 * command directly keeps the script compiler out of the way, so quotes and brackets reach it byte
 * for byte. Loops and sorts need a compiled body and go through the snippet helpers instead.
 * Aliases are global and outlive a snippet, which some cases rely on to see whether a loop or sort
 * variable got its old value back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "builtintest.h"

namespace
{
    // Runs a command directly with text arguments (no quoting to get right).
    std::string calltext(const char *command, const std::vector<std::string> &texts)
    {
        // Every argument is passed as a string, even an index such as "1", so turning it into a
        // number is part of what gets tested. The texts must fit in maxargs + 1 values, as the
        // loop does not check.
        ident *id = lookupident(command);
        EXPECT_TRUE(id && id->kind == kindcommand) << command;
        scriptvalue args[maxargs + 1], result;
        int n = int(texts.size());
        for(int i = 0; i < n; i++) args[i].setstring(dupstring(texts[i].c_str()));
        // Starting from null lets a command that sets no result show up as "(null)", distinct from
        // an empty string.
        result.setnull();
        // commandresult is a global pointer to where a command leaves its result. It must be put
        // back before returning, or later scripts would write into this dead stack slot.
        scriptvalue *old = commandresult;
        commandresult = &result;
        callcommand(id, args, n, false);
        commandresult = old;
        // The text is copied out before freevalue, which may free the memory it points to.
        std::string s = result.type == valnull ? "(null)" : valuestr(result);
        freevalue(result);
        return s;
    }

    // explodelist hands over a separately allocated copy of each element, so each is freed here
    // once its text is in the vector.
    std::vector<std::string> explode(const char *text)
    {
        growarray<char *> elems;
        explodelist(text, elems);
        std::vector<std::string> out;
        for(char *e : elems)
        {
            out.push_back(e);
            delete[] e;
        }
        return out;
    }
}

TEST(listparser, elementsandtheirquotedforms)
{
    scriptready();
    // The brackets here are traps: the "]" in quotes does not close the block, the lone "(" in it
    // needs no partner, and the "]" in the comment is skipped with the rest of that line.
    const char *list = "word \"quoted ^\"x^\" y\" [a [b] \"]\" (c] // no ]\n d] (p [q) r";
    const char *p = list, *start, *end, *qstart, *qend;
    std::vector<std::string> contents, quoted;
    // Each call moves p past one element. start and end bound the content, qstart and qend the
    // same element with its quotes or brackets. On a closing bracket the call returns false and
    // leaves p on it.
    while(parselistitem(p, start, end, qstart, qend))
    {
        contents.emplace_back(start, end);
        quoted.emplace_back(qstart, qend);
    }
    // The parser only finds bounds, so the escape ^" stays as two characters in the content.
    EXPECT_EQ(contents, (std::vector<std::string>{"word", "quoted ^\"x^\" y", "a [b] \"]\" (c", "d"}));
    EXPECT_EQ(quoted, (std::vector<std::string>{"word", "\"quoted ^\"x^\" y\"", "[a [b] \"]\" (c]", "d"}));
    // The "]" after d closed the list.
    EXPECT_EQ(std::string(p), "] (p [q) r");
    // Inside brackets a comment also hides its "]", but its text stays part of the element.
    p = "[x // ]\n y] (p [q) r";
    std::vector<std::string> more;
    while(parselistitem(p, start, end)) more.emplace_back(start, end);
    EXPECT_EQ(more, (std::vector<std::string>{"x // ]\n y", "p [q", "r"}));

    // A closing bracket ends the list; unterminated forms run to the end.
    EXPECT_EQ(explode("a b] c"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(explode("a ) c"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(explode("\"open quote"), (std::vector<std::string>{"open quote"}));
    // A line break ends an open quote, and the rest is read as further elements.
    EXPECT_EQ(explode("\"line\nnext"), (std::vector<std::string>{"line", "next"}));
    EXPECT_EQ(explode("[open [block] x"), (std::vector<std::string>{"open [block] x"}));
    // A semicolon separates like a blank, but two in a row enclose an empty element: "c;;d" gives
    // c, "" and d.
    EXPECT_EQ(explode("a;b ; c;;d"), (std::vector<std::string>{"a", "b", "c", "", "d"}));
    EXPECT_EQ(explode("w(x)z [q] // c\n\t e"), (std::vector<std::string>{"w(x)z", "q", "e"}));
    // A blank ends a word even within parentheses, giving "w(x". Then y stops at a ")" without a
    // partner, which ends the list, so z is never read.
    EXPECT_EQ(explode("w(x y)z"), (std::vector<std::string>{"w(x", "y"}));
    EXPECT_EQ(explode(""), (std::vector<std::string>{}));
    EXPECT_EQ(explode("  // only a comment"), (std::vector<std::string>{}));
}

TEST(listparser, lookupsbycontent)
{
    scriptready();
    EXPECT_EQ(listlength("a b;c // d"), 3);
    // The whole content must match over the given length: "bb" starts with b but is passed over,
    // so the answer is index 2.
    EXPECT_EQ(listincludes("a bb b", "b", 1), 2);
    EXPECT_EQ(listincludes("a \"b\" c", "b", 1), 1);
    EXPECT_EQ(listincludes("a bb", "b", 1), -1);
    char *e = listelement("x [y z] w", 1);
    EXPECT_STREQ(e, "y z");
    delete[] e;
    // An index outside the list still returns an allocated empty string, so the caller frees the
    // result in every case.
    e = listelement("x", 3);
    EXPECT_STREQ(e, "");
    delete[] e;
    e = listelement("x", -1);
    EXPECT_STREQ(e, "");
    delete[] e;
}

// Indexes below zero count as 0, unlike in listelement: "at" with -3 gives a. A missing sublist
// count means the rest of the list, a negative one nothing.
TEST(listbuiltins, commandsonlisttexts)
{
    scriptready();
    // sublist cuts the source text from the first chosen element to the last, so quotes and the
    // blanks between them survive. listsplice takes the list, the new text, an offset and a count:
    // "a b c d" with x 1 2 loses b and c and gives "a x d", and an offset past the end appends.
    // Two indexes to "at" step into a nested list: "[a b] c" with 0 1 gives b.
    struct { const char *command; std::vector<std::string> args; const char *expected; } cases[] = {
        {"listlen", {"a b;c // d"}, "3"},
        {"listlen", {"\"b c\" [c d] (e)"}, "3"},
        {"at", {"\"b c\" [c d] (e)", "1"}, "c d"},
        {"at", {"[a b] c", "0", "1"}, "b"},
        {"at", {"a b c", "0", "1"}, "b"},
        {"at", {"a b c", "5"}, ""},
        {"at", {"a b c", "5", "0"}, ""},
        {"at", {"a b c"}, "a"},   // a missing index is 0
        {"at", {"a b c", "-3"}, "a"},
        {"at", {"x \"a^\"b\" y", "1"}, "a^\"b"},
        {"sublist", {"a b c d", "1", "2"}, "b c"},
        {"sublist", {"a b c", "1"}, "b c"},
        {"sublist", {"a b c", "5", "0"}, ""},
        {"sublist", {"a  \"b\"   [c]  d", "1", "2"}, "\"b\"   [c]"},
        {"sublist", {"a b c", "-1", "1"}, "a"},
        {"sublist", {"a b c", "1", "-1"}, ""},
        {"indexof", {"a bb b", "b"}, "2"},
        {"indexof", {"a bb b", "c"}, "-1"},
        {"listdel", {"a b c a", "b"}, "a c a"},
        {"listdel", {"\"a b\" c [d]", "c"}, "\"a b\" [d]"},
        {"listsplice", {"a b c d", "x", "1", "2"}, "a x d"},
        {"listsplice", {"a b c d", "", "1", "2"}, "a d"},
        {"listsplice", {"a b c", "x y", "0", "0"}, "x y a b c"},
        {"listsplice", {"a b c", "x", "5", "1"}, "a b c x"},
        {"listsplice", {"a b] c", "x", "1", "1"}, "a x"},
        {"prettylist", {"a b c", "and"}, "a, b, and c"},
        {"prettylist", {"a b", "and"}, "a and b"},
        {"prettylist", {"a", "and"}, "a"},
        {"prettylist", {"a b c", ""}, "a, b, c"},
        {"prettylist", {"a b", ""}, "a, b"},
        {"prettylist", {"\"x y\" z", "or"}, "x y or z"},
    };
    for(auto &c : cases)
    {
        std::string shown = c.command;
        // The bars make empty arguments and stray blanks visible in a failure message.
        for(const std::string &a : c.args) shown += " |" + a + "|";
        EXPECT_EQ(calltext(c.command, c.args), c.expected) << shown;
    }
}

TEST(listbuiltins, loopsoverelements)
{
    scriptready();
    consolecapture console;
    runscript("e = before; looplist e [a \"b c\" [d]] [echo $e]");
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"\f1a", "\f1b c", "\f1d"}));
    // The cases run in order and share e: the first and last show that loops using e as their
    // variable leave its old value "before" in place. numargs is not accepted as a loop variable,
    // so listfind gives -1 although its body [1] would match at once.
    const snippetcase cases[] = {
        {"result $e", "s:before"},
        {"listfind e [a bb ccc] [= (strlen $e) 2]", "i:1"},
        {"listfind e [a bb ccc] [= (strlen $e) 5]", "i:-1"},
        {"listfind numargs [a b] [1]", "i:-1"},
        {"listfilter e [\"x y\" z \"p q\"] [>= (strstr $e \" \") 0]", "s:\"x y\" \"p q\""},
        {"listfilter e [a b] [0]", "s:"},
        {"looplistconcat e [1 2 3] [* $e 2]", "s:2 4 6"},
        {"looplistconcatword e [1 2 3] [* $e 2]", "s:246"},
        {"looplistconcat e [] [result x]", "s:"},
        {"looplist numargs [a b] [result x]", "null"},
        {"result $e", "s:before"},
    };
    for(const snippetcase &c : cases) EXPECT_EQ(runtyped(c.script), c.expected) << c.script;
}

TEST(listbuiltins, sortlist)
{
    scriptready();
    // Elements are compared by content but written back in their quoted form, so [a] sorts before
    // "b b" and keeps its brackets. Using one name for both variables, or numargs for either,
    // gives null.
    const snippetcase cases[] = {
        {"sortlist [c a b] x y [<s $x $y]", "s:a b c"},
        {"sortlist [3 10 2] x y [< $x $y]", "s:2 3 10"},
        {"sortlist [\"b b\" [a] c] x y [<s $x $y]", "s:[a] \"b b\" c"},
        {"sortlist [c a b] x x [<s $x $x]", "null"},
        {"sortlist [c a b] numargs y [<s $x $y]", "null"},
        {"sortlist [] x y [<s $x $y]", "s:"},
        {"x = keep; y = also; sortlist [b a] x y [<s $x $y]; concat $x $y", "s:keep also"},
        // The compare may assign its variables; nothing leaks or is freed twice.
        {"sortlist [b a c] x y [x = (concatword $x !); <s $x $y]", "s:a b c"},
    };
    for(const snippetcase &c : cases) EXPECT_EQ(runtyped(c.script), c.expected) << c.script;

    // A compare that is no strict order must not run off the list.
    std::string many;
    // 211 is prime and does not divide 7919, so the 200 numbers all differ: 0, 112, 13 and so on.
    for(int i = 0; i < 200; i++) many += std::to_string(i * 7919 % 211) + " ";
    std::string script = "sortlist [" + many + "] x y [1]";
    // Such compares define no order, so only the element count can be checked. [1] calls every
    // element less than every other, [0] calls all equal, and rnd 2 contradicts itself from call
    // to call.
    EXPECT_EQ(listlength(runtext(script.c_str()).c_str()), 200);
    script = "sortlist [" + many + "] x y [0]";
    EXPECT_EQ(listlength(runtext(script.c_str()).c_str()), 200);
    script = "sortlist [" + many + "] x y [rnd 2]";
    EXPECT_EQ(listlength(runtext(script.c_str()).c_str()), 200);
}

// A real word list sorted by the script equals the C locale's sort.
TEST(listbuiltins, sortlistofawordlistmatchesthecsort)
{
    scriptready();
    std::ifstream dict("/usr/share/dict/american-english");
    ASSERT_TRUE(dict.good()) << "install the wamerican package";
    std::vector<std::string> words;
    std::string line;
    // Every 13th word, reversed order, ASCII words only (the list is UTF-8).
    for(int i = 0; std::getline(dict, line); i++)
    {
        if(i % 13) continue;
        // The excluded characters are list syntax or could start a comment. Bytes of 128 and up
        // fail the test whether char is signed or not.
        if(std::all_of(line.begin(), line.end(), [](char c) { return c > ' ' && c < 127 && c != '"' && c != '[' && c != ']' && c != ';' && c != '/'; }))
            words.insert(words.begin(), line);
    }
    ASSERT_GT(words.size(), 1000u);
    std::string list;
    for(const std::string &w : words) list += w + "\n";
    std::string listfile = testing::TempDir() + "builtins_words.txt", sortedfile = testing::TempDir() + "builtins_sorted.txt";
    {
        // The inner block closes the stream, so the whole list is on disk before sort reads it.
        std::ofstream out(listfile);
        out << list;
    }
    // LC_ALL=C makes sort compare plain bytes, the order <s uses; another locale could fold case
    // or skip punctuation.
    std::string command = "LC_ALL=C sort " + listfile + " > " + sortedfile;
    ASSERT_EQ(system(command.c_str()), 0);
    std::ifstream in(sortedfile);
    std::string want;
    // Joined with single blanks and none at the end, the form in which sortlist returns its list.
    for(bool first = true; std::getline(in, line); first = false) want += (first ? "" : " ") + line;

    // The list goes in through an alias, so the script text stays short and the words are not
    // compiled as code.
    ident *l = newident("sortwords");
    scriptvalue v;
    v.setstring(dupstring(list.c_str()));
    setaliasvalue(*l, v);
    // EXPECT lets the test go on after a mismatch, so the temporary files are still removed.
    EXPECT_EQ(runtext("sortlist $sortwords a b [<s $a $b]"), want);
    remove(listfile.c_str());
    remove(sortedfile.c_str());
}
