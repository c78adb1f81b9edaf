// Tiger, P-192 arithmetic and authentication keys, checked against published
// vectors and against Debian's rhash and openssl.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "shared/crypto.h"
#include "shared/tiger.h"
#include "testfiles.h"

namespace
{
    // The digest in the usual rendering: its 24 bytes in order, high nibble first.
    std::string standardhex(const uint64_t digest[3])
    {
        std::string s;
        char buf[3];
        for(int i = 0; i < 24; i++)
        {
            // Byte i sits in word i / 8, counted from the low end: byte 9 is bits 8 to 15 of word
            // 1.
            snprintf(buf, sizeof(buf), "%02x", unsigned(uchar(digest[i / 8] >> (8 * (i % 8)))));
            s += buf;
        }
        return s;
    }

    // Turns the usual rendering into the one tigerhexhash writes, where each byte has its low
    // nibble first: "2aab" becomes "a2ba".
    std::string swapnibbles(std::string hex)
    {
        for(size_t i = 0; i + 1 < hex.size(); i += 2) std::swap(hex[i], hex[i + 1]);
        return hex;
    }

    // The length is passed explicitly, so the message may contain zero bytes, as the random data
    // further down does.
    std::string tigerstandard(const std::string &msg)
    {
        uint64_t d[3];
        tigerhash(reinterpret_cast<const uchar *>(msg.data()), int(msg.size()), d);
        return standardhex(d);
    }

    // Reads up to the terminator, so the array must hold a terminated string; an empty array may
    // have no storage to read at all.
    std::string text(const growarray<char> &a)
    {
        return a.length ? std::string(a.buf) : std::string();
    }

    // Parsing stops at the first character that is not a hex digit and gives zero for more than 52
    // digits, so a mistyped constant would not raise an error here.
    bignum fromhex(const std::string &s)
    {
        bignum n;
        n.parsehex(s.c_str());
        return n;
    }

    // appendhex adds no terminator, hence the explicit length. It writes four characters per digit
    // and nothing at all for zero, in which case the buffer may still be null.
    std::string tohex(const bignum &n)
    {
        growarray<char> out;
        n.appendhex(out);
        return std::string(out.buf ? out.buf : "", out.length);
    }

    // Same value, both normalised: what every operation must leave behind.
    void expectvalue(const bignum &n, const std::string &hex)
    {
        bignum want = fromhex(hex);
        EXPECT_EQ(tohex(n), tohex(want));
        EXPECT_TRUE(n.len == 0 || n.digits[n.len - 1] != 0) << "not normalised";
    }

    // The field prime p is 2^192 - 2^64 - 1. Then come the order of the group and the two
    // coordinates of its generator, each as 48 hex digits to check the library's own constants
    // against.
    const char *const primehex = "fffffffffffffffffffffffffffffffeffffffffffffffff";
    const char *const orderhex = "ffffffffffffffffffffffff99def836146bc9b1b4d22831";
    const char *const gxhex = "188da80eb03090f67cbf20eb43a18800f4ff0afd82ff1012";
    const char *const gyhex = "07192b95ffc8da78631011ed6b24cdd573f977a11e794811";

    // A slow, obviously correct a * b mod p: shift-and-add over 256-bit words.
    struct word256
    {
        // Least significant word first. The fourth word gives room for sums above 2^192 before
        // they are reduced.
        uint64_t w[4] = {};
    };
    word256 towords(const bignum &n)
    {
        word256 r;
        // Digits have 16 bits and four of them fill a word: digit 5 lands in word 1 at bit 16.
        for(int i = 0; i < n.len; i++) r.w[i / 4] |= uint64_t(n.digits[i]) << (16 * (i % 4));
        return r;
    }
    bool atleast(const word256 &a, const word256 &b)
    {
        for(int i = 3; i >= 0; i--) if(a.w[i] != b.w[i]) return a.w[i] > b.w[i];
        // Equal counts as at least, so a value of exactly p is reduced to 0.
        return true;
    }
    void subwords(word256 &a, const word256 &b)
    {
        unsigned __int128 borrow = 0;
        for(int i = 0; i < 4; i++)
        {
            // When the subtraction goes below zero it wraps around in 128 bits, which sets the
            // upper half and so signals the borrow.
            unsigned __int128 t = (unsigned __int128)a.w[i] - b.w[i] - borrow;
            a.w[i] = uint64_t(t);
            borrow = (t >> 64) ? 1 : 0;
        }
    }
    void addwords(word256 &a, const word256 &b)
    {
        unsigned __int128 carry = 0;
        for(int i = 0; i < 4; i++)
        {
            unsigned __int128 t = (unsigned __int128)a.w[i] + b.w[i] + carry;
            a.w[i] = uint64_t(t);
            carry = t >> 64;
        }
    }
    // Walks the bits of b from the top, doubling r each time and adding a where the bit is set.
    // For b = 5, binary 101, r goes a, 2a, 5a. The operand a must be below p: then r stays below
    // 2p after each step and one subtraction is enough to reduce it.
    std::string referencemulmod(const bignum &a, const bignum &b)
    {
        word256 p = towords(fromhex(primehex)), x = towords(a), r;
        for(int bit = 16 * b.len - 1; bit >= 0; bit--)
        {
            addwords(r, r);
            if(atleast(r, p)) subwords(r, p);
            if((b.digits[bit / 16] >> (bit % 16)) & 1)
            {
                addwords(r, x);
                if(atleast(r, p)) subwords(r, p);
            }
        }
        char buf[49];
        // The reduced result is below 2^192, so the top word is zero and the other three give
        // exactly 48 digits.
        snprintf(buf, sizeof(buf), "%016llx%016llx%016llx", (unsigned long long)r.w[2], (unsigned long long)r.w[1],
                 (unsigned long long)r.w[0]);
        return buf;
    }

    // The tests seed their generators with constants, so the same values come up on every run.
    std::string randomhex(std::mt19937_64 &rng, int digits)
    {
        static const char hexdigits[] = "0123456789abcdef";
        std::string s;
        for(int i = 0; i < digits; i++) s += hexdigits[rng() & 15];
        return s;
    }

    // A random value below p (drawn below 2^192, redrawn in the rare case it isn't).
    bignum randomfield(std::mt19937_64 &rng)
    {
        for(;;)
        {
            bignum n = fromhex(randomhex(rng, 48));
            if(n < curveprime) return n;
        }
    }

    // Takes the point by value because toaffine rewrites it, and callers go on using the form they
    // had.
    std::string affinehex(ecpoint p)
    {
        p.toaffine();
        return tohex(p.x) + "/" + tohex(p.y);
    }

    // Passing both texts through bignum gives them the same shape as affinehex: a leading group of
    // four zeros, for instance, disappears on both sides.
    std::string pointhex(const std::string &x, const std::string &y)
    {
        return tohex(fromhex(x)) + "/" + tohex(fromhex(y));
    }

    // The public point OpenSSL derives for a private scalar (below the group
    // order), as "x/y" in 4-characters-per-digit hex, or "" on failure.
    std::string opensslpublic(const std::string &scalarhex48)
    {
        // Scalars with the same first 12 digits share these file names, which works because each
        // call removes its files before the next one starts.
        std::string base = testing::TempDir() + "crypto_ec_" + scalarhex48.substr(0, 12);
        {
            std::ofstream cnf(base + ".cnf");
            // Describes a private key structure that holds the scalar and the curve but no public
            // point, so OpenSSL has to compute the point itself.
            cnf << "asn1=SEQUENCE:ecpriv\n[ecpriv]\nversion=INTEGER:1\nkey=FORMAT:HEX,OCTETSTRING:" << scalarhex48
                << "\nparams=EXPLICIT:0,OID:prime192v1\n";
        }
        std::string out = commandoutput("openssl asn1parse -genconf '" + base + ".cnf' -out '" + base + ".der' -noout >/dev/null 2>&1 && "
                                     "openssl ec -inform DER -in '" + base + ".der' -text -noout 2>/dev/null");
        remove((base + ".cnf").c_str());
        remove((base + ".der").c_str());
        size_t pub = out.find("pub:");
        if(pub == std::string::npos) return "";
        std::string hex;
        // Collects only the hex digits, skipping colons and line breaks. It has to stop at "ASN1",
        // because the A there would count as a digit too.
        for(size_t i = pub + 4; i < out.size() && out.compare(i, 4, "ASN1") != 0; i++)
        {
            if(isxdigit(uchar(out[i]))) hex += out[i];
        }
        // An uncompressed point is the byte 04 followed by x and y with 48 digits each; anything
        // else counts as a failure.
        if(hex.size() != 2 + 96 || hex.compare(0, 2, "04") != 0) return "";
        return pointhex(hex.substr(2, 48), hex.substr(50, 48));
    }
}

TEST(tiger, publishedvectors)
{
    // The NESSIE test vectors of Tiger/192 (first edition padding).
    std::string eightdigits;
    for(int i = 0; i < 8; i++) eightdigits += "1234567890";
    struct { std::string msg; const char *digest; } cases[] = {
        { "", "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3" },
        { "a", "77befbef2e7ef8ab2ec8f93bf587a7fc613e247f5f247809" },
        { "abc", "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93" },
        { "message digest", "d981f8cb78201a950dcf3048751e441c517fca1aa55a29f6" },
        { "abcdefghijklmnopqrstuvwxyz", "1714a472eee57d30040412bfcc55032a0b11602ff37beee9" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "0f7bf9a19b9c58f2b7610df7e84f0ac3a71c631e7b53f78e" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "8dcea680a17583ee502ba38a3c368651890ffbccdc49a8cc" },
        { eightdigits, "1c14795529fd9f207a958f84c52f11e887fa0cabdfd91bfd" },
        { std::string(1000000, 'a'), "6db0e2729cbead93d715c6a7d36302e9b3cee0d2bc314b41" },
    };
    for(const auto &c : cases)
    {
        EXPECT_EQ(tigerstandard(c.msg), c.digest) << "length " << c.msg.size();
        char hex[49];
        // tigerhexhash gets no length and so reads up to the terminator, which suits these
        // messages as none contains a zero byte.
        ASSERT_TRUE(tigerhexhash(c.msg.c_str(), hex));
        EXPECT_EQ(hex, swapnibbles(c.digest));
    }
    char hex[49];
    // The fill shows whether the function writes the terminator at index 48 itself. The expected
    // text is spelled out, so this check does not depend on swapnibbles.
    memset(hex, 'x', sizeof(hex));
    tigerhexhash("abc", hex);
    EXPECT_STREQ(hex, "a2ba41488e1c852ffb8b5cff145ba725159231c159b7f539");
}

TEST(tiger, everylengthagreeswithrhash)
{
    // Lengths 0..200 cross every padding boundary (55, 56, 63, 64, 119, 120,
    // 127, 128, ...); a long odd-sized message checks the block loop.
    std::mt19937 rng(1234);
    std::string data(70001, '\0');
    for(char &c : data) c = char(rng());
    std::vector<int> lengths;
    for(int n = 0; n <= 200; n++) lengths.push_back(n);
    lengths.push_back(int(data.size()));

    std::string command = "rhash -p '%{tiger}\\n'";
    std::vector<std::string> files;
    for(int n : lengths)
    {
        std::string name = testing::TempDir() + "crypto_tiger_" + std::to_string(n);
        std::ofstream(name, std::ios::binary).write(data.data(), n);
        files.push_back(name);
        command += " '" + name + "'";
    }
    // One rhash call covers all the files. They are removed before any check, so a failed
    // assertion leaves none behind.
    std::string out = commandoutput(command + " 2>/dev/null");
    for(const std::string &f : files) remove(f.c_str());
    // Each file gives one line of 48 digits and a newline. Checking the total first also catches a
    // missing rhash before the output is cut up.
    ASSERT_EQ(out.size(), lengths.size() * 49) << "rhash output: " << out.substr(0, 200);
    for(size_t i = 0; i < lengths.size(); i++)
    {
        EXPECT_EQ(tigerstandard(data.substr(0, lengths[i])), out.substr(49 * i, 48)) << "length " << lengths[i];
    }
}

TEST(tiger, negativelengthhashesnothing)
{
    uint64_t d[3];
    tigerhash(reinterpret_cast<const uchar *>("abc"), -5, d);
    // A negative length gives the digest of the empty message.
    EXPECT_EQ(standardhex(d), "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3");
}

TEST(bignum, parsehexandappendhex)
{
    // A null hex means the input itself should come back: 52 digits fill 13 digits of 16 bits
    // exactly. One more gives zero and not a truncated number, even if the text is all zeros.
    // Leading zeros within the limit do not add to the length.
    struct { std::string in; int len; const char *hex; } cases[] = {
        { "", 0, "" },
        { "g12", 0, "" },
        { "+12", 0, "" },
        { "000000000001", 1, "0001" },
        { "12g", 1, "0012" },
        { "12 34", 1, "0012" },
        { "AbCdEf", 2, "00abcdef" },
        { "10000", 2, "00010000" },
        { std::string(52, 'f'), 13, nullptr },
        { std::string(53, 'f'), 0, "" },
        { std::string(60, '0'), 0, "" },
    };
    for(const auto &c : cases)
    {
        bignum n;
        n.len = 5; // a stale value must not leak through
        n.parsehex(c.in.c_str());
        EXPECT_EQ(n.len, c.len) << c.in;
        EXPECT_EQ(tohex(n), c.hex ? std::string(c.hex) : c.in) << c.in;
    }
}

TEST(bignum, addsubandshift)
{
    bignum p = curveprime, sum, back;
    sum.add(p, p);
    // Twice a 192-bit value needs 193 bits and so a 13th digit.
    EXPECT_EQ(sum.len, 13);
    expectvalue(sum, "1fffffffffffffffffffffffffffffffdfffffffffffffffe");
    back.sub(sum, p);
    EXPECT_TRUE(back == p);
    // Destination and both operands are the same object here, so the digits must be read before
    // they are overwritten.
    back.sub(back, back);
    EXPECT_TRUE(back.iszero());

    // The input has 57 significant bits: a shift by 56 leaves 1 and a shift by 57 leaves nothing.
    // Zero and negative shifts change nothing.
    struct { const char *in; int shift; const char *out; } shifts[] = {
        { "123456789abcdef", 0, "123456789abcdef" },
        { "123456789abcdef", -3, "123456789abcdef" },
        { "123456789abcdef", 4, "123456789abcde" },
        { "123456789abcdef", 17, "91a2b3c4d5" },
        { "123456789abcdef", 32, "1234567" },
        { "123456789abcdef", 56, "1" },
        { "123456789abcdef", 57, "" },
        { "123456789abcdef", 64, "" },
        { "123456789abcdef", 1000, "" },
    };
    for(const auto &s : shifts)
    {
        bignum n = fromhex(s.in);
        n.rshift(s.shift);
        expectvalue(n, s.out);
    }

    // Modular add and subtract wrap around p.
    bignum one, pm1, r;
    one.setsmall(1);
    pm1.sub(p, one);
    r.addmodp(pm1, one);
    EXPECT_TRUE(r.iszero());
    // The sum is 2p - 2, and one subtraction of p gives p - 2, which ends in fffd.
    r.addmodp(pm1, pm1);
    expectvalue(r, "fffffffffffffffffffffffffffffffefffffffffffffffd");
    bignum zero;
    // 0 - 1 must borrow p and give p - 1.
    r.submodp(zero, one);
    EXPECT_TRUE(r == pm1);
}

TEST(bignum, mulmodpagreeswithreference)
{
    std::mt19937_64 rng(77);
    std::vector<bignum> values;
    // These values sit on digit and word edges, such as 2^16 - 1 and 2^16, or 2^64 - 1 and 2^64,
    // and go up to p - 1, where carries and the final reduction are most likely to go wrong.
    for(const char *h : { "0", "1", "2", "ffff", "10000", "ffffffffffffffff", "10000000000000000",
                          "fffffffffffffffffffffffffffffffefffffffffffffffe", "fffffffffffffffffffffffffffffffeffffffffffffff00",
                          "ffffffffffffffff0000000000000000ffffffffffffffff", "ffffffffffffffffffffffffffffffff" })
    {
        values.push_back(fromhex(h));
    }
    for(int i = 0; i < 40; i++) values.push_back(randomfield(rng));
    // At most 47 digits keeps these below p without a redraw and adds operands of many lengths.
    for(int i = 0; i < 10; i++) values.push_back(fromhex(randomhex(rng, 1 + int(rng() % 47))));
    // All 61 values are paired with each other in both orders, 3721 products in total.
    for(const bignum &a : values) for(const bignum &b : values)
    {
        bignum r;
        r.mulmodp(a, b);
        expectvalue(r, referencemulmod(a, b));
        // One wrong product usually means many, so the test ends at the first.
        if(HasFailure()) return;
    }
    // The destination may be an operand.
    bignum a = values[20], b = values[21], want;
    want.mulmodp(a, b);
    a.mulmodp(a, b);
    EXPECT_TRUE(a == want);
}

TEST(bignum, inverseandsquareroot)
{
    bignum one, zero, pm1, r;
    one.setsmall(1);
    pm1.sub(curveprime, one);

    ASSERT_TRUE(r.modinverse(one));
    EXPECT_TRUE(r.isone());
    ASSERT_TRUE(r.modinverse(pm1));
    // p - 1 stands for -1, which is its own inverse.
    EXPECT_TRUE(r == pm1);
    r = fromhex("1234");
    // Zero has no inverse. The call must say so and leave the old value in the destination, as a
    // failed modsqrt does further down.
    EXPECT_FALSE(r.modinverse(zero));
    expectvalue(r, "1234");

    ASSERT_TRUE(r.modsqrt(zero));
    EXPECT_TRUE(r.iszero());
    r = fromhex("1234");
    EXPECT_FALSE(r.modsqrt(pm1)); // -1 is no square, as p = 3 mod 4
    expectvalue(r, "1234");

    std::mt19937_64 rng(5);
    for(int i = 0; i < 30; i++)
    {
        bignum a = randomfield(rng), inv, check, neg, root;
        if(a.iszero()) continue;
        ASSERT_TRUE(inv.modinverse(a));
        check.mulmodp(a, inv);
        EXPECT_TRUE(check.isone()) << tohex(a);

        // Exactly one of a and -a is a square; its root squares back to it.
        neg.sub(curveprime, a);
        bool asquare = root.modsqrt(a);
        if(asquare)
        {
            check.mulmodp(root, root);
            EXPECT_TRUE(check == a) << tohex(a);
        }
        bool negsquare = root.modsqrt(neg);
        if(negsquare)
        {
            check.mulmodp(root, root);
            EXPECT_TRUE(check == neg) << tohex(a);
        }
        EXPECT_NE(asquare, negsquare) << tohex(a);

        // a^(p-1) = 1 (Fermat), and a^0 = 1.
        bignum e, pw;
        e.sub(curveprime, one);
        pw.modpow(a, e);
        EXPECT_TRUE(pw.isone());
        pw.modpow(a, zero);
        EXPECT_TRUE(pw.isone());
    }
}

TEST(ecpoint, constantsandsmallmultiples)
{
    EXPECT_EQ(tohex(curveprime), primehex);
    EXPECT_TRUE(pointatinfinity.isinfinity());
    EXPECT_TRUE(pointatinfinity.x.isone() && pointatinfinity.y.isone());
    EXPECT_EQ(affinehex(curvegenerator), pointhex(gxhex, gyhex));
    EXPECT_TRUE(curvegenerator.z.isone());

    bignum k;
    ecpoint p = curvegenerator;
    k.setsmall(1);
    p.multiply(k);
    EXPECT_EQ(affinehex(p), pointhex(gxhex, gyhex));

    // Reaches 2G in three ways. Adding a point to itself is the delicate one: the general addition
    // formula breaks down for equal points, so addpoint has to notice this and double instead.
    ecpoint twice = curvegenerator, doubled = curvegenerator, added = curvegenerator;
    k.setsmall(2);
    twice.multiply(k);
    doubled.doublepoint();
    added.addpoint(curvegenerator);
    EXPECT_EQ(affinehex(twice), affinehex(doubled));
    EXPECT_EQ(affinehex(twice), affinehex(added));

    // Sums of points that are not affine: 3G + 5G = 8G; P + (-P) = infinity.
    ecpoint three = curvegenerator, five = curvegenerator, eight = curvegenerator;
    k.setsmall(3);
    three.multiply(k);
    k.setsmall(5);
    five.multiply(k);
    k.setsmall(8);
    eight.multiply(k);
    // If these points were affine, the sum below would not test the handling of z, so that is
    // ruled out first.
    ASSERT_FALSE(three.z.isone());
    ASSERT_FALSE(five.z.isone());
    ecpoint sum = three;
    sum.addpoint(five);
    EXPECT_EQ(affinehex(sum), affinehex(eight));
    ecpoint self = three;
    // The argument is the point being changed, so addpoint must not read it after starting to
    // overwrite it.
    self.addpoint(self);
    ecpoint six = curvegenerator;
    k.setsmall(6);
    six.multiply(k);
    EXPECT_EQ(affinehex(self), affinehex(six));
    ecpoint minusthree = three;
    minusthree.toaffine();
    // The negative of (x, y) is (x, p - y). The affine copy has z = 1 while three does not, so the
    // addition has to recognise the opposite point across two different representations.
    minusthree.y.sub(curveprime, minusthree.y);
    ecpoint none = three;
    none.addpoint(minusthree);
    EXPECT_TRUE(none.isinfinity());
    // Infinity is the neutral element, so adding five must simply give five.
    none.addpoint(five);
    EXPECT_EQ(affinehex(none), affinehex(five));

    // Zero and the group order give the point at infinity; n - 1 gives -G.
    ecpoint z = curvegenerator;
    k.setzero();
    z.multiply(k);
    EXPECT_TRUE(z.isinfinity());
    // The point at infinity has no affine form, and the conversion must leave it as it is, with x
    // still one.
    z.toaffine();
    EXPECT_TRUE(z.x.isone());
    ecpoint n = curvegenerator;
    n.multiply(fromhex(orderhex));
    EXPECT_TRUE(n.isinfinity());
    bignum one, nm1;
    one.setsmall(1);
    nm1.sub(fromhex(orderhex), one);
    ecpoint minusg = curvegenerator;
    minusg.multiply(nm1);
    bignum negy;
    negy.sub(curveprime, curvegenerator.y);
    EXPECT_EQ(affinehex(minusg), tohex(curvegenerator.x) + "/" + tohex(negy));

    // y from x with either parity.
    ecpoint s;
    s.x = curvegenerator.x;
    // The two solutions for an x are y and p - y. Since p is odd, one is even and the other odd,
    // so a single parity flag picks between them.
    ASSERT_TRUE(s.solvey(curvegenerator.y.isodd()));
    EXPECT_TRUE(s.y == curvegenerator.y);
    ASSERT_TRUE(s.solvey(!curvegenerator.y.isodd()));
    EXPECT_TRUE(s.y == negy);
}

TEST(ecpoint, multiplesofgeneratormatchopenssl)
{
    std::mt19937_64 rng(2024);
    // The fixed scalars cover 1, 2, a short one, the group order minus 1, and a long run of set
    // bits.
    std::vector<std::string> scalars = {
        "000000000000000000000000000000000000000000000001",
        "000000000000000000000000000000000000000000000002",
        "0000000000000000000000000000000000000000deadbeef",
        "ffffffffffffffffffffffff99def836146bc9b1b4d22830",
        "7fffffffffffffffffffffffffffffffffffffffffffffff",
    };
    for(int i = 0; i < 10; i++)
    {
        std::string s = randomhex(rng, 48);
        s[0] = "0123456789abcde"[rng() % 15]; // stays below the group order
        scalars.push_back(s);
    }
    for(const std::string &s : scalars)
    {
        std::string want = opensslpublic(s);
        // An empty text means the tool failed, which is reported apart from a wrong point.
        ASSERT_FALSE(want.empty()) << "openssl could not derive the point of " << s;
        ecpoint p = curvegenerator;
        p.multiply(fromhex(s));
        EXPECT_EQ(affinehex(p), want) << "scalar " << s;
    }
}

TEST(authkeys, keypairfromsecret)
{
    const char *secret = "correct horse battery staple";
    growarray<char> priv1, pub1, priv2, pub2;
    makekeypair(secret, priv1, pub1);
    // The same secret has to give the same pair again, as nothing random may enter the derivation.
    makekeypair(secret, priv2, pub2);
    EXPECT_EQ(text(priv1), text(priv2));
    EXPECT_EQ(text(pub1), text(pub2));
    // 48 digits and the terminator, which counts towards the length.
    EXPECT_EQ(priv1.length, 49);
    EXPECT_EQ(priv1.buf[priv1.length - 1], '\0');
    EXPECT_EQ(pub1.buf[pub1.length - 1], '\0');

    // The private key is the digest read as a little-endian number: rhash's
    // byte order reversed.
    std::string digest = commandoutput(std::string("printf '%s' '") + secret + "' | rhash --tiger - 2>/dev/null").substr(0, 48);
    ASSERT_EQ(digest.size(), 48u);
    std::string reversed;
    // Goes from byte 23 down to byte 0, taking two digits at a time so that the digits within a
    // byte keep their order.
    for(int i = 23; i >= 0; i--) reversed += digest.substr(2 * i, 2);
    EXPECT_EQ(text(priv1), reversed);

    // The public key is k G as OpenSSL derives it: sign by y's parity, then x.
    std::string point = opensslpublic(reversed);
    ASSERT_FALSE(point.empty());
    std::string x = point.substr(0, point.find('/')), y = point.substr(point.find('/') + 1);
    // An odd y gives '-' and an even y gives '+'; with x this is enough to rebuild the point.
    EXPECT_EQ(text(pub1), std::string(fromhex(y).isodd() ? "-" : "+") + x);

    growarray<char> pub3;
    ASSERT_TRUE(pubkeyfromprivtext(priv1.buf, pub3));
    EXPECT_EQ(text(pub3), text(pub1));
    growarray<char> prefixed;
    prefixed.add('#');
    // The key is appended to what the array already holds, and the returned pointer is the start
    // of the array, not of the key.
    const char *all = pubkeytext(fromhex(text(priv1)), prefixed);
    EXPECT_EQ(all, prefixed.buf);
    EXPECT_EQ(std::string(all), "#" + text(pub1));

    growarray<char> none;
    // An empty private key is refused and nothing is written to the output.
    EXPECT_FALSE(pubkeyfromprivtext("", none));
    EXPECT_EQ(none.length, 0);
}

TEST(authkeys, challengeanswered)
{
    growarray<char> privA, pubA, privB, pubB;
    makekeypair("first player's secret", privA, pubA);
    makekeypair("second player's secret", privB, pubB);
    ecpoint *keyA = pubkeyfromtext(pubA.buf);
    ASSERT_TRUE(keyA);
    EXPECT_TRUE(keyA->z.isone());

    growarray<char> challenge, again;
    // The challenge text is what the player gets, while the returned number is the answer to
    // compare with later. The caller owns that number and gives it back with releaseanswer.
    bignum *expected = makechallenge(*keyA, challenge);
    ASSERT_TRUE(expected);
    bignum *other = makechallenge(*keyA, again);
    EXPECT_NE(text(challenge), text(again)) << "secrets repeat";
    // The challenge is itself a well-formed curve point.
    ecpoint *c = pubkeyfromtext(challenge.buf);
    EXPECT_TRUE(c);
    releasepubkey(c);

    growarray<char> answerA, answerB;
    ASSERT_TRUE(solvechallenge(privA.buf, challenge.buf, answerA));
    // Solving with the wrong key still succeeds and yields an answer; only the comparison with the
    // expected number exposes it.
    ASSERT_TRUE(solvechallenge(privB.buf, challenge.buf, answerB));
    EXPECT_TRUE(answermatches(answerA.buf, *expected));
    EXPECT_FALSE(answermatches(answerB.buf, *expected));
    EXPECT_FALSE(answermatches(answerA.buf, *other));

    // Leading zeros and trailing text do not matter; empty or non-hex never matches.
    EXPECT_TRUE(answermatches(("0000" + text(answerA)).c_str(), *expected));
    EXPECT_TRUE(answermatches((text(answerA) + " tail").c_str(), *expected));
    for(const char *bad : { "", " ", "zz", "-0" }) EXPECT_FALSE(answermatches(bad, *expected)) << bad;
    bignum zero;
    // Text that holds no number parses as zero, so without a check of its own it would match an
    // expected answer of zero. The same goes for 53 zeros, which exceed the digit limit, while a
    // plain "0" is a real zero and matches.
    EXPECT_FALSE(answermatches("", zero));
    EXPECT_FALSE(answermatches(std::string(53, '0').c_str(), zero));
    EXPECT_TRUE(answermatches("0", zero));

    // The key with its sign swapped is -K, whose challenges K's owner still answers.
    std::string swapped = text(pubA);
    swapped[0] = swapped[0] == '-' ? '+' : '-';
    // A point and its negative share x and differ only in y, so the swapped sign still names a
    // valid point.
    ecpoint *negA = pubkeyfromtext(swapped.c_str());
    ASSERT_TRUE(negA);
    EXPECT_FALSE(negA->y == keyA->y);
    growarray<char> challenge2, answer2;
    bignum *expected2 = makechallenge(*negA, challenge2);
    ASSERT_TRUE(solvechallenge(privA.buf, challenge2.buf, answer2));
    EXPECT_TRUE(answermatches(answer2.buf, *expected2));

    // Every answer and every key obtained above is released through the function for its kind.
    releaseanswer(expected);
    releaseanswer(other);
    releaseanswer(expected2);
    releasepubkey(keyA);
    releasepubkey(negA);
}

TEST(authkeys, malformedtextsrefused)
{
    // An x that is not on the curve, found among small values.
    std::string offcurve;
    for(int x = 1; x < 64 && offcurve.empty(); x++)
    {
        ecpoint p;
        p.x.setsmall(ushort(x));
        // solvey fails when no y exists for this x, so the first such x gives a well-formed text
        // that names no point.
        if(!p.solvey(false)) offcurve = "+" + tohex(p.x);
    }
    ASSERT_FALSE(offcurve.empty());

    growarray<char> priv, pub;
    makekeypair("someone", priv, pub);
    std::string goodx = text(pub).substr(1);
    // parsehex alone would accept the leading digits of some of these, as it reads "12g" as 12. A
    // key text must be right as a whole: a sign, hex digits to the very end, at most 48 of them,
    // and an x that is below p and on the curve. The prime itself tests that bound.
    const std::string bad[] = {
        "", "+", "-", goodx, "*" + goodx, "+" + goodx + " ", "+" + goodx + "0", "+xyz", "+ 12",
        "+" + std::string(49, '1'), "+" + std::string(200, 'f'), "+" + std::string(primehex), offcurve,
    };
    for(const std::string &t : bad)
    {
        EXPECT_EQ(pubkeyfromtext(t.c_str()), nullptr) << t;
        growarray<char> answer;
        // The marker shows that a refused challenge leaves the output array untouched, with its
        // length still 1.
        answer.add('!');
        EXPECT_FALSE(solvechallenge(priv.buf, t.c_str(), answer)) << t;
        EXPECT_EQ(answer.length, 1) << t;
    }
    // Well-formed: short x (x = 0 lies on the curve) and upper-case digits.
    ecpoint *zero = pubkeyfromtext("+0");
    EXPECT_TRUE(zero);
    releasepubkey(zero);
    std::string upper = text(pub);
    // toupper leaves the sign as it is, so only the hex letters change.
    for(char &ch : upper) ch = char(toupper(uchar(ch)));
    ecpoint *up = pubkeyfromtext(upper.c_str());
    ecpoint *orig = pubkeyfromtext(pub.buf);
    ASSERT_TRUE(up && orig);
    EXPECT_TRUE(up->x == orig->x && up->y == orig->y);
    releasepubkey(up);
    releasepubkey(orig);
}
