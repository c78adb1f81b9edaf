/*
 * Runs arithmetic snippets and holds their results against C: the integer operators against long
 * long arithmetic cut to 32 bits, the float functions against the math library. Fixed tables cover
 * what C leaves undefined or what the engine decides itself, such as division by zero, missing
 * arguments and rounding to a step. The result's type counts too, except where runint takes just
 * the number.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <string>

#include "builtintest.h"

namespace
{
    int runint(const std::string &text) { return runscript(text.c_str()); }

    float runfloat(const std::string &text)
    {
        // The type check matters because valuefloat's number alone would not show that a command
        // returned an integer.
        scriptvalue r;
        runscriptvalue(text.c_str(), r);
        EXPECT_EQ(r.type, valfloat) << text;
        float f = valuefloat(r);
        return f;
    }

    // What C gives for the operation on 32-bit ints, wrapped like the
    // hardware, or the engine's own rule where C has none.
    long long reference(const std::string &op, long long a, long long b)
    {
        // The operands are 32-bit values held in 64 bits, so no sum, difference or product can
        // overflow here; the largest product is 2^62.
        if(op == "+") return a + b;
        if(op == "-") return a - b;
        if(op == "*") return a * b;
        if(op == "div") return b == 0 ? 0 : a / b;
        if(op == "mod") return b == 0 ? 0 : a % b;
        if(op == "&") return a & b;
        if(op == "|") return a | b;
        if(op == "^") return a ^ b;
        if(op == "&~") return a & ~b;
        if(op == "|~") return a | ~b;
        if(op == "^~") return a ^ ~b;
        if(op == "=") return a == b;
        if(op == "!=") return a != b;
        if(op == "<") return a < b;
        if(op == ">") return a > b;
        if(op == "<=") return a <= b;
        if(op == ">=") return a >= b;
        // Counts of 32 and more are caught first, since C does not define such a shift on 32 bits.
        // Going through uint drops the bits shifted out at the top: 1 << 31 gives 2147483648,
        // which wrap32 turns into -2147483648.
        if(op == "<<") return b >= 32 ? 0 : b <= 0 ? a : (long long)(uint(a) << b);
        // The count is held to 0..31 and the sign is kept, so -1 >> 40 stays -1 while 1 >> 40 is
        // 0.
        if(op == ">>") return a >> (b < 0 ? 0 : b > 31 ? 31 : b);
        // An operator added to the test's list but not here fails instead of being compared with
        // 0.
        ADD_FAILURE() << op;
        return 0;
    }
    // Keeps the low 32 bits and reads them as signed: 2147483647 + 1 becomes -2147483648.
    int wrap32(long long v) { return int(uint((unsigned long long)v & 0xFFFFFFFFull)); }
}

TEST(mathbuiltins, integeroperatorsagreewithcarithmetic)
{
    scriptready();
    // 31, 32 and 33 sit around the shift limit, the last four at the ends of the int range. With
    // 20 operands and 19 operators, 7600 snippets are run.
    const long long operands[] = {0, 1, -1, 2, -2, 7, -7, 31, 32, 33, 40, 100, -100, 65535, 123456789, -987654321,
                                  INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1};
    const char *ops[] = {"+", "-", "*", "div", "mod", "&", "|", "^", "&~", "|~", "^~", "=", "!=", "<", ">", "<=", ">=", "<<", ">>"};
    for(const char *op : ops)
    {
        for(long long a : operands)
        {
            for(long long b : operands)
            {
                std::string script = std::string(op) + " " + std::to_string(a) + " " + std::to_string(b);
                // The one quotient C cannot give: the wrapped result instead of a trap.
                long long want = a == INT_MIN && b == -1 && std::string(op) == "div" ? INT_MIN
                               : a == INT_MIN && b == -1 && std::string(op) == "mod" ? 0
                               : reference(op, a, b);
                EXPECT_EQ(runint(script), wrap32(want)) << script;
            }
        }
    }
}

TEST(mathbuiltins, integeredgecases)
{
    scriptready();
    // Division rounds toward zero and the remainder takes the dividend's sign: -7 is -3 * 2 - 1.
    // Missing arguments count as 0. min and max convert to integer before comparing, so "max 2.9
    // 2" is 2. rnd takes its upper bound first, and when that is not above the lower one it
    // returns the lower: "rnd 3 7" is 7.
    const snippetcase cases[] = {
        {"div 7 2", "i:3"}, {"div -7 2", "i:-3"}, {"mod -7 2", "i:-1"}, {"div 5 0", "i:0"}, {"mod 5 0", "i:0"},
        {"div -2147483648 -1", "i:-2147483648"}, {"mod -2147483648 -1", "i:0"},
        {"<< 1 31", "i:-2147483648"}, {"<< 1 32", "i:0"}, {"<< 5 -3", "i:5"}, {">> -8 1", "i:-4"}, {">> 1 40", "i:0"},
        {">> -1 40", "i:-1"}, {">> 8 -1", "i:8"},
        {"~ 0", "i:-1"}, {"abs -5", "i:5"}, {"abs -2147483648", "i:-2147483648"},
        {"+ 1", "i:1"}, {"+", "i:0"}, {"+ 2147483647 1", "i:-2147483648"}, {"* 65536 65536", "i:0"},
        {"+ 1 2 3", "i:3"},   // arguments beyond the signature are not passed
        {"min 3 1 2", "i:1"}, {"max 3 1 2", "i:3"}, {"max", "i:0"}, {"min", "i:0"}, {"max 2.9 2", "i:2"},
        {"min 5 \"0x3\"", "i:3"}, {"minf", "f:0.0"}, {"maxf 1 2.5", "f:2.5"}, {"minf 3 -1.5 2", "f:-1.5"},
        {"rnd 5 5", "i:5"}, {"rnd 3 7", "i:7"}, {"rnd 0", "i:0"},
    };
    for(const snippetcase &c : cases) EXPECT_EQ(runtyped(c.script), c.expected) << c.script;
}

TEST(mathbuiltins, rndstayswithinitsrange)
{
    scriptready();
    std::set<int> seen;
    for(int i = 0; i < 2000; i++)
    {
        int v = runint("rnd 10");
        // ASSERT stops at the first bad draw instead of reporting up to 2000 of them.
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
        seen.insert(v);
        // The span, 4294967295, does not fit an int. There is no useful bound to check, so the
        // call only has to run.
        int w = runint("rnd 2147483647 -2147483648");
        (void)w;
        // The upper bound is excluded and the lower included: -10 to -6.
        int m = runint("rnd -5 -10");
        ASSERT_GE(m, -10);
        ASSERT_LT(m, -5);
    }
    // With even draws, the chance that 2000 of them miss one of the ten values is about 1 in
    // 10^90.
    EXPECT_EQ(seen.size(), 10u);
}

TEST(mathbuiltins, floatfunctionsagreewiththemathlibrary)
{
    scriptready();
    // The script functions work in degrees, the C library in radians, so arguments are scaled by
    // rad and results by deg.
    const double rad = M_PI / 180, deg = 180 / M_PI;
    // round goes to the nearest multiple of its second argument, halves away from zero: 8 / 5 is
    // 1.6, rounds to 2 and gives 10. The sign of the step does not matter in "round 3.7 -1". floor
    // of 1e20 shows that the value does not pass through an int.
    struct { const char *script; double want; } cases[] = {
        {"sin 90", 1}, {"sin 30", 0.5}, {"sin -45", std::sin(-45 * rad)}, {"cos 60", 0.5}, {"cos 0", 1},
        {"cos 123.5", std::cos(123.5 * rad)}, {"tan 45", 1}, {"tan 10", std::tan(10 * rad)},
        {"asin 0.5", 30}, {"acos 0.5", 60}, {"atan 1", 45}, {"asin -0.25", std::asin(-0.25) * deg},
        {"atan2 1 0", 90}, {"atan2 -1 -1", -135}, {"atan2 0.3 0.7", std::atan2(0.3, 0.7) * deg},
        {"sqrt 2", std::sqrt(2.0)}, {"loge 10", std::log(10.0)}, {"log2 8", 3}, {"log2 10", std::log2(10.0)},
        {"log10 1000", 3}, {"log10 2", std::log10(2.0)}, {"exp 1", std::exp(1.0)}, {"exp -2.5", std::exp(-2.5)},
        {"pow 2 10", 1024}, {"pow 2 0.5", std::sqrt(2.0)}, {"pow 9 -0.5", 1.0 / 3},
        {"floor 2.7", 2}, {"floor -2.2", -3}, {"ceil 2.2", 3}, {"ceil -2.7", -2}, {"floor 1e20", 1e20},
        {"absf -3.5", 3.5}, {"absf 0", 0},
        {"+f 1.5 2.25", 3.75}, {"-f 1 2.5", -1.5}, {"*f 1.5 -2", -3}, {"divf 1 4", 0.25}, {"divf 1 0", 0},
        {"modf 7.5 2", 1.5}, {"modf -7.5 2", -1.5}, {"modf 5 0", 0},
        {"round 2.5", 3}, {"round -2.5", -3}, {"round 2.4", 2}, {"round 7 5", 5}, {"round 8 5", 10},
        {"round 1.26 0.1", 1.3}, {"round -7 5", -5}, {"round -8 5", -10}, {"round 3.7 -1", 4},
    };
    for(auto &c : cases)
    {
        float got = runfloat(c.script);
        // Relative above 1, absolute below: 1024 may be off by about 0.01, 0.25 by 0.00001.
        double tolerance = 1e-5 * std::max(1.0, std::fabs(c.want));
        EXPECT_NEAR(got, c.want, tolerance) << c.script;
    }
    // These stand outside the table because EXPECT_NEAR cannot match NaN or infinity by a
    // distance.
    EXPECT_TRUE(std::isnan(runfloat("sqrt -1")));
    EXPECT_TRUE(std::isinf(runfloat("loge 0")));
    // -0.0 equals 0.0 in a comparison, so only the sign bit shows whether absf cleared it.
    EXPECT_FALSE(std::signbit(runfloat("absf -0.0")));
}

TEST(mathbuiltins, floatcomparisonsgiveintegers)
{
    scriptready();
    // The operands are floats but the answer is an integer, hence "i:". Without arguments "=f"
    // compares 0 with 0 and gives 1.
    const snippetcase cases[] = {
        {"=f 1 1.0", "i:1"}, {"!=f 1 1.5", "i:1"}, {"<f 1 1.5", "i:1"}, {">f 1 1.5", "i:0"},
        {"<=f 2 2", "i:1"}, {">=f 1 2", "i:0"}, {"=f", "i:1"},
    };
    for(const snippetcase &c : cases) EXPECT_EQ(runtyped(c.script), c.expected) << c.script;
}
