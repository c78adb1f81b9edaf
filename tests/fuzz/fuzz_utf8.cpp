// UTF-8 conversion: the input is decoded into the game's character set with
// an output room picked by its first byte, in place and not, and the two must
// agree; the decoded text must come back unchanged through the encoder and
// the decoder; the input as a file goes through the UTF-8 text stream and the
// whole-file reader, and the decoded text through the received-text filter.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzzinit.h"
#include "shared/charset.h"
#include "shared/stream.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!size) return 0;
    const uchar *src = data + 1;
    size_t srclen = size - 1;
    size_t room = data[0] == 0xFF ? srclen : data[0] % (srclen + 1);

    std::vector<uchar> out(room + 1), inplace(src, src + srclen);
    size_t carry = 0, inplacecarry = 0;
    size_t n = utf8tocharset(out.data(), room, src, srclen, &carry);
    if(n > room || carry > srclen) abort();
    size_t m = utf8tocharset(inplace.data(), minimum(room, srclen), inplace.data(), srclen, &inplacecarry);
    if(room <= srclen && (m != n || inplacecarry != carry || (n && memcmp(out.data(), inplace.data(), n)))) abort();

    // Without colour codes the text survives the trip to UTF-8 and back.
    std::vector<uchar> text;
    for(size_t i = 0; i < n; i++) if(out[i] != COLOURCODE) text.push_back(out[i]);
    std::vector<uchar> utf(2 * text.size() + 1), back(text.size() + 1);
    size_t used = 0;
    size_t ulen = charsettoutf8(utf.data(), utf.size(), text.data(), text.size(), &used);
    if(used != text.size()) abort();
    size_t blen = utf8tocharset(back.data(), back.size(), utf.data(), ulen);
    if(blen != text.size() || (blen && memcmp(back.data(), text.data(), blen))) abort();

    std::vector<char> cleaned(n + 1), raw(out.begin(), out.begin() + n);
    raw.push_back('\0');
    sanitizetext(cleaned.data(), raw.data(), data[0] & 1, data[0] & 2, n);

    fuzz::writehomefile("fuzz.txt", src, srclen);
    if(stream *f = openutf8stream("fuzz.txt", "r"))
    {
        char line[64];
        while(f->getline(line, sizeof(line))) {}
        delete f;
    }
    size_t len = 0;
    if(char *whole = loadutf8text("fuzz.txt", &len))
    {
        if(strlen(whole) > len) abort();
        if(stream *f = openutf8stream("fuzzout.txt", "w"))
        {
            f->write(whole, len);
            if(!f->close()) abort();
            delete f;
        }
        deletearray(whole);
    }
    return 0;
}
