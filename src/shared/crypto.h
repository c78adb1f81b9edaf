// P-192 arithmetic and the players' authentication keys.
//
// Players prove who they are with key pairs on the NIST curve P-192
// (y^2 = x^3 - 3x + b modulo p = 2^192 - 2^64 - 1). A private key is a scalar
// k, the public key the point K = k G. The verifier picks a secret scalar s,
// sends the challenge point C = s G and expects x(s K); the player answers with
// x(k C), the same value because s K = s k G = k C.
//
// `bignum` is a small fixed-size unsigned integer of 16-bit digits with just
// the arithmetic the keys need; `ecpoint` a curve point in Jacobian
// coordinates. Both are plain values on the stack: nothing here allocates
// except the heap records the key operations hand to their callers. Scalars
// are used as they are, never reduced by the group order.
//
// Key, challenge and answer texts are lowercase hex, four characters per
// 16-bit digit, most significant first; key and challenge texts carry a sign
// in front, '-' for an odd y and '+' for an even one.
//
// Main thread only (the Tiger S-boxes under the keys are built without a lock).
#pragma once

#include "shared/containers.h"

struct bignum
{
    enum { maxdigits = 13 };

    // Digits in use (0 for zero), least significant first. A field value has
    // at most 12 digits; the 13th takes the carry of a sum before reduction.
    int len = 0;
    ushort digits[maxdigits];

    bool iszero() const { return len == 0; }
    bool isone() const { return len == 1 && digits[0] == 1; }
    // Bit 0 of the lowest digit; zero counts as even.
    bool isodd() const { return len > 0 && (digits[0] & 1); }
    void setzero() { len = 0; }
    void setsmall(ushort v)
    {
        digits[0] = v;
        len = v ? 1 : 0;
    }
    // Drops leading zero digits so the top digit in use is non-zero.
    void normalize() { while(len > 0 && !digits[len - 1]) len--; }

    // Negative, zero or positive as a is below, equal to or above b.
    static int compare(const bignum &a, const bignum &b);
    bool operator==(const bignum &o) const { return compare(*this, o) == 0; }
    bool operator!=(const bignum &o) const { return compare(*this, o) != 0; }
    bool operator<(const bignum &o) const { return compare(*this, o) < 0; }
    bool operator>=(const bignum &o) const { return compare(*this, o) >= 0; }

    // Reads the leading run of hex digits of text (either case); the first
    // other character ends it. No digits, or more than 52, give zero.
    void parsehex(const char *text);
    // Appends four lowercase hex characters per digit, most significant
    // first (so up to three leading '0's); zero appends nothing. No NUL.
    void appendhex(growarray<char> &out) const;

    // In all of the following the destination (this) may be an operand.
    // a + b and a - b without reduction; sub needs a >= b.
    void add(const bignum &a, const bignum &b);
    void sub(const bignum &a, const bignum &b);
    // Arithmetic modulo p on operands below p; results are below p.
    void addmodp(const bignum &a, const bignum &b);
    void submodp(const bignum &a, const bignum &b);
    void mulmodp(const bignum &a, const bignum &b);
    // Divides by 2^n in place, dropping the bits shifted out; n <= 0 does nothing.
    void rshift(int n);
    // base^exponent modulo p (exponent 0 gives 1).
    void modpow(const bignum &base, const bignum &exponent);
    // A square root of a modulo p; false (this unchanged) when a is not a square.
    bool modsqrt(const bignum &a);
    // The inverse of a modulo p; false (this unchanged) when a is zero.
    bool modinverse(const bignum &a);
};

struct ecpoint
{
    // Stands for the affine point (x / z^2, y / z^3); z = 0 is the point at
    // infinity, kept as (1, 1, 0). Affine form has z = 1.
    bignum x, y, z;

    bool isinfinity() const { return z.iszero(); }
    void setinfinity();

    // In place: the point plus itself, the point plus other, the point times
    // a scalar (result in Jacobian form).
    void doublepoint();
    void addpoint(const ecpoint &other);
    void multiply(const bignum &scalar);
    // Brings the point to z = 1; the point at infinity stays (its x reads 1).
    void toaffine();
    // Sets y from x (which must be below p) with the requested parity. False,
    // with y = 0, when x is not the x of a curve point. z is not touched.
    bool solvey(bool odd);
};

// The curve's published constants, parsed at static initialisation.
extern const ecpoint pointatinfinity;
extern const bignum curveprime;
extern const bignum curveb;
extern const ecpoint curvegenerator;

// Derives a key pair from a secret the user types: the private key is the
// Tiger digest of the text read as a little-endian number. Appends the private
// key text (with its NUL) to privtext and the public key text to pubtext.
void makekeypair(const char *secret, growarray<char> &privtext, growarray<char> &pubtext);

// Appends the public key text of a private key, NUL included, and returns
// out's element pointer.
const char *pubkeytext(const bignum &privkey, growarray<char> &out);

// Appends the public key text for a private key text; false (nothing
// appended) for an empty text.
bool pubkeyfromprivtext(const char *privtext, growarray<char> &out);

// A new affine point owned by the caller (free it with releasepubkey), or
// null when the text is not a sign and 1 to 48 hex digits (with a console
// warning) or names no curve point.
ecpoint *pubkeyfromtext(const char *pubtext);
void releasepubkey(ecpoint *pubkey);

// Makes a challenge for a public key with a fresh secret from the kernel's
// cryptographic random source. Appends the challenge text (NUL included) and
// returns the expected answer, owned by the caller until releaseanswer.
bignum *makechallenge(const ecpoint &pubkey, growarray<char> &challengetext);
void releaseanswer(bignum *answer);

// Appends the answer to a challenge text for a private key text, NUL
// included. False, nothing appended, when the challenge names no curve point
// or is not a sign and 1 to 48 hex digits.
bool solvechallenge(const char *privtext, const char *challengetext, growarray<char> &answertext);

// True when the answer text's value equals the expected answer. Leading zeros
// and anything after the hex digits do not matter; a text that does not begin
// with a hex digit, or has more than 52 of them, never matches.
bool answermatches(const char *answertext, const bignum &expected);
