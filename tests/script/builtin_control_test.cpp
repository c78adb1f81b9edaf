/*
 * Runs short script snippets through the control commands and compares what they give back. The
 * tables go through runtyped, whose answer carries a type prefix such as i:, f: or s:, or is null,
 * so a right value of the wrong type still fails; runtext compares the text alone. Aliases outlive
 * a single run, which several tests need: one run sets i or ranthird and a later one reads it
 * back.
 */
#include <gtest/gtest.h>

#include "builtintest.h"

// The type of an alias's value as a script sees it from outside.
ICOMMAND(xaliastype, "s", (char *name), {
    ident *id = lookupident(name);
    returnint(id && id->kind == kindalias ? id->valtype : -1);
});

TEST(controlbuiltins, branchesandlogic)
{
    scriptready();
    // A logic command gives back the value of the block that decided it, type included: || [0] [3]
    // [5] stops at 3 and gives i:3. The cases command compares text, so 5 does not match 5.0 and
    // goes on to the second test. A () in place of a test matches any value and serves as the
    // default.
    const snippetcase cases[] = {
        {"do [result (+ 2 2)]", "i:4"},
        {"if 1 [result a] [result b]", "s:a"},
        {"if 0 [result a] [result b]", "s:b"},
        {"if \"0.0\" [result a] [result b]", "s:b"},
        {"if \"\" [result a] [result b]", "s:b"},
        {"if \"x\" [result a] [result b]", "s:a"},
        {"if 0 [result a]", "null"},
        {"? 1 (+ 2 3) 6", "i:5"},        // moved, not converted
        {"? 0 5 (+f 6 0.5)", "f:6.5"},
        {"? \"\" 5 abc", "s:abc"},
        {"! 0", "i:1"},
        {"! abc", "i:0"},
        {"! \"\"", "i:1"},
        {"&&", "i:1"},
        {"||", "i:0"},
        {"&& []", "i:1"},
        {"|| []", "i:0"},
        {"&& [1] [0] [result x]", "i:0"},
        {"&& [1] [2] [result x]", "s:x"},
        {"|| [0] [] [5]", "i:5"},   // the empty code gives a null: false
        {"|| [0] [3] [5]", "i:3"},
        {"cond [0] [result a] [1] [result b]", "s:b"},
        {"cond [0] [result a] [result c]", "s:c"},
        {"cond [0] [result a] [0] [result b]", "null"},
        {"cond [1] [result a] [result c]", "s:a"},
        {"case 2 1 [result a] 2 [result b]", "s:b"},
        {"case 3 1 [result a] () [result d]", "s:d"},
        {"case 3 1 [result a] 2 [result b]", "null"},
        {"case 2 2.9 [result a]", "s:a"},   // the test truncated
        {"case 16 0x10 [result hex]", "s:hex"},
        {"case 1 1", "null"},               // a test with no body is ignored
        {"casef 2.5 2 [result a] 2.5 [result b]", "s:b"},
        {"casef 2 2 [result a]", "s:a"},
        {"cases x X [result upper] x [result lower]", "s:lower"},
        {"cases 5 5.0 [result f] 5 [result i]", "s:i"},
        {"cases 1.5 1.5 [result f]", "s:f"},
        {"cases abc () [result default]", "s:default"},
    };
    for(const snippetcase &c : cases) EXPECT_EQ(runtyped(c.script), c.expected) << c.script;
}

TEST(controlbuiltins, shortcircuitrunsnothingafterthedecidingargument)
{
    scriptready();
    runscript("ranthird = 0; && [1] [0] [ranthird = 1]; || [0] [7] [ranthird = 2]");
    EXPECT_EQ(runtext("result $ranthird"), "0");
    // The true test has an empty body. The command must still end there, neither trying the third
    // block as the next test nor running the fourth.
    runscript("ranthird = 0; cond [1] [] [ranthird = 1] [ranthird = 2]");
    EXPECT_EQ(runtext("result $ranthird"), "0");
}

TEST(controlbuiltins, numericloopsrestoretheirvariable)
{
    scriptready();
    consolecapture console;
    runscript("i = before; loop i 3 [echo $i]");
    // Echoed lines start with the colour code \f1, so "\f12" is that code followed by the number
    // 2.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"\f10", "\f11", "\f12"}));
    EXPECT_EQ(runtext("result $i"), "before");
    runscript("i = kept; loop i 0 [i = changed]; loop i -2 [i = changed]");
    EXPECT_EQ(runtext("result $i"), "kept");

    // The joiner goes in even for passes that give nothing: with x from the middle pass alone, the
    // result is " x ".
    const snippetcase cases[] = {
        {"loopconcat i 3 [result $i]", "s:0 1 2"},
        {"loopconcatword i 3 [result $i]", "s:012"},
        {"loopconcat i 3 [if (= $i 1) [result x]]", "s: x "},
        {"loopconcat i 0 [result $i]", "null"},
        {"s = 0; loop i 5 [s = (+ $s $i)]; result $s", "s:10"},
        {"n = 0; loopwhile i 10 [< $i 4] [n = (+ $n 1)]; result $n", "s:4"},
        {"n = 0; while [< $n 7] [n = (+ $n 1)]; result $n", "s:7"},
        // The body redefines the loop variable's compiled code: each pass sees its own value.
        {"out = []; loop i 3 [out = (concatword $out (i))]; result $out", "s:012"},
        {"r = 0; loop i 3 [r = (+ $r (i))]; result $r", "s:3"},
        {"x = 5; push x (+ 3 4) [xaliastype x]", "i:1"},
    };
    for(const snippetcase &c : cases) EXPECT_EQ(runtyped(c.script), c.expected) << c.script;
}

TEST(controlbuiltins, nestedloopsoverthesamevariable)
{
    scriptready();
    // For outer pass 0 the pieces are 0, 01 and 0, giving 0010; for pass 1 they are 1, 01 and 1,
    // giving 1011. The last piece is right only if the inner loop put back the outer loop's i.
    EXPECT_EQ(runtext("i = outer; loopconcat i 2 [concatword $i (loopconcatword i 2 [result $i]) $i]"), "0010 1011");
    EXPECT_EQ(runtext("result $i"), "outer");
}

TEST(controlbuiltins, pushifpushesonlytruevaluesontoplainaliases)
{
    scriptready();
    // A false value skips the body and gives null. After a true one, p returns to old even though
    // the body assigned to it.
    const snippetcase cases[] = {
        {"p = old; pushif p 5 [result $p]", "s:5"},
        {"p = old; pushif p (+ 2 3) [xaliastype p]", "i:1"},
        {"p = old; pushif p 0 [result $p]", "null"},
        {"p = old; pushif p 5 [p = inner]; result $p", "s:old"},
        {"pushif arg1 5 [result $arg1]", "null"},   // argument aliases are refused
    };
    for(const snippetcase &c : cases) EXPECT_EQ(runtyped(c.script), c.expected) << c.script;
}

TEST(controlbuiltins, loopovernonaliasdoesnothing)
{
    scriptready();
    // The capture shows whether the body ran, which a null result alone would not prove.
    consolecapture console;
    EXPECT_EQ(runtyped("loop numargs 3 [echo ran]"), "null");
    EXPECT_EQ(runtyped("loopconcat numargs 3 [result x]"), "null");
    EXPECT_FALSE(console.has("\f1ran"));
}
