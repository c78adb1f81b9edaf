// Authentication key texts and curve points: the input holds up to three
// lines, a public key or challenge text, a private key text and an answer
// text. The first is read as a point; a challenge made for it must be
// answered correctly by the second whenever the second is its private key,
// and the third is checked against that challenge's answer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzzinit.h"
#include "shared/crypto.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string lines[3];
    size_t at = 0;
    for(int i = 0; i < 3 && at <= size; i++)
    {
        const void *nl = i < 2 ? memchr(data + at, '\n', size - at) : nullptr;
        size_t end = nl ? size_t(static_cast<const uint8_t *>(nl) - data) : size;
        lines[i].assign(reinterpret_cast<const char *>(data + at), end - at);
        at = end + 1;
    }
    const char *pubtext = lines[0].c_str(), *privtext = lines[1].c_str(), *answertext = lines[2].c_str();

    // The public key made from a private key text names a curve point
    // unless the text reads as zero (no leading hex digits, or too many),
    // which makes the point at infinity.
    bignum privvalue;
    privvalue.parsehex(privtext);
    growarray<char> frompriv;
    ecpoint *own = nullptr;
    if(pubkeyfromprivtext(privtext, frompriv) && !(own = pubkeyfromtext(frompriv.buf)) && !privvalue.iszero()) abort();
    growarray<char> answer;
    solvechallenge(privtext, pubtext, answer);

    ecpoint *key = pubkeyfromtext(pubtext);
    if(!key)
    {
        releasepubkey(own);
        return 0;
    }
    growarray<char> challenge;
    bignum *expected = makechallenge(*key, challenge);
    answermatches(answertext, *expected);
    if(own && own->x == key->x && own->y == key->y)
    {
        growarray<char> reply;
        if(!solvechallenge(privtext, challenge.buf, reply) || !answermatches(reply.buf, *expected)) abort();
    }
    releasepubkey(own);
    releaseanswer(expected);
    releasepubkey(key);
    return 0;
}
