// UTF-8 text streams: the file holds UTF-8, the program sees the game's 8-bit
// character set. Reading decodes in place in one buffer; a sequence cut by the
// end of a read waits in the buffer for the rest of its bytes.
#include <cstring>

#include "shared/charset.h"
#include "shared/streamlocal.h"

namespace
{
    // The skip size also serves as the output buffer of write, so converted text reaches the file
    // in pieces of at most 512 bytes.
    enum { utf8bufsize = 4096, utf8skipsize = 512 };

    // The buffer has three stretches: delivered characters up to bufread, decoded ones up to
    // bufcarry, and raw bytes up to buflen. The three offsets must stay in that order, and none
    // may pass utf8bufsize.
    struct utf8stream : stream
    {
        stream *file = nullptr;
        offset pos = 0;        // characters delivered or consumed
        size_t bufread = 0;    // next decoded character to deliver
        size_t bufcarry = 0;   // end of the decoded characters
        size_t buflen = 0;     // end of the bytes held; past bufcarry they are undecoded
        bool reading = false, writing = false;
        bool failed = false;   // a write fell short: the file is incomplete
        uchar buf[utf8bufsize];

        ~utf8stream() override { close(); }

        // Must run with the buffer empty and the file at its start. Bytes that are no mark stay in
        // the buffer as undecoded input, so a file shorter than three bytes still loses nothing
        // here.
        void checkheader()
        {
            size_t n = file->read(buf, 3);
            if(n == 3 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF) n = 0;
            buflen = n;
        }

        // Reads and decodes more bytes; false when nothing more can be decoded.
        bool fill()
        {
            // Once all decoded characters are delivered, the undecoded tail moves to the front to
            // make room. Both callers reach this function only in that state.
            if(bufread >= bufcarry)
            {
                if(bufcarry < buflen) memmove(buf, buf + bufcarry, buflen - bufcarry);
                buflen -= bufcarry;
                bufread = bufcarry = 0;
            }
            size_t n = file->read(buf + buflen, utf8bufsize - buflen);
            // Bytes already held (the first three when they were no mark) still
            // decode when the file has nothing more.
            if(!n && buflen == bufcarry) return false;
            buflen += n;
            size_t consumed = 0;
            // Source and destination are the same address, so decoding must not write past what it
            // has already read. Produced characters can take fewer bytes than were consumed, and
            // the tail is then moved down to close the gap.
            size_t produced = utf8tocharset(buf + bufcarry, buflen - bufcarry, buf + bufcarry, buflen - bufcarry, &consumed);
            size_t undecoded = buflen - bufcarry - consumed;
            if(undecoded) memmove(buf + bufcarry + produced, buf + bufcarry + consumed, undecoded);
            bufcarry += produced;
            buflen = bufcarry + undecoded;
            // Bytes may arrive without completing a character; this still returns true so that the
            // caller tries again. An unfinished sequence at the end of the file yields false and
            // is not delivered.
            return n > 0 || produced > 0;
        }

        bool close() override
        {
            bool ok = !failed;
            reading = writing = false;
            if(file)
            {
                if(!file->close()) ok = false;
                delete file;
                file = nullptr;
            }
            // Keeps the result, so a second close, such as the destructor's, finds no file and
            // reports the same outcome.
            failed = !ok;
            return ok;
        }

        // Reading is cleared only when a read or getline asks for more and finds nothing, so this
        // can still be false just after the last character was delivered.
        bool atend() override { return !reading && !writing; }
        offset position() override { return reading || writing ? pos : -1; }
        bool flush() override { return file && !failed && file->flush(); }

        // May return fewer than len characters at the end of the file; that call also ends
        // reading, and position then gives -1.
        size_t read(void *dst, size_t len) override
        {
            if(!reading) return 0;
            uchar *out = static_cast<uchar *>(dst);
            size_t next = 0;
            while(next < len)
            {
                if(bufread >= bufcarry)
                {
                    if(fill()) continue;
                    reading = false;
                    break;
                }
                size_t n = minimum(len - next, bufcarry - bufread);
                memcpy(out + next, buf + bufread, n);
                next += n;
                bufread += n;
            }
            pos += offset(next);
            return next;
        }

        // The newline is kept and counted. With len 5, the line "hello" comes back as "hell" and
        // then "o" with its newline. A last line without a newline still returns true; the next
        // call returns false and leaves str unwritten.
        bool getline(char *str, size_t len) override
        {
            if(!reading || !str || !len) return false;
            size_t next = 0;
            bool done = false;
            while(!done && next + 1 < len)
            {
                if(bufread >= bufcarry)
                {
                    if(fill()) continue;
                    reading = false;
                    if(!next) return false;
                    break;
                }
                // Limits the newline search to what is both decoded and able to fit, with one byte
                // kept for the terminator.
                size_t n = minimum(len - 1 - next, bufcarry - bufread);
                const uchar *nl = static_cast<const uchar *>(memchr(buf + bufread, '\n', n));
                if(nl)
                {
                    n = size_t(nl - (buf + bufread)) + 1;
                    done = true;
                }
                memcpy(str + next, buf + bufread, n);
                next += n;
                bufread += n;
            }
            str[next] = '\0';
            pos += offset(next);
            return true;
        }

        // Offsets count characters, not file bytes, so no target can be reached by a direct jump:
        // moving forward decodes and discards, and moving back restarts from the beginning.
        bool seek(offset off, int whence) override
        {
            if(!reading) return false;
            uchar skip[utf8skipsize];
            if(whence == SEEK_END)
            {
                while(read(skip, sizeof(skip)) == sizeof(skip));
                // The end is found by reading to it, which also ends reading; only offset 0 from
                // the end succeeds.
                return off == 0;
            }
            if(whence == SEEK_CUR) off += pos;
            else if(whence != SEEK_SET) return false;
            if(off < 0) return false;
            if(off < pos)
            {
                if(!file->seek(0, SEEK_SET)) return false;
                pos = 0;
                bufread = bufcarry = buflen = 0;
                // The file is back at its first byte, so a mark has to be dropped again before
                // decoding.
                checkheader();
            }
            while(pos < off)
            {
                // From position 0 to 1000 this reads 512 characters and then 488.
                size_t n = size_t(minimum(offset(sizeof(skip)), off - pos));
                if(read(skip, n) != n)
                {
                    reading = false;
                    return false;
                }
            }
            return true;
        }

        size_t write(const void *src, size_t len) override
        {
            if(!writing) return 0;
            const uchar *in = static_cast<const uchar *>(src);
            uchar out[utf8skipsize];
            size_t done = 0;
            while(done < len)
            {
                size_t consumed = 0;
                size_t n = charsettoutf8(out, sizeof(out), in + done, len - done, &consumed);
                // On a short write the current piece is left out of the returned count, although
                // part of it may have reached the file. The failed flag then makes flush and close
                // report false.
                if(n && file->write(out, n) != n)
                {
                    writing = false;
                    failed = true;
                    break;
                }
                done += consumed;
            }
            pos += offset(done);
            return done;
        }
    };
}

stream *newutf8stream(stream *file, bool writing)
{
    utf8stream *s = new utf8stream;
    s->file = file;
    // No byte-order mark is written; the file starts with the first converted character.
    if(writing) s->writing = true;
    else
    {
        s->reading = true;
        // Needs the file pointer set above, and must come before the first read so that a mark is
        // not delivered as text.
        s->checkheader();
    }
    return s;
}
