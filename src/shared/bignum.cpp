// Fixed-size unsigned integers and arithmetic modulo the P-192 prime.
#include "shared/crypto.h"

// The whole-number routines compare with and subtract this value, while mulmodp reduces by
// primewords; the two hold the same number and must stay equal.
const bignum curveprime = [] { bignum n; n.parsehex("fffffffffffffffffffffffffffffffeffffffffffffffff"); return n; }();
const bignum curveb = [] { bignum n; n.parsehex("64210519e59c80e70fa7e9ab72243049feb8deecc146b9b1"); return n; }();

namespace
{
    // Gives -1 for anything but a hex digit, the terminating NUL included, which is what stops the
    // scan in parsehex.
    int hexvalue(char c)
    {
        if(c >= '0' && c <= '9') return c - '0';
        if(c >= 'a' && c <= 'f') return c - 'a' + 10;
        if(c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // p as three 64-bit words, least significant first, for the reduction.
    const uint64_t primewords[3] = { 0xffffffffffffffffULL, 0xfffffffffffffffeULL, 0xffffffffffffffffULL };

    typedef unsigned __int128 uint128;

    // A sum of 192-bit words with a fourth word for its carry.
    struct wideword
    {
        // Least significant first; w[3] counts what has overflowed past 2^192.
        uint64_t w[4];

        void addwords(uint64_t a0, uint64_t a1, uint64_t a2)
        {
            uint128 t = uint128(w[0]) + a0;
            w[0] = uint64_t(t);
            t = uint128(w[1]) + a1 + uint64_t(t >> 64);
            w[1] = uint64_t(t);
            t = uint128(w[2]) + a2 + uint64_t(t >> 64);
            w[2] = uint64_t(t);
            w[3] += uint64_t(t >> 64);
        }

        // A non-zero fourth word alone puts the value above p. Equality counts as true, so reduce
        // ends strictly below p.
        bool atleastprime() const
        {
            if(w[3]) return true;
            for(int i = 2; i >= 0; i--) if(w[i] != primewords[i]) return w[i] > primewords[i];
            return true;
        }

        // Call only while atleastprime holds. A negative difference wraps in 128 bits and leaves
        // the upper half non-zero, which marks the borrow; the last one is taken out of w[3].
        void subtractprime()
        {
            uint64_t borrow = 0;
            for(int i = 0; i < 3; i++)
            {
                uint128 t = uint128(w[i]) - primewords[i] - borrow;
                w[i] = uint64_t(t);
                borrow = uint64_t(t >> 64) ? 1 : 0;
            }
            w[3] -= borrow;
        }

        // With a value below p plus one addwords, the sum stays under 2p + 2^64 + 1, so at most
        // two subtractions are needed.
        void reduce() { while(atleastprime()) subtractprime(); }
    };

    // The constants of the square root, computed at its first call.
    struct sqrtexponents
    {
        // p + 1 = 2^192 - 2^64 divides by 4 exactly, so the shift loses nothing.
        bignum quarter; // (p + 1) / 4
        bignum half;    // (p - 1) / 2
        sqrtexponents()
        {
            bignum one;
            one.setsmall(1);
            quarter.add(curveprime, one);
            quarter.rshift(2);
            half.sub(curveprime, one);
            half.rshift(1);
        }
    };

    // Relies on a non-zero top digit: two digits with a top of 5 give 16 + 3 = 19 bits.
    int bitlength(const bignum &n)
    {
        if(!n.len) return 0;
        int bits = 16 * (n.len - 1);
        for(uint top = n.digits[n.len - 1]; top; top >>= 1) bits++;
        return bits;
    }

    bool testbit(const bignum &n, int bit)
    {
        int d = bit / 16;
        return d < n.len && ((n.digits[d] >> (bit % 16)) & 1);
    }
}

int bignum::compare(const bignum &a, const bignum &b)
{
    // Length decides first, which is right only for normalized numbers; a leading zero digit would
    // make a small value compare as large.
    if(a.len != b.len) return a.len < b.len ? -1 : 1;
    for(int i = a.len - 1; i >= 0; i--) if(a.digits[i] != b.digits[i]) return a.digits[i] < b.digits[i] ? -1 : 1;
    return 0;
}

void bignum::parsehex(const char *text)
{
    int count = 0;
    while(hexvalue(text[count]) >= 0) count++;
    len = 0;
    if(count > 4 * maxdigits) return;
    int n = (count + 3) / 4;
    // The digits are built with OR below, so old contents must be cleared first.
    for(int i = 0; i < n; i++) digits[i] = 0;
    for(int k = 0; k < count; k++)
    {
        // Walks from the last character back: "1a2b3" gives digits[0] = 0xa2b3 and digits[1] =
        // 0x1.
        digits[k / 4] |= ushort(hexvalue(text[count - 1 - k]) << (4 * (k % 4)));
    }
    len = n;
    normalize();
}

void bignum::appendhex(growarray<char> &out) const
{
    static const char hexdigits[] = "0123456789abcdef";
    out.reservemore(4 * len);
    for(int i = len - 1; i >= 0; i--) for(int shift = 12; shift >= 0; shift -= 4) out.add(hexdigits[(digits[i] >> shift) & 0xF]);
}

void bignum::add(const bignum &a, const bignum &b)
{
    // Lengths are taken before anything is written, and each step reads digit i of both operands
    // before storing digit i, so this may be a or b.
    int alen = a.len, blen = b.len, n = maximum(alen, blen);
    uint carry = 0;
    for(int i = 0; i < n; i++)
    {
        uint sum = (i < alen ? a.digits[i] : 0u) + (i < blen ? b.digits[i] : 0u) + carry;
        digits[i] = ushort(sum);
        carry = sum >> 16;
    }
    // Operands are below 2^192, so a carry always fits in the 13th digit.
    if(carry && n < maxdigits) digits[n++] = ushort(carry);
    len = n;
}

void bignum::sub(const bignum &a, const bignum &b)
{
    int alen = a.len, blen = b.len;
    uint borrow = 0;
    for(int i = 0; i < alen; i++)
    {
        // An underflow wraps and sets the upper 16 bits: 3 - 5 stores 0xfffe and borrows 1 from
        // the next digit.
        uint d = uint(a.digits[i]) - (i < blen ? b.digits[i] : 0u) - borrow;
        digits[i] = ushort(d);
        borrow = (d >> 16) ? 1 : 0;
    }
    len = alen;
    normalize();
}

void bignum::addmodp(const bignum &a, const bignum &b)
{
    add(a, b);
    // Both operands are below p, so the sum is below 2p and one subtraction is enough.
    if(*this >= curveprime) sub(*this, curveprime);
}

void bignum::submodp(const bignum &a, const bignum &b)
{
    if(a >= b) sub(a, b);
    else
    {
        // The sum goes to a temporary because this may be b, which is still needed for the
        // subtraction. As a < b, a + p - b lands below p.
        bignum t;
        t.add(a, curveprime);
        sub(t, b);
    }
}

void bignum::mulmodp(const bignum &a, const bignum &b)
{
    if(a.iszero() || b.iszero())
    {
        len = 0;
        return;
    }
    // Product of 16-bit digits by columns over twelve digits (zero-padded):
    // each digit product is 32 bits and a column's sum of at most 12 of them
    // fits a 64-bit accumulator, so the products are independent and one
    // carry runs per column. The fixed bounds let the compiler unroll it all.
    // Operands are below p, so they have at most 12 digits; a 13th is ignored.
    uint da[12], db[12], product[24];
    for(int i = 0; i < 12; i++)
    {
        da[i] = i < a.len ? a.digits[i] : 0u;
        db[i] = i < b.len ? b.digits[i] : 0u;
    }
    uint64_t acc = 0;
    for(int k = 0; k < 23; k++)
    {
        // The bounds keep both indexes within 0..11: column 15 runs i from 4 to 11. The largest
        // product, 0xffff * 0xffff, still fits an unsigned 32-bit value.
        for(int i = maximum(0, k - 11); i <= minimum(k, 11); i++) acc += uint64_t(da[i] * db[k - i]);
        product[k] = uint(acc & 0xFFFF);
        acc >>= 16;
    }
    product[23] = uint(acc);
    int plen = 24;
    while(plen > 0 && !product[plen - 1]) plen--;

    uint64_t c[6];
    for(int k = 0; k < 6; k++)
    {
        const uint *d = product + 4 * k;
        c[k] = uint64_t(d[0]) | (uint64_t(d[1]) << 16) | (uint64_t(d[2]) << 32) | (uint64_t(d[3]) << 48);
    }

    // 2^192 = 2^64 + 1 modulo p folds each high word into the low three.
    wideword r = { { c[0], c[1], c[2], 0 } };
    // With twelve digits or fewer, c[3] to c[5] are zero and there is nothing to fold.
    if(plen > 12)
    {
        r.reduce();
        // c[3] stands at 2^192 = 2^64 + 1, so it is added to words 0 and 1. c[4] stands one word
        // higher, hence words 1 and 2. c[5] would reach words 2 and 3, and folding word 3 again
        // adds it to words 0, 1 and 2.
        r.addwords(c[3], c[3], 0);
        r.reduce();
        r.addwords(0, c[4], c[4]);
        r.reduce();
        r.addwords(c[5], c[5], c[5]);
    }
    r.reduce();

    for(int k = 0; k < 12; k++) digits[k] = ushort(r.w[k / 4] >> (16 * (k % 4)));
    len = 12;
    normalize();
}

void bignum::rshift(int n)
{
    if(n <= 0 || !len) return;
    if(n >= 16 * len)
    {
        len = 0;
        return;
    }
    int skip = n / 16, bits = n % 16, newlen = len - skip;
    for(int i = 0; i < newlen; i++)
    {
        uint lo = digits[i + skip];
        uint hi = i + skip + 1 < len ? digits[i + skip + 1] : 0u;
        // Reads at or above the digit being written, so going upwards is correct in place. 0x12345
        // shifted by 4 joins 0x234 with 0x1 << 12 into 0x1234.
        digits[i] = ushort(bits ? (lo >> bits) | (hi << (16 - bits)) : lo);
    }
    len = newlen;
    normalize();
}

void bignum::modpow(const bignum &base, const bignum &exponent)
{
    // Square and multiply from the lowest bit: square holds base^(2^i) at bit i. Exponent 5
    // (binary 101) starts with base, skips base^2 and multiplies by base^4. Working in locals lets
    // this be either operand.
    bignum square = base, result;
    int bits = bitlength(exponent);
    if(testbit(exponent, 0)) result = base;
    else result.setsmall(1);
    for(int i = 1; i < bits; i++)
    {
        square.mulmodp(square, square);
        if(testbit(exponent, i)) result.mulmodp(result, square);
    }
    *this = result;
}

bool bignum::modsqrt(const bignum &a)
{
    static const sqrtexponents exponents;
    if(a.iszero())
    {
        len = 0;
        return true;
    }
    bignum l;
    // Euler's criterion: for a non-zero a, the power (p - 1) / 2 is 1 exactly when a is a square.
    l.modpow(a, exponents.half);
    if(l.iszero())
    {
        len = 0;
        return true;
    }
    if(!l.isone()) return false;
    // Squaring a^((p + 1) / 4) gives a * a^((p - 1) / 2), which is a once the test above has
    // passed.
    modpow(a, exponents.quarter);
    return true;
}

bool bignum::modinverse(const bignum &a)
{
    if(a.iszero()) return false;
    // Binary extended Euclid; A and C stay below p, u and v are never negative.
    bignum u = a, v = curveprime, ua, vc;
    // Throughout the loop ua * a equals u and vc * a equals v modulo p. At the start that reads 1
    // * a = a and 0 * a = p = 0.
    ua.setsmall(1);
    vc.setzero();
    auto halve = [](bignum &x, bignum &coef)
    {
        // Never ends on zero, so x must be non-zero: u is checked by the outer loop, and v only
        // ever loses a smaller u.
        while(!(x.digits[0] & 1))
        {
            x.rshift(1);
            // p is odd, so adding it makes an odd coefficient even without changing it modulo p.
            // The sum is below 2p and halves to below p.
            if(coef.isodd()) coef.add(coef, curveprime);
            coef.rshift(1);
        }
    };
    while(!u.iszero())
    {
        halve(u, ua);
        halve(v, vc);
        if(u >= v)
        {
            // Both are odd here, so the difference is even and the next round can halve it. When u
            // reaches zero, v is the common divisor 1 and vc the inverse.
            u.sub(u, v);
            // Adding p first keeps the subtraction from going negative, which sub cannot
            // represent.
            if(ua < vc) ua.add(ua, curveprime);
            ua.sub(ua, vc);
        }
        else
        {
            v.sub(v, u);
            if(vc < ua) vc.add(vc, curveprime);
            vc.sub(vc, ua);
        }
    }
    if(vc >= curveprime) vc.sub(vc, curveprime);
    *this = vc;
    return true;
}
