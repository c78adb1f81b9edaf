// Key pairs, challenges and answers as texts.
#include "shared/crypto.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "shared/channel.h"
#include "shared/tiger.h"

namespace
{
    bool ishexdigit(char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // The null is no hex digit, so the count stops at the end of the text at the latest.
    int hexrun(const char *text)
    {
        int n = 0;
        while(ishexdigit(text[n])) n++;
        return n;
    }

    // 24 bytes (a digest in its byte order) as twelve little-endian 16-bit
    // digits, digit 0 first.
    void numberfrombytes(bignum &n, const uchar bytes[24])
    {
        // The lower byte comes first: bytes 0x34, 0x12 become the digit 0x1234.
        for(int k = 0; k < 12; k++) n.digits[k] = ushort(bytes[2 * k] | (bytes[2 * k + 1] << 8));
        n.len = 12;
        n.normalize();
    }

    void numberfromdigest(bignum &n, const uint64_t digest[3])
    {
        uchar bytes[24];
        // Shifting takes each word's low byte first whatever the machine's byte order, so byte 0
        // is the low byte of digest[0] and byte 8 that of digest[1].
        for(int i = 0; i < 24; i++) bytes[i] = uchar(digest[i / 8] >> (8 * (i % 8)));
        numberfrombytes(n, bytes);
    }

    // A key or challenge text is a sign and 1 to 48 hex digits, nothing more.
    bool wellformedpointtext(const char *text)
    {
        if(text[0] != '+' && text[0] != '-') return false;
        int digits = hexrun(text + 1);
        return digits >= 1 && digits <= 48 && !text[1 + digits];
    }

    // Parses a well-formed point text into an affine curve point; false when
    // x is p or more or not the x of a curve point.
    bool pointfromtext(ecpoint &p, const char *text)
    {
        p.x.parsehex(text + 1);
        // An x on the curve leaves two candidates for y that differ in sign, and the leading
        // character picks one: "-" stands for the odd y.
        if(p.x >= curveprime || !p.solvey(text[0] == '-')) return false;
        p.z.setsmall(1);
        return true;
    }

    // Only x and the parity of y are written, so p must have gone through toaffine first.
    void appendpointtext(ecpoint &p, growarray<char> &out)
    {
        out.add(p.y.isodd() ? '-' : '+');
        p.x.appendhex(out);
        out.add('\0');
    }
}

// The public key is the generator multiplied by privkey. The text is appended but the result
// points at the start of out, so out must be empty on entry; growing it later may invalidate the
// pointer.
const char *pubkeytext(const bignum &privkey, growarray<char> &out)
{
    ecpoint key = curvegenerator;
    key.multiply(privkey);
    key.toaffine();
    appendpointtext(key, out);
    return out.buf;
}

// The private key is the hash of secret, so the same secret gives the same pair.
void makekeypair(const char *secret, growarray<char> &privtext, growarray<char> &pubtext)
{
    uint64_t digest[3];
    tigerhash(reinterpret_cast<const uchar *>(secret), int(strlen(secret)), digest);
    bignum privkey;
    numberfromdigest(privkey, digest);
    privkey.appendhex(privtext);
    privtext.add('\0');
    pubkeytext(privkey, pubtext);
}

bool pubkeyfromprivtext(const char *privtext, growarray<char> &out)
{
    if(!privtext[0]) return false;
    bignum privkey;
    privkey.parsehex(privtext);
    pubkeytext(privkey, out);
    return true;
}

// Null means either a malformed text, which prints a warning, or an x that gives no curve point,
// which prints nothing. The caller hands a key back to releasepubkey.
ecpoint *pubkeyfromtext(const char *pubtext)
{
    if(!wellformedpointtext(pubtext))
    {
        conprintf(conmsgwarning, "public key is not a sign and 1 to 48 hex digits: %.60s", pubtext);
        return nullptr;
    }
    ecpoint p;
    if(!pointfromtext(p, pubtext)) return nullptr;
    return new ecpoint(p);
}

void releasepubkey(ecpoint *pubkey)
{
    delete pubkey;
}

bignum *makechallenge(const ecpoint &pubkey, growarray<char> &challengetext)
{
    // The secret must be unguessable: whoever knows it computes the expected
    // answer from the public key alone.
    bignum secret;
    // Zero is drawn again, since zero times a point is the point at infinity, which has no x to
    // send or compare.
    do
    {
        uchar bytes[24];
        if(!platform::securerandom(bytes, sizeof(bytes)))
        {
            fputs("no cryptographic random source for authentication challenges\n", stderr);
            abort();
        }
        numberfrombytes(secret, bytes);
    }
    while(secret.iszero());

    // The answer is secret times the public key, and the challenge is secret times the generator.
    // Multiplying the challenge by the private key reaches the same point, so solvechallenge finds
    // this x without knowing secret.
    ecpoint answer = pubkey;
    answer.multiply(secret);
    answer.toaffine();
    ecpoint challenge = curvegenerator;
    challenge.multiply(secret);
    challenge.toaffine();
    appendpointtext(challenge, challengetext);
    // The caller keeps this expected x for answermatches and frees it with releaseanswer.
    return new bignum(answer.x);
}

void releaseanswer(bignum *answer)
{
    delete answer;
}

bool solvechallenge(const char *privtext, const char *challengetext, growarray<char> &answertext)
{
    ecpoint p;
    if(!wellformedpointtext(challengetext) || !pointfromtext(p, challengetext)) return false;
    bignum privkey;
    privkey.parsehex(privtext);
    p.multiply(privkey);
    p.toaffine();
    // Only x is sent, because makechallenge kept only x to compare with.
    p.x.appendhex(answertext);
    answertext.add('\0');
    return true;
}

bool answermatches(const char *answertext, const bignum &expected)
{
    int digits = hexrun(answertext);
    // One 16-bit digit takes four hex characters, so this bounds the number to what a bignum holds
    // before it is parsed.
    if(digits < 1 || digits > 4 * bignum::maxdigits) return false;
    bignum answer;
    answer.parsehex(answertext);
    return answer == expected;
}
