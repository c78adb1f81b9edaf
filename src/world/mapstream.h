// A read-ahead buffer over a map's gzip stream: the map readers take a few
// bytes at a time, and inflating each of them separately costs more than
// the data itself. The checksum is the gzip stream's, which has seen the
// read-ahead too: a map ends with its last block, so at the end it covers
// the whole file.
#pragma once

#include "shared/stream.h"

#include <cstring>

struct mapreadstream : stream
{
    stream *src;
    uchar buf[65536];
    size_t pos = 0, len = 0;

    explicit mapreadstream(stream *s) : src(s) {}
    ~mapreadstream() override { delete src; }

    bool close() override { return src->close(); }
    bool atend() override { return pos >= len && src->atend(); }
    uint runningcrc() override { return src->runningcrc(); }
    bool seek(offset to, int whence = SEEK_SET) override
    {
        if(to != 0 || whence != SEEK_END) return false;
        pos = len = 0;
        return src->seek(to, whence);
    }
    size_t read(void *out, size_t n) override
    {
        uchar *dst = static_cast<uchar *>(out);
        size_t done = 0;
        while(done < n)
        {
            if(pos >= len)
            {
                if(n - done >= sizeof(buf)) return done + src->read(dst + done, n - done);
                pos = 0;
                len = src->read(buf, sizeof(buf));
                if(!len) break;
            }
            size_t take = minimum(n - done, len - pos);
            memcpy(dst + done, buf + pos, take);
            pos += take;
            done += take;
        }
        return done;
    }
    int getchar() override { return pos < len ? buf[pos++] : stream::getchar(); }
};

// The writing side: small writes gathered before they reach the deflater.
// close reports a failed write as well as a failed close.
struct mapwritestream : stream
{
    stream *dst;
    uchar buf[65536];
    size_t len = 0;
    bool failed = false;

    explicit mapwritestream(stream *s) : dst(s) {}
    ~mapwritestream() override { delete dst; }

    bool drain()
    {
        if(len && dst->write(buf, len) != len) failed = true;
        len = 0;
        return !failed;
    }
    bool close() override
    {
        drain();
        bool ok = dst->close();
        return ok && !failed;
    }
    bool atend() override { return false; }
    size_t write(const void *data, size_t n) override
    {
        if(n >= sizeof(buf))
        {
            drain();
            if(dst->write(data, n) != n) failed = true;
            return n;
        }
        if(len + n > sizeof(buf)) drain();
        memcpy(buf + len, data, n);
        len += n;
        return n;
    }
    bool putchar(int c) override
    {
        if(len >= sizeof(buf)) drain();
        buf[len++] = uchar(c);
        return true;
    }
};
