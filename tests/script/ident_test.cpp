/*
 * Checks the table that leads from a name to its variable, alias or command: which index a record
 * gets, which names and signatures are refused, and how a handler receives its arguments. The
 * declarations at the top run during static start-up, before scriptready opens the table, so they
 * are queued and entered later. Registered names outlast the test that made them, so the tests
 * register different ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "scripttest.h"

// Registered from static start-up routines, before the table opens.
VAR(testqueuedvar, 0, 5, 10);
// Zeroing the record first gives the fields not set here a known value. It stands above
// queuedresult because statics in one file are initialised from top to bottom.
static ident queuedrecord = [] {
    ident id;
    memset(static_cast<void *>(&id), 0, sizeof(id));
    id.kind = kindalias;
    id.name = "testqueuedalias";
    return id;
}();
// The table is not open yet, so addident has no record to point to and returns null. The alias
// must be found by name once scriptready has run.
static ident *queuedresult = addident(queuedrecord);
static int testhandlercalls = 0;
static int namedcalls = 0;
static void testnamedcmd(int *a) { namedcalls += *a; }
COMMAND(testnamedcmd, "i");
COMMANDN(testrenamedcmd, testnamedcmd, "i");
ICOMMAND(testsumcmd, "iis", (int *a, int *b, char *s), testhandlercalls++; returnint(*a + *b + int(strlen(s))));

TEST(identtable, queuedregistrationsfollowthefixedindices)
{
    scriptready();
    EXPECT_EQ(queuedresult, nullptr);
    ident *var = lookupident("testqueuedvar");
    ASSERT_NE(var, nullptr);
    // arg1 to arg25 hold indices 0 to 24 and voidident holds 25, so 26 is the first index a queued
    // name can get.
    EXPECT_GE(var->index, 26);
    EXPECT_EQ(var->kind, kindintvar);
    EXPECT_EQ(var->istorage, &testqueuedvar);
    EXPECT_EQ(testqueuedvar, 5);
    ident *alias = lookupident("testqueuedalias");
    ASSERT_NE(alias, nullptr);
    EXPECT_GT(alias->index, var->index);
    EXPECT_EQ(identlist[alias->index], alias);

    for(int n = 1; n <= 25; n++)
    {
        std::string name = "arg" + std::to_string(n);
        ident *arg = lookupident(name.c_str());
        ASSERT_NE(arg, nullptr) << name;
        EXPECT_EQ(arg->index, n - 1);
        EXPECT_EQ(arg->kind, kindalias);
        EXPECT_EQ(arg->flags, identarg);
    }
    ASSERT_NE(voidident, nullptr);
    EXPECT_EQ(voidident, lookupident("//dummy"));
    EXPECT_EQ(voidident->index, 25);
    EXPECT_EQ(voidident->kind, kindalias);
    EXPECT_EQ(voidident->flags, identunknown);
}

TEST(identtable, newidentrefusesnumbers)
{
    scriptready();
    // A digit straight after an optional sign and point makes a name a number. Such a name yields
    // voidident, not null, and leaves no entry behind. A sign or point without a digit, as in the
    // second list, is a valid name.
    for(const char *name : {"5x", "-1", "+.5", ".5"})
    {
        consolecapture console;
        EXPECT_EQ(newident(name), voidident) << name;
        EXPECT_TRUE(console.has(std::string("number ") + name + " is not a valid identifier name")) << console.text();
        EXPECT_EQ(lookupident(name), nullptr);
    }
    for(const char *name : {"-x", "+!", ".", "x5"})
    {
        ident *id = newident(name, identunknown);
        ASSERT_NE(id, voidident) << name;
        EXPECT_EQ(id->kind, kindalias);
        EXPECT_EQ(id->valtype, valnull);
        EXPECT_EQ(id->flags, identunknown);
        EXPECT_EQ(lookupident(name), id);
        EXPECT_EQ(newident(name), id);
    }
}

TEST(identtable, secondregistrationkeepsthefirstrecord)
{
    scriptready();
    static int first = 0, second = 0;
    addcommand("testtwice", nullptr, "s");
    addcommand("testtwice", nullptr, "ii");
    EXPECT_STREQ(lookupident("testtwice")->args, "s");
    registervar("testtwicevar", 0, 1, 2, &first, nullptr, 0);
    ident *v = lookupident("testtwicevar");
    // The second call must leave the record and its storage pointer alone, or script writes would
    // move from first to second.
    registervar("testtwicevar", 0, 1, 2, &second, nullptr, 0);
    EXPECT_EQ(lookupident("testtwicevar"), v);
    EXPECT_EQ(v->istorage, &first);
    EXPECT_EQ(identlist[v->index], v);
}

TEST(identtable, commandsignatures)
{
    scriptready();
    // A mask bit stands for an argument position, lowest first: the s in "is" sets bit 1. A digit
    // before V repeats that many of the last letters up to 25 arguments, so "ste2V" is s and
    // twelve te pairs. V without a digit adds no argument, but lets a signature pass the limit of
    // twelve.
    struct { const char *sig; int count; uint mask; } cases[] = {
        {"ss", 2, 0b11},
        {"is", 2, 0b10},
        {"iN$", 3, 0b100},
        {"si1V", 25, 0b1},
        {"ste2V", 25, 0x1555555},   // s, then t e pairs: e at the even positions 2..24
        {"", 0, 0},
        {"iiiiiiiiiiii", 12, 0},
        {"iiiiiiiiiiiiiiiiV", 16, 0},
        {"C", 0, 0},
    };
    int n = 0;
    for(auto &c : cases)
    {
        std::string name = "testsig" + std::to_string(n++);
        // Registered names stay for the program's life.
        addcommand((new std::string(name))->c_str(), nullptr, c.sig);
        ident *id = lookupident(name.c_str());
        ASSERT_NE(id, nullptr) << c.sig;
        EXPECT_EQ(id->kind, kindcommand);
        EXPECT_EQ(id->numargs, c.count) << c.sig;
        EXPECT_EQ(id->argmask, c.mask) << c.sig;
    }
}

TEST(identtabledeath, badsignaturesendtheprogram)
{
    scriptready();
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program, and
    // matches the text against the child's stderr.
    EXPECT_EXIT(addcommand("thirteen", nullptr, "iiiiiiiiiiiii"), testing::ExitedWithCode(1),
                "builtin thirteen declared with too many args: 13");
    EXPECT_EXIT(addcommand("upper", nullptr, "sF"), testing::ExitedWithCode(1),
                "builtin upper declared with illegal type: sF");
    EXPECT_EXIT(addcommand("loose", nullptr, "s3"), testing::ExitedWithCode(1),
                "builtin loose declared with illegal type: s3");
}

TEST(identtable, variablesandtheirlimits)
{
    scriptready();
    // A minimum above the maximum, here 1 over 0, marks a variable read-only. Equal limits, as in
    // the next line, do not.
    static int ro = registervar("testreadonly", 1, 0, 0, &ro, nullptr, 0);
    static int zero = registervar("testzerozero", 0, 0, 0, &zero, nullptr, 0);
    static float fl = registerfvar("testfloatlimits", -1.5f, 0, 2.5f, &fl, nullptr, identpersist);
    static char *str = registersvar("teststringvar", "hello", &str, nullptr, 0);
    EXPECT_TRUE(lookupident("testreadonly")->flags & identreadonly);
    EXPECT_FALSE(lookupident("testzerozero")->flags & identreadonly);
    EXPECT_EQ(lookupident("testfloatlimits")->flags, identpersist);
    EXPECT_STREQ(str, "hello");
    EXPECT_EQ(lookupident("teststringvar")->sstorage, &str);

    EXPECT_EQ(getvarmin("testqueuedvar"), 0);
    EXPECT_EQ(getvarmax("testqueuedvar"), 10);
    // Asking a float variable for its int limit gives 0, not 2.5 cut to 2. An unknown name gives 0
    // too.
    EXPECT_EQ(getvarmax("testfloatlimits"), 0);
    EXPECT_EQ(getfvarmin("testqueuedvar"), 0.0f);
    EXPECT_EQ(getfvarmin("testfloatlimits"), -1.5f);
    EXPECT_EQ(getfvarmax("testfloatlimits"), 2.5f);
    EXPECT_EQ(getvarmin("nosuchthing"), 0);
    EXPECT_TRUE(identexists("teststringvar"));
    EXPECT_FALSE(identexists("nosuchthing"));
}

TEST(identtable, handlersgettheirargumentsbysignature)
{
    scriptready();
    ident *id = lookupident("testsumcmd");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->argmask, 0b100u);
    scriptvalue args[3];
    args[0].setint(2);
    args[1].setint(3);
    args[2].setliteral("abcd");
    scriptvalue result;
    result.setnull();
    scriptvalue *saved = commandresult;
    // returnint writes to wherever commandresult points, so it is aimed at the local result for
    // the call and put back before that local goes away. The handler returns 2 + 3 + 4 = 9, the 4
    // being the length of "abcd".
    commandresult = &result;
    id->fun(args, 3);
    commandresult = saved;
    EXPECT_EQ(testhandlercalls, 1);
    scriptvalue one;
    one.setint(2);
    lookupident("testnamedcmd")->fun(&one, 1);
    lookupident("testrenamedcmd")->fun(&one, 1);
    EXPECT_EQ(namedcalls, 4);
    EXPECT_EQ(result.type, valint);
    EXPECT_EQ(result.i, 9);
}
