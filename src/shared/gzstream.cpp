// gzip streams: raw deflate with the gzip header and trailer done here, so the
// header size is known and a backward seek can restart inflation cheaply.
//
// Reading checks each member's trailer (CRC-32 and length) as the member ends
// and goes on into the members that follow, as gzip does; a mismatch is a
// read error, so damaged data never passes for good.
#include <zlib.h>

#include <cstring>

#include "script/script.h"
#include "shared/channel.h"
#include "shared/streamlocal.h"

VAR(dbggz, 0, 0, 1);

namespace
{
    enum { gzbufsize = 16384, gzskipsize = 512 };

    // gzip header flag bits.
    enum { gzheadercrc = 0x02, gzextra = 0x04, gzname = 0x08, gzcomment = 0x10, gzreserved = 0xE0 };

    struct gzstream : stream
    {
        stream *file = nullptr;
        z_stream zfile;
        uchar *buf = nullptr;
        bool reading = false, writing = false, autoclose = false;
        // A write or the finish failed (the output is incomplete), or a
        // member's trailer did not match what was read.
        bool failed = false;
        bool decoding = false;   // opened for reading
        uint crc = 0;            // writing: CRC-32 of all input
        uint headersize = 0;     // inner-stream offset of the first member's deflate data

        // Reading: the CRC-32 of the members before the current one, and the
        // current member's CRC-32 and length; the bytes delivered in all.
        uint crcbefore = 0, membercrc = 0;
        unsigned long long membersize = 0;
        offset delivered = 0;
        // Every input byte since the first member's data began is still in
        // the buffer from here on: a seek back rewinds without reading.
        bool rewindable = false;
        size_t datastart = 0;

        gzstream() { memset(&zfile, 0, sizeof(zfile)); }
        ~gzstream() override { close(); }

        bool openwrite(stream *f, bool ac)
        {
            file = f;
            autoclose = ac;
            if(deflateInit2(&zfile, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
            writing = true;
            buf = new uchar[gzbufsize];
            crc = crc32(0, nullptr, 0);
            static const uchar header[10] = { 0x1F, 0x8B, Z_DEFLATED, 0, 0, 0, 0, 0, 0, 3 };
            if(file->write(header, sizeof(header)) != sizeof(header))
            {
                stopwriting();
                return false;
            }
            zfile.next_out = buf;
            zfile.avail_out = gzbufsize;
            return true;
        }

        bool openread(stream *f, bool ac)
        {
            file = f;
            autoclose = ac;
            if(inflateInit2(&zfile, -MAX_WBITS) != Z_OK) return false;
            reading = decoding = true;
            buf = new uchar[gzbufsize];
            restartcrc();
            readbuf(10);
            if(readbyte() != 0x1F || readbyte() != 0x8B || !checkheader())
            {
                stopreading();
                return false;
            }
            offset pos = file->position();
            if(pos < zfile.avail_in) return false;
            headersize = uint(pos - zfile.avail_in);
            rewindable = true;
            datastart = zfile.next_in - buf;
            return zfile.avail_in > 0 || !file->atend();
        }

        void restartcrc()
        {
            crcbefore = membercrc = crc32(0, nullptr, 0);
            membersize = 0;
        }

        // Refills the empty input buffer with up to n bytes.
        void readbuf(size_t n)
        {
            rewindable = false;
            zfile.next_in = buf;
            zfile.avail_in = uInt(file->read(buf, n));
        }

        int readbyte()
        {
            if(!zfile.avail_in) readbuf(gzskipsize);
            if(!zfile.avail_in) return -1;
            zfile.avail_in--;
            return *zfile.next_in++;
        }

        bool skipbytes(size_t n)
        {
            size_t inbuf = minimum(n, size_t(zfile.avail_in));
            zfile.next_in += inbuf;
            zfile.avail_in -= uInt(inbuf);
            return n == inbuf || file->seek(offset(n - inbuf), SEEK_CUR);
        }

        bool skipstring()
        {
            int c;
            while((c = readbyte()) > 0);
            return c == 0;
        }

        // A member's header from its method byte on (the magic bytes read).
        bool checkheader()
        {
            if(readbyte() != Z_DEFLATED) return false;
            int flags = readbyte();
            if(flags < 0 || flags & gzreserved) return false;
            if(!skipbytes(6)) return false;
            if(flags & gzextra)
            {
                int lo = readbyte(), hi = readbyte();
                if(lo < 0 || hi < 0 || !skipbytes(size_t(lo | (hi << 8)))) return false;
            }
            if(flags & gzname && !skipstring()) return false;
            if(flags & gzcomment && !skipstring()) return false;
            if(flags & gzheadercrc && !skipbytes(2)) return false;
            return true;
        }

        // At the end of a member's deflate data: false when its trailer does
        // not match (a missing byte counts as 0, so a cut trailer fails).
        bool checktrailer()
        {
            uint checkcrc = 0, checksize = 0;
            for(int i = 0; i < 4; i++) checkcrc |= uint(maximum(readbyte(), 0)) << (8 * i);
            for(int i = 0; i < 4; i++) checksize |= uint(maximum(readbyte(), 0)) << (8 * i);
            bool crcok = checkcrc == membercrc, sizeok = checksize == uint(membersize);
            if(dbggz && !crcok) conprintf(conmsgdebug, "gzip crc check failed: read %X, calculated %X", checkcrc, membercrc);
            if(dbggz && !sizeok) conprintf(conmsgdebug, "gzip size check failed: read %u, calculated %u", checksize, uint(membersize));
            return crcok && sizeok;
        }

        // After a good trailer: true when another member follows and its
        // header was read. Anything else after a member ends the data, as
        // gzip ignores trailing garbage; a damaged header there is an error.
        bool nextmember()
        {
            int c = readbyte();
            if(c < 0) return false;
            if(c != 0x1F || readbyte() != 0x8B) return false;
            if(!checkheader())
            {
                failed = true;
                return false;
            }
            inflateReset(&zfile);
            crcbefore = crc32_combine(crcbefore, membercrc, z_off_t(membersize));
            membercrc = crc32(0, nullptr, 0);
            membersize = 0;
            return true;
        }

        // One inflate step into the caller's buffer; the bytes it produced
        // count towards the member's check.
        int inflatestep()
        {
            Bytef *from = zfile.next_out;
            int err = inflate(&zfile, Z_NO_FLUSH);
            size_t n = zfile.next_out - from;
            membercrc = crc32(membercrc, from, uInt(n));
            membersize += n;
            return err;
        }

        void stopreading()
        {
            if(!reading) return;
            inflateEnd(&zfile);
            reading = false;
        }

        void stopwriting()
        {
            if(!writing) return;
            deflateEnd(&zfile);
            writing = false;
        }

        // Writes the filled part of the output buffer; false on a short write.
        bool flushbuf()
        {
            size_t n = gzbufsize - zfile.avail_out;
            bool ok = !n || file->write(buf, n) == n;
            zfile.next_out = buf;
            zfile.avail_out = gzbufsize;
            return ok;
        }

        // Every pass either fails or empties a full buffer that deflate then
        // refills with progress, so the loop ends; a refusing inner stream ends it.
        bool finishwriting()
        {
            bool ok = !zfile.avail_out ? flushbuf() : true;
            while(ok)
            {
                int err = deflate(&zfile, Z_FINISH);
                if(err != Z_OK && err != Z_STREAM_END) ok = false;
                else if(!flushbuf()) ok = false;
                else if(err == Z_STREAM_END) break;
            }
            if(ok)
            {
                uint size = uint(zfile.total_in);
                uchar trailer[8] =
                {
                    uchar(crc), uchar(crc >> 8), uchar(crc >> 16), uchar(crc >> 24),
                    uchar(size), uchar(size >> 8), uchar(size >> 16), uchar(size >> 24)
                };
                ok = file->write(trailer, sizeof(trailer)) == sizeof(trailer);
            }
            stopwriting();
            return ok;
        }

        bool close() override
        {
            bool ok = !failed;
            stopreading();
            if(writing && !finishwriting()) ok = false;
            delete[] buf;
            buf = nullptr;
            if(file && autoclose)
            {
                if(!file->close()) ok = false;
                delete file;
            }
            file = nullptr;
            failed = !ok;
            return ok;
        }

        bool atend() override { return !reading && !writing; }
        // Read to its end, a stream is at the end of what it delivered (a
        // seek to the end succeeds there).
        offset position() override { return decoding ? delivered : writing ? offset(zfile.total_in) : -1; }
        offset rawposition() override { return file ? file->position() : -1; }
        offset rawtotalsize() override { return file ? file->totalsize() : -1; }
        uint runningcrc() override { return decoding ? uint(crc32_combine(crcbefore, membercrc, z_off_t(membersize))) : crc; }

        offset totalsize() override
        {
            if(!file) return -1;
            offset pos = file->position();
            if(!file->seek(-4, SEEK_END)) return -1;
            uchar size[4];
            size_t n = file->read(size, sizeof(size));
            if(!file->seek(pos, SEEK_SET)) return -1;
            return n == sizeof(size) ? offset(size[0] | (size[1] << 8) | (size[2] << 16) | (uint(size[3]) << 24)) : 0;
        }

        // A member's deflate data ended with `produced` bytes of this read:
        // true when its trailer matched and another member follows.
        bool endmember(size_t produced, size_t &good)
        {
            if(!checktrailer())
            {
                failed = true;
                return false;
            }
            good = produced;
            return nextmember();
        }

        size_t read(void *b, size_t len) override
        {
            if(!reading || !len) return 0;
            len = minimum(len, size_t(1) << 30);
            zfile.next_out = static_cast<Bytef *>(b);
            zfile.avail_out = uInt(len);
            // After a failure only the bytes up to the last member end that
            // checked out are delivered.
            size_t good = 0;
            bool more = true;
            while(more && zfile.avail_out > 0)
            {
                if(!zfile.avail_in) readbuf(gzbufsize);
                if(!zfile.avail_in)
                {
                    failed = true;   // cut short: the deflate data has no end
                    more = false;
                    break;
                }
                int err = inflatestep();
                if(err == Z_STREAM_END) more = endmember(len - zfile.avail_out, good);
                else if(err != Z_OK)
                {
                    failed = true;
                    more = false;
                }
            }
            // The caller may just have taken a member's last byte: step over
            // its end now, so the trailer is checked without another read.
            if(more && !zfile.avail_out)
            {
                if(!zfile.avail_in) readbuf(gzbufsize);
                int err = zfile.avail_in ? inflatestep() : Z_BUF_ERROR;
                if(err == Z_STREAM_END) more = endmember(len, good);
                else if(err != Z_OK && err != Z_BUF_ERROR)
                {
                    failed = true;
                    more = false;
                }
            }
            size_t n = failed ? good : len - zfile.avail_out;
            delivered += n;
            if(!more) stopreading();
            return n;
        }

        size_t write(const void *b, size_t len) override
        {
            if(!writing || !len) return 0;
            len = minimum(len, size_t(1) << 30);
            zfile.next_in = static_cast<Bytef *>(const_cast<void *>(b));
            zfile.avail_in = uInt(len);
            while(zfile.avail_in > 0)
            {
                if(!zfile.avail_out && !flushbuf()) { failed = true; break; }
                if(deflate(&zfile, Z_NO_FLUSH) != Z_OK) { failed = true; break; }
            }
            size_t n = len - zfile.avail_in;
            crc = crc32(crc, static_cast<const Bytef *>(b), uInt(n));
            if(failed) stopwriting();
            return n;
        }

        bool flush() override
        {
            if(!writing) return !failed;
            do
            {
                if(!zfile.avail_out && !flushbuf()) { failed = true; break; }
                int err = deflate(&zfile, Z_SYNC_FLUSH);
                if(err != Z_OK && err != Z_BUF_ERROR) { failed = true; break; }
            }
            while(!zfile.avail_out);
            if(failed || !flushbuf()) failed = true;
            if(failed)
            {
                stopwriting();
                return false;
            }
            return file->flush();
        }

        bool seek(offset pos, int whence) override
        {
            // A stream read to its end is still at its end, and whole unless
            // a check failed on the way.
            if(!reading) return decoding && whence == SEEK_END && pos == 0 && !failed;
            uchar skip[gzskipsize];
            if(whence == SEEK_END)
            {
                while(read(skip, sizeof(skip)) == sizeof(skip));
                return pos == 0 && !failed;
            }
            if(whence == SEEK_CUR) pos += position();
            else if(whence != SEEK_SET) return false;
            if(pos < 0) return false;
            if(pos < position())
            {
                if(rewindable)
                {
                    uchar *end = zfile.next_in + zfile.avail_in;
                    zfile.next_in = buf + datastart;
                    zfile.avail_in = uInt(end - zfile.next_in);
                }
                else
                {
                    if(!file->seek(headersize, SEEK_SET)) return false;
                    zfile.next_in = buf;
                    zfile.avail_in = 0;
                }
                inflateReset(&zfile);
                restartcrc();
                delivered = 0;
            }
            // Counted here: reading the last byte ends the stream and its position.
            for(offset cur = position(); cur < pos;)
            {
                size_t n = size_t(minimum(offset(sizeof(skip)), pos - cur));
                if(read(skip, n) != n)
                {
                    stopreading();
                    return false;
                }
                cur += n;
            }
            return true;
        }
    };
}

stream *newgzstream(stream *file, bool writing, bool autoclose)
{
    gzstream *gz = new gzstream;
    if(writing ? gz->openwrite(file, autoclose) : gz->openread(file, autoclose)) return gz;
    // The caller keeps the inner stream when the open fails.
    gz->autoclose = false;
    delete gz;
    return nullptr;
}
