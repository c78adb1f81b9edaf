/*
 * Runs short scripts through the executor and checks their results, their console messages and the
 * state they leave behind. The commands and variables registered at the top act as probes: they
 * note what reached them in seen or echoed, or return a value, and the tests read those after the
 * script has run. Most tests go through run or runscript; the signature test also calls commands
 * directly, without compiling. Aliases, variables and the two records are global and outlast a
 * test, so echoed is cleared before it is checked and some expectations depend on values set
 * earlier.
 */
#include <gtest/gtest.h>

#include <climits>
#include <pthread.h>
#include <string>
#include <vector>

#include "scripttest.h"
#include "script/scriptlocal.h"

namespace
{
    std::vector<std::string> echoed;

    // The caller owns the returned text and deletes it. A script without a result gives a null
    // pointer, shown as "(null)" so that it differs from an empty result.
    std::string run(const char *text)
    {
        char *s = runscriptstr(text);
        std::string r = s ? s : "(null)";
        delete[] s;
        return r;
    }
    // The name must exist already, since lookupident gives a null pointer for an unknown one.
    int aliasintvalue(const char *name) { return aliasint(*lookupident(name)); }

    // What the signature tests saw.
    std::string seen;
}

ICOMMAND(xecho, "C", (char *text), echoed.push_back(text));
ICOMMAND(xsi, "si", (char *s, int *i), seen = std::string(s) + "|" + std::to_string(*i));
// The count tells how the command was reached: -1 for a lookup as $xvarlike, where 42 becomes the
// value, 0 for a call without arguments and 1 for a call with one.
ICOMMAND(xvarlike, "iN$", (int *v, int *n, ident *self), {
    seen = std::to_string(*n) + " " + self->name;
    if(*n < 0) returnint(42);
    (void)v;
});
// A body that was not given arrives as a pointer just past the first word of the shared
// emptyblock, and can be run like any other.
ICOMMAND(xcode, "e", (codeword *body), {
    seen = body == emptyblock + 1 ? "empty" : "code";
    runcode(body, *commandresult);
});
// Records the count, then each value's type number, with the value itself for integers.
// "3:3,1=1,1=2," reads as three values: a text, then the integers 1 and 2.
ICOMMAND(xarray, "si1V", (scriptvalue *args, int n), {
    seen = std::to_string(n) + ":";
    for(int i = 0; i < n; i++) seen += std::to_string(args[i].type) + (args[i].type == valint ? "=" + std::to_string(args[i].i) : "") + ",";
});
// INT_MIN marks an argument that was not given, which leaves 0 usable as a real value.
ICOMMAND(xb, "b", (int *b), seen = *b == INT_MIN ? "notgiven" : std::to_string(*b));
ICOMMAND(xkey, "sD", (char *s, int *down), seen = std::string(s) + " " + std::to_string(*down));
ICOMMAND(xfloat, "f", (float *f), returnfloat(*f * 2));
// Sets its result first and then runs two nested scripts, whose results must not replace it: the
// caller still has to get "mine".
ICOMMAND(xkeep, "", (), {
    returnstring(dupstring("mine"));
    runscriptstr("xecho nested");   // leaks nothing: a nested run has its own result
    scriptvalue r;
    runscriptvalue("result inner", r);
    freevalue(r);
});
ICOMMAND(xargs, "", (), returnint(numargs));
ICOMMANDS("x+", xplus, "ii", (int *a, int *b), returnint(*a + *b));
// Joins without a space between: "ab" and "ab" give "abab".
ICOMMAND(xcat, "V", (scriptvalue *args, int n), returnstring(joinvalues(args, n, false)));
VAR(xint, 0, 5, 255);
HVAR(xcol, 0, 0, 0xFFFFFF);
HVAR(xbig, 256, 256, 0xFFFF);
FVAR(xfl, 0, 0.5f, 1);
FVAR(xwide, 0, 0, 10);
SVAR(xstr, "start");
VARR(xro, 3);
VARP(xpers, 0, 1, 10);
static int xchanges = 0;
// The counter shows how often the change code runs, not just which value ends up stored.
VARF(xwatched, 0, 0, 100, xchanges++);

TEST(executor, aliasesandlookups)
{
    scriptready();
    echoed.clear();
    runscript("ea = 5; xecho $ea");
    runscript("eb = [xecho hi]; eb; eb");
    EXPECT_EQ(echoed, (std::vector<std::string>{"5", "hi", "hi"}));
    // Running the alias compiled its body, and the code stays with the alias.
    EXPECT_NE(lookupident("eb")->code, nullptr);
    EXPECT_EQ(runscript("5"), 5);
    EXPECT_EQ(run("1.5"), "1.5");
    EXPECT_EQ(run("result [abc]"), "abc");
    EXPECT_EQ(run("result (xfloat 1.25)"), "2.5");
    // A bare variable name leaves no result; reading the value into one takes the $ form.
    EXPECT_EQ(run("xint"), "(null)");
    EXPECT_EQ(run("result $xint"), "5");
    EXPECT_EQ(run("result $xfl"), "0.5");
    EXPECT_EQ(run("result $xstr"), "start");
    EXPECT_EQ(run("result [a @xint b]"), "a 5 b");
    // Looked up twice: $ec gives the text xint, and the outer $ then gives that variable's value,
    // 5.
    EXPECT_EQ(run("ec = xint; result $$ec"), "5");
    EXPECT_EQ(run("result $xvarlike"), "42");
    EXPECT_EQ(seen, "-1 xvarlike");
    // Defined after compiling: the same code calls it by name.
    codeword *code = compilecode("edlater 7");
    runcode(code, *commandresult);
    runscript("edlater = [result (x+ 1 $arg1)]");
    runscript("edlater = [result $arg1]");
    scriptvalue r;
    // The same code runs again now that the name exists, and uses its latest definition: 7, where
    // the first definition would have given 8.
    runcode(code, r);
    EXPECT_EQ(valueint(r), 7);
    releasecode(code);
}

TEST(executor, unknownnames)
{
    scriptready();
    echoed.clear();
    {
        // Each case has a capture in its own block, so a message from one cannot satisfy the check
        // of the next.
        consolecapture console;
        runscript("xecho $nosuchnamex");
        EXPECT_TRUE(console.has("unknown alias lookup: nosuchnamex")) << console.text();
        // The failed lookup does not stop the command: xecho still runs, with an empty text.
        EXPECT_EQ(echoed, std::vector<std::string>{""});
    }
    {
        consolecapture console;
        runscript("nosuchcommandx 1 2");
        EXPECT_TRUE(console.has("unknown command: nosuchcommandx")) << console.text();
    }
    {
        consolecapture console;
        runscript("$nosuchnamey");
        EXPECT_TRUE(console.has("unknown alias lookup: nosuchnamey")) << console.text();
        // The failed lookup gives an empty text, which is then called as a command name, hence the
        // second message.
        EXPECT_TRUE(console.has("unknown command: ")) << console.text();
    }
    {
        consolecapture console;
        runscript("(result eu1 eu2)");
        // A computed name is called whole, not split at the space.
        runscript("ev = [result \"ew ex\"]; (ev)");
        EXPECT_TRUE(console.has("unknown command: ew ex")) << console.text();
    }
    {
        consolecapture console;
        runscript("nodebug [nosuchcommandz]");
        EXPECT_EQ(console.lines().size(), 0u) << console.text();
        // Shows that nodebug silences only its own body.
        runscript("nosuchcommandz");
        EXPECT_TRUE(console.has("unknown command: nosuchcommandz"));
    }
}

TEST(executor, argumentsandnumargs)
{
    scriptready();
    // Values set outside a call, which must be hidden during the call and back afterwards.
    runscript("arg3 = outer; arg1 = top");
    EXPECT_EQ(std::string(aliasstr(*lookupident("arg1"))), "top");
    runscript("fa = [fa1 = $arg1; fa3 = $arg3; fn = $numargs; fr = (xargs); arg3 = inner; fa3b = $arg3]");
    int before = numargs;
    // Two arguments are given, so arg3 is empty at first and not "outer". The assignment inside
    // the body then changes only this call's arg3, and xargs sees the same count of 2 as $numargs
    // does.
    runscript("fa x y");
    EXPECT_STREQ(aliasstr(*lookupident("fa1")), "x");
    EXPECT_STREQ(aliasstr(*lookupident("fa3")), "");
    EXPECT_STREQ(aliasstr(*lookupident("fa3b")), "inner");
    EXPECT_EQ(aliasintvalue("fn"), 2);
    EXPECT_EQ(aliasintvalue("fr"), 2);
    EXPECT_STREQ(aliasstr(*lookupident("arg3")), "outer");
    EXPECT_STREQ(aliasstr(*lookupident("arg1")), "top");
    EXPECT_EQ(numargs, before);
    // An empty stack shows that each value saved for the call was taken off again.
    EXPECT_EQ(lookupident("arg1")->stack, nullptr);
    EXPECT_EQ(lookupident("arg3")->stack, nullptr);
    // getalias of an argument the call was not given is empty.
    EXPECT_EQ(run("fb = [result (getalias arg3)]; fb 1"), "");
    EXPECT_EQ(run("result (getalias arg3)"), "outer");
    EXPECT_EQ(run("result (getalias nosuchaliasq)"), "");
    EXPECT_EQ(run("result (getalias xint)"), "");
    // Calling an argument's value as code.
    echoed.clear();
    // The block passed in becomes arg1 of fc; called with z, it gets an arg1 of its own, so z is
    // echoed and not the block.
    runscript("fc = [arg1 z]; fc [xecho $arg1]");
    EXPECT_EQ(echoed, std::vector<std::string>{"z"});
}

// Texts on either side of the short-string block size pass whole through
// arguments, alias values and lookups of each wanted type.
TEST(executor, textsofeverylengthcomeback)
{
    scriptready();
    runscript("fl = [result $arg1]; fl2 = [result $arg2]");
    for(int len : {0, 1, 3, 4, 14, 15, 16, 17, 31, 32, 100})
    {
        std::string text;
        for(int i = 0; i < len; i++) text += char('a' + i % 26);
        // The quotes keep length 0 an argument, where bare text would leave none.
        std::string quoted = "\"" + text + "\"";
        EXPECT_EQ(run(("fl " + quoted).c_str()), text) << len;
        EXPECT_EQ(run(("fl2 x " + quoted).c_str()), text) << len;
        EXPECT_EQ(run(("flv = " + quoted + "; result $flv").c_str()), text) << len;
        EXPECT_EQ(run(("flv = " + quoted + "; fl $flv").c_str()), text) << len;
        EXPECT_EQ(run(("result (xcat " + quoted + " " + quoted + ")").c_str()), text + text) << len;
    }
    // Numbers wanted from texts, integers and floats held by aliases.
    struct { const char *script, *result; } typed[] = {
        {"fv = 41; result (x+ $fv 1)", "42"},
        {"fv = \"41\"; result (x+ $fv 1)", "42"},
        {"fv = 1.5; result (x+ $fv 1)", "2"},
        {"fv = (x+ 40 1); result (x+ $fv 1)", "42"},
        {"fv = (x+ 40 1); result [@fv]", "41"},
        {"fv = (xfloat 0.75); result $fv", "1.5"},
        {"fi = [result (x+ $arg1 1)]; fi 41", "42"},
        {"fi = [result (x+ $arg1 1)]; fi 0x29", "42"},
        {"fi = [result (xfloat $arg1)]; fi 2", "4.0"},
    };
    // An integer parameter drops the fraction, so 1.5 counts as 1 and gives 2. 0x29 is read as 41
    // and gives 42. A whole float is written with its decimal, as 4.0.
    for(auto &c : typed) EXPECT_EQ(run(c.script), c.result) << c.script;
}

TEST(executor, pushlocalandalias)
{
    scriptready();
    runscript("px = 1");
    EXPECT_EQ(run("push px 5 [result $px]"), "5");
    EXPECT_EQ(aliasintvalue("px"), 1);
    // Checked first, to show that push itself creates the alias. Afterwards the alias stays, known
    // but with a null value.
    EXPECT_EQ(lookupident("pnew"), nullptr);
    runscript("push pnew 3 [pseen = $pnew]");
    ident *pnew = lookupident("pnew");
    ASSERT_NE(pnew, nullptr);
    EXPECT_EQ(pnew->valtype, valnull);
    EXPECT_FALSE(pnew->flags & identunknown);
    EXPECT_EQ(aliasintvalue("pseen"), 3);

    runscript("la = A; lb = B; arg1 = keep");
    // la, lb and arg1 are hidden while lf runs, so la becomes x there and is A again afterwards.
    // lcount is not made local, so its change lasts.
    EXPECT_EQ(run("lf = [local la lb arg1; lc = (xcat $la $lb); la = x; lcount = (x+ $lcount 1); result $la]; lcount = 0; lf"), "x");
    EXPECT_STREQ(aliasstr(*lookupident("la")), "A");
    EXPECT_STREQ(aliasstr(*lookupident("lb")), "B");
    EXPECT_STREQ(aliasstr(*lookupident("arg1")), "keep");

    {
        consolecapture console;
        runscript("alias 5 x");
        runscript("alias xint 7");
        EXPECT_TRUE(console.has("cannot alias number 5")) << console.text();
        EXPECT_TRUE(console.has("cannot redefine builtin xint with an alias")) << console.text();
        // Relies on running ahead of the variables test, which leaves xint at 1.
        EXPECT_EQ(xint, 5);
    }
    identflags |= identpersist;
    runscript("ppers = 1");
    identflags &= ~identpersist;
    EXPECT_TRUE(lookupident("ppers")->flags & identpersist);
    // Each assignment takes persistence from the current mode, so a plain one drops what the first
    // had set.
    runscript("ppers = 2");
    EXPECT_FALSE(lookupident("ppers")->flags & identpersist);
}

TEST(executor, signaturelettersatruntime)
{
    scriptready();
    // Passes texts straight to callcommand, so the signature letters are applied without the
    // compiler. commandresult points to a local value meanwhile, which catches and frees the
    // result; the old pointer has to be back before other scripts run. At most maxargs texts fit.
    auto call = [](const char *name, std::vector<const char *> texts, bool lookup = false) {
        scriptvalue args[maxargs];
        for(size_t i = 0; i < texts.size(); i++) args[i].setstring(dupstring(texts[i]));
        scriptvalue result;
        result.setnull();
        scriptvalue *saved = commandresult;
        commandresult = &result;
        callcommand(lookupident(name), args, int(texts.size()), lookup);
        commandresult = saved;
        freevalue(result);
    };
    call("xsi", {"x"});
    // A missing integer arrives as 0, and in the next call the surplus argument is dropped.
    EXPECT_EQ(seen, "x|0");
    call("xsi", {"x", "7", "extra"});
    EXPECT_EQ(seen, "x|7");
    call("xvarlike", {});
    EXPECT_EQ(seen, "0 xvarlike");
    call("xvarlike", {"3"});
    EXPECT_EQ(seen, "1 xvarlike");
    call("xvarlike", {}, true);
    EXPECT_EQ(seen, "-1 xvarlike");
    echoed.clear();
    call("xcode", {"xecho hi"});
    EXPECT_EQ(seen, "code");
    EXPECT_EQ(echoed, std::vector<std::string>{"hi"});
    call("xcode", {});
    EXPECT_EQ(seen, "empty");
    // The block is shared, so running it must leave the word ahead of its body as it was.
    EXPECT_EQ(emptyblock[0], 0x100u);
    call("xarray", {"a", "1", "2"});
    EXPECT_EQ(seen, "3:3,1=1,1=2,");
    call("xarray", {"a"});
    // The integer not given is filled in as 0 and counted, so one text makes two values.
    EXPECT_EQ(seen, "2:3,1=0,");
    call("xb", {});
    EXPECT_EQ(seen, "notgiven");
    call("xkey", {"k"});
    EXPECT_EQ(seen, "k 0");   // no key press is being processed

    // The same commands through compiled code.
    runscript("xvarlike");
    EXPECT_EQ(seen, "0 xvarlike");
    runscript("xvarlike 9");
    EXPECT_EQ(seen, "1 xvarlike");
    runscript("xb");
    EXPECT_EQ(seen, "notgiven");
    runscript("xb 4");
    EXPECT_EQ(seen, "4");
    runscript("xkey k");
    EXPECT_EQ(seen, "k 0");
    runscript("xarray a 1 2");
    // Compiled code hands the text over as another value type, 6 where the direct call gave 3.
    EXPECT_EQ(seen, "3:6,1=1,1=2,");
    EXPECT_EQ(run("xkeep"), "mine");
}

TEST(executor, variables)
{
    scriptready();
    struct { const char *text, *message; } cases[] = {
        {"xint 300", "valid range for xint is 0..255"},
        {"xint -1", "valid range for xint is 0..255"},
        {"xcol 0x1000000", "valid range for xcol is 0..0xFFFFFF"},
        // Negative colour parts shift their bits out of range, compiled or by name.
        {"xcol -1 0 0", "valid range for xcol is 0..0xFFFFFF"},
        {"xcol 1 -1", "valid range for xcol is 0..0xFFFFFF"},
        {"xn = xcol; $xn 0 -1 0", "valid range for xcol is 0..0xFFFFFF"},
        {"xbig 1", "valid range for xbig is 0x100..0xFFFF"},
        {"xfl 2.5", "valid range for xfl is 0.0..1.0"},
        {"xro 4", "variable xro is read-only"},
    };
    for(auto &c : cases)
    {
        consolecapture console;
        runscript(c.text);
        EXPECT_TRUE(console.has(c.message)) << c.text << "\n" << console.text();
    }
    runscript("xint 300");
    // The message does not mean the value was refused: it is clamped, 300 to 255 and -1 to 0.
    EXPECT_EQ(xint, 255);
    runscript("xint -1");
    EXPECT_EQ(xint, 0);
    // Left by the case "xfl 2.5" above, clamped to the upper end.
    EXPECT_EQ(xfl, 1.0f);
    EXPECT_EQ(xro, 3);
    // The read-only rule holds for scripts; C++ code can still set the variable.
    setvar("xro", 4, false);
    EXPECT_EQ(xro, 4);
    // Three values are packed as red, green and blue: 255, 128 and 64 give 0xFF8040. A blue part
    // left out counts as 0.
    runscript("xcol 255 128 64");
    EXPECT_EQ(xcol, (255 << 16) | (128 << 8) | 64);
    runscript("xcol 255 128");
    EXPECT_EQ(xcol, (255 << 16) | (128 << 8));
    runscript("xint 1 2 3");
    EXPECT_EQ(xint, 1);
    runscript("xstr a b c");
    EXPECT_STREQ(xstr, "a b c");
    // By name at run time: a colour from three values, a string from the first.
    runscript("xn = xcol; $xn 1 2 3; xs = xstr; $xs p q");
    EXPECT_EQ(xcol, (1 << 16) | (2 << 8) | 3);
    EXPECT_STREQ(xstr, "p");
    runscript("xfl (xfloat 0.25)");
    EXPECT_EQ(xfl, 0.5f);
    // NaN compares false with both bounds, so a plain range test would let it through; it has to
    // end at the lower bound.
    runscript("xfl nan");
    EXPECT_EQ(xfl, 0.0f);

    // Override mode: the value before the first override comes back once.
    xchanges = 0;
    // Set in plain mode, 10 is the value to return to. Of the two overrides only the first saves
    // it; saving again at the second would bring back 20.
    runscript("xwatched 10");
    identflags |= identoverridden;
    runscript("xwatched 20; xwatched 30");
    {
        consolecapture console;
        runscript("xpers 5");
        EXPECT_TRUE(console.has("cannot override persistent variable xpers")) << console.text();
        EXPECT_EQ(xpers, 1);
    }
    identflags &= ~identoverridden;
    EXPECT_EQ(xwatched, 30);
    xchanges = 0;
    runscript("resetvar xwatched");
    EXPECT_EQ(xwatched, 10);
    // Resetting is one change, so the variable's change code runs once.
    EXPECT_EQ(xchanges, 1);
    // An override dropped by a plain assignment stays dropped.
    identflags |= identoverridden;
    runscript("xwatched 40");
    identflags &= ~identoverridden;
    runscript("xwatched 50");
    clearoverride(*lookupident("xwatched"));
    // The plain 50 has dropped the saved value, so there is nothing left to restore.
    EXPECT_EQ(xwatched, 50);
    consolecapture console;
    runscript("resetvar nosuchvarq");
    EXPECT_EQ(console.lines().size(), 0u);
}

TEST(executor, redefiningarunningalias)
{
    scriptready();
    echoed.clear();
    // The body replaces itself and then goes on with the code that runs.
    runscript("ra = [ra = [xecho second]; xecho first; xecho (xcat)]; ra; ra");
    // The replaced body still has to finish: its code must outlive the assignment that replaces
    // it. Only the next call uses the new body.
    EXPECT_EQ(echoed[0], "first");
    EXPECT_EQ(echoed.back(), "second");
}

namespace
{
    // Has the form of a thread's start function, so the test can call it directly and then run it
    // on a thread.
    void *deeprun(void *)
    {
        // Nothing in these aliases ends the recursion; only the executor's limit does. rec2 also
        // evaluates an expression at each level, which exercises nested argument handling.
        runscript("rec = [rec]; rec");
        runscript("rcount = 0; rec2 = [rcount = (x+ $rcount 1); rec2]; rec2");
        // The blocked run skips a float word whose bits look like an end word.
        runscript("rec3 = [rec3; xwide 1.0000005]; rec3");
        return nullptr;
    }
}

TEST(executor, recursionlimit)
{
    scriptready();
    consolecapture console;
    deeprun(nullptr);
    int limits = 0;
    for(const std::string &l : console.lines()) if(l == "exceeded recursion limit") limits++;
    EXPECT_GE(limits, 1);
    // The limit must end the run without leaving the executor stuck at its depth.
    EXPECT_EQ(run("result 1"), "1");
    // Once the innermost call is refused, the outer levels go on to their assignment, so the value
    // proves that execution resumed at the right word.
    EXPECT_FLOAT_EQ(xwide, 1.0000005f);

    // The same on a thread with the main thread's usual 8 MB stack.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, deeprun, nullptr), 0);
    // Waits for the thread, so the main thread does not run scripts at the same time.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(run("result 2"), "2");
}
