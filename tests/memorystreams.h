// Streams over memory for tests and fuzz harnesses: a reader of bytes that
// stay the caller's (optionally followed by `pad` zero bytes, as a file that
// claims more than it holds reads on), and a writer keeping what is written.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "shared/stream.h"

struct memorysource : stream
{
    std::string kept;   // the bytes, when given as a string
    const uint8_t *data;
    size_t size, pos = 0, padded;
    memorysource(const void *d, size_t n, size_t pad = 0) : data(static_cast<const uint8_t *>(d)), size(n), padded(n + pad) {}
    explicit memorysource(std::string bytes)
        : kept(std::move(bytes)), data(reinterpret_cast<const uint8_t *>(kept.data())), size(kept.size()), padded(size)
    {
    }
    memorysource(const memorysource &) = delete;
    memorysource &operator=(const memorysource &) = delete;
    bool close() override { return true; }
    bool atend() override { return pos >= padded; }
    size_t read(void *out, size_t n) override
    {
        size_t take = n < padded - pos ? n : padded - pos;
        size_t real = pos >= size ? 0 : take < size - pos ? take : size - pos;
        uint8_t *dst = static_cast<uint8_t *>(out);
        if(real) memcpy(dst, data + pos, real);
        if(take > real) memset(dst + real, 0, take - real);
        pos += take;
        return take;
    }
};

struct memorysink : stream
{
    std::string bytes;
    bool close() override { return true; }
    bool atend() override { return true; }
    size_t write(const void *buf, size_t n) override
    {
        bytes.append(static_cast<const char *>(buf), n);
        return n;
    }
};
