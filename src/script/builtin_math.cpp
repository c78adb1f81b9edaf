// Builtins: integer and float arithmetic, comparisons, bit operations, math
// functions, minimum and maximum, random numbers and rounding. Integer
// arithmetic wraps around in 32 bits; angles are in degrees.
#include "script/builtinlocal.h"

#include <climits>
#include <cmath>

#include "shared/random.h"

namespace
{
    // Wrapping arithmetic without signed overflow.
    inline int wrapint(uint v) { return int(v); }

    int intdiv(int a, int b)
    {
        if(!b) return 0;
        // The one quotient that does not fit traps on the hardware.
        if(a == INT_MIN && b == -1) return INT_MIN;
        return a / b;
    }

    int intmod(int a, int b)
    {
        if(!b || (a == INT_MIN && b == -1)) return 0;
        return a % b;
    }

    int shiftleft(int a, int b)
    {
        if(b <= 0) return a;
        if(b >= 32) return 0;
        return wrapint(uint(a) << b);
    }

    int shiftright(int a, int b) { return a >> clampvalue(b, 0, 31); }

    // The forms min/max compare; the caller frees the values afterwards.
    template<class T, class F> T extreme(scriptvalue *args, int n, F better, T (*form)(scriptvalue &))
    {
        if(!n) return T(0);
        T best = form(args[n - 1]);
        for(int i = 0; i < n - 1; i++)
        {
            T v = form(args[i]);
            if(better(v, best)) best = v;
        }
        return best;
    }

    const double todegrees = 57.29577791868204;
    const float toradians = 0.017453292f;
}

// Integer operators.
ICOMMANDS("+", addint, "ii", (int *a, int *b), returnint(wrapint(uint(*a) + uint(*b))));
ICOMMANDS("-", subint, "ii", (int *a, int *b), returnint(wrapint(uint(*a) - uint(*b))));
ICOMMANDS("*", mulint, "ii", (int *a, int *b), returnint(wrapint(uint(*a) * uint(*b))));
ICOMMANDS("div", divint, "ii", (int *a, int *b), returnint(intdiv(*a, *b)));
ICOMMANDS("mod", modint, "ii", (int *a, int *b), returnint(intmod(*a, *b)));
ICOMMANDS("=", eqint, "ii", (int *a, int *b), returnint(*a == *b));
ICOMMANDS("!=", neint, "ii", (int *a, int *b), returnint(*a != *b));
ICOMMANDS("<", ltint, "ii", (int *a, int *b), returnint(*a < *b));
ICOMMANDS(">", gtint, "ii", (int *a, int *b), returnint(*a > *b));
ICOMMANDS("<=", leint, "ii", (int *a, int *b), returnint(*a <= *b));
ICOMMANDS(">=", geint, "ii", (int *a, int *b), returnint(*a >= *b));
ICOMMANDS("&", bitand, "ii", (int *a, int *b), returnint(*a & *b));
ICOMMANDS("|", bitor, "ii", (int *a, int *b), returnint(*a | *b));
ICOMMANDS("^", bitxor, "ii", (int *a, int *b), returnint(*a ^ *b));
ICOMMANDS("&~", bitandnot, "ii", (int *a, int *b), returnint(*a & ~*b));
ICOMMANDS("|~", bitornot, "ii", (int *a, int *b), returnint(*a | ~*b));
ICOMMANDS("^~", bitxornot, "ii", (int *a, int *b), returnint(*a ^ ~*b));
ICOMMANDS("<<", shl, "ii", (int *a, int *b), returnint(shiftleft(*a, *b)));
ICOMMANDS(">>", shr, "ii", (int *a, int *b), returnint(shiftright(*a, *b)));
ICOMMANDS("~", bitnot, "i", (int *a), returnint(~*a));
// The smallest integer has no positive counterpart and stays as it is.
ICOMMANDS("abs", absint, "i", (int *a), returnint(*a < 0 ? wrapint(0u - uint(*a)) : *a));

// Float operators.
ICOMMANDS("+f", addf, "ff", (float *a, float *b), returnfloat(*a + *b));
ICOMMANDS("-f", subf, "ff", (float *a, float *b), returnfloat(*a - *b));
ICOMMANDS("*f", mulf, "ff", (float *a, float *b), returnfloat(*a * *b));
ICOMMANDS("divf", divf, "ff", (float *a, float *b), returnfloat(*b ? *a / *b : 0.0f));
ICOMMANDS("modf", modf, "ff", (float *a, float *b), returnfloat(*b ? float(std::fmod(double(*a), double(*b))) : 0.0f));
ICOMMANDS("=f", eqf, "ff", (float *a, float *b), returnint(*a == *b));
ICOMMANDS("!=f", nef, "ff", (float *a, float *b), returnint(*a != *b));
ICOMMANDS("<f", ltf, "ff", (float *a, float *b), returnint(*a < *b));
ICOMMANDS(">f", gtf, "ff", (float *a, float *b), returnint(*a > *b));
ICOMMANDS("<=f", lef, "ff", (float *a, float *b), returnint(*a <= *b));
ICOMMANDS(">=f", gef, "ff", (float *a, float *b), returnint(*a >= *b));
ICOMMANDS("pow", powf, "ff", (float *a, float *b), returnfloat(std::pow(*a, *b)));
ICOMMANDS("atan2", atan2f, "ff", (float *a, float *b), returnfloat(float(std::atan2(double(*a), double(*b)) * todegrees)));

// round a [step]: halves round away from zero; with a step, to the nearest
// multiple of it.
ICOMMANDS("round", roundf, "ff", (float *a, float *stepf), {
    double step = *stepf, r = *a;
    if(step > 0)
    {
        r += (r >= 0 ? 0.5 : -0.5) * step;
        r -= std::fmod(r, step);
    }
    else r = r >= 0 ? std::floor(r + 0.5) : std::ceil(r - 0.5);
    returnfloat(float(r));
});

// Functions of one float.
ICOMMANDS("sin", sinf, "f", (float *a), returnfloat(std::sin(*a * toradians)));
ICOMMANDS("cos", cosf, "f", (float *a), returnfloat(std::cos(*a * toradians)));
ICOMMANDS("tan", tanf, "f", (float *a), returnfloat(std::tan(*a * toradians)));
ICOMMANDS("asin", asinf, "f", (float *a), returnfloat(float(std::asin(double(*a)) * todegrees)));
ICOMMANDS("acos", acosf, "f", (float *a), returnfloat(float(std::acos(double(*a)) * todegrees)));
ICOMMANDS("atan", atanf, "f", (float *a), returnfloat(float(std::atan(double(*a)) * todegrees)));
ICOMMANDS("sqrt", sqrtf, "f", (float *a), returnfloat(std::sqrt(*a)));
ICOMMANDS("loge", logef, "f", (float *a), returnfloat(std::log(*a)));
ICOMMANDS("log2", log2f, "f", (float *a), returnfloat(float(std::log(double(*a)) * 1.4426950408889634)));
ICOMMANDS("log10", log10f, "f", (float *a), returnfloat(std::log10(*a)));
ICOMMANDS("exp", expf, "f", (float *a), returnfloat(std::exp(*a)));
ICOMMANDS("floor", floorf, "f", (float *a), returnfloat(std::floor(*a)));
ICOMMANDS("ceil", ceilf, "f", (float *a), returnfloat(std::ceil(*a)));
ICOMMANDS("absf", absf, "f", (float *a), returnfloat(std::fabs(*a)));

// Variadic minimum and maximum over the integer or float forms.
ICOMMAND(min, "V", (scriptvalue *args, int n), returnint(extreme<int>(args, n, [](int a, int b) { return a < b; }, valueint)));
ICOMMAND(max, "V", (scriptvalue *args, int n), returnint(extreme<int>(args, n, [](int a, int b) { return a > b; }, valueint)));
ICOMMAND(minf, "V", (scriptvalue *args, int n), returnfloat(extreme<float>(args, n, [](float a, float b) { return a < b; }, valuefloat)));
ICOMMAND(maxf, "V", (scriptvalue *args, int n), returnfloat(extreme<float>(args, n, [](float a, float b) { return a > b; }, valuefloat)));

// rnd max [min]: min + a random number below max - min, or min when the range
// is empty. The range is taken in 64 bits so that wide ranges cannot overflow.
ICOMMAND(rnd, "ii", (int *maxv, int *minv), {
    long long range = (long long)*maxv - *minv;
    if(range <= 0)
    {
        returnint(*minv);
        return;
    }
    long long r = (long long)(nextrandom() & 0x7FFFFFFFu) % range;
    returnint(int(*minv + r));
});
