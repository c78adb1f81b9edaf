/*
 * Implements the generic stream operations and the ways to open streams. The stream methods build
 * on read, write, seek and position, while filestream maps its own versions onto stdio. Disk names
 * pass through locatefile before anything is opened, and openanyfile tries a zip entry ahead of
 * the disk. The gzip and UTF-8 openers wrap such a stream in a converting one, and streamrwops
 * lends a stream to SDL.
 */
#include "shared/stream.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <new>

#include "shared/charset.h"
#include "shared/files.h"
#include "shared/strings.h"
#include "shared/streamlocal.h"
#include "shared/zip.h"

stream::offset stream::totalsize()
{
    offset pos = position(), end;
    // Measures by seeking to the end and back. A stream that cannot tell its position or seek
    // gives -1, and so does one whose old position cannot be restored.
    if(pos < 0 || !seek(0, SEEK_END)) return -1;
    end = position();
    if(end == pos || seek(pos, SEEK_SET)) return end;
    return -1;
}

int stream::getchar()
{
    uchar c;
    return read(&c, 1) == 1 ? c : -1;
}

bool stream::putchar(int c)
{
    uchar b = uchar(c);
    return write(&b, 1) == 1;
}

bool stream::getline(char *str, size_t len)
{
    if(!str || !len) return false;
    size_t n = 0;
    // Stops one short of len to leave room for the terminator. The line feed is kept, and a longer
    // line continues in the next call.
    while(n + 1 < len)
    {
        int c = getchar();
        if(c < 0)
        {
            str[n] = '\0';
            return n > 0;
        }
        str[n++] = char(c);
        if(c == '\n') break;
    }
    str[n] = '\0';
    return true;
}

bool stream::putstring(const char *str)
{
    size_t len = strlen(str);
    return write(str, len) == len;
}

bool stream::writeline(const char *str)
{
    return putstring(str) && putchar('\n');
}

size_t stream::printf(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures, and it uses up its argument list, hence the copy. Text of up
    // to 511 characters then fits the stack buffer with its terminator; longer text goes to the
    // heap.
    int len = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    size_t written = 0;
    if(len > 0)
    {
        char small[512];
        char *text = len < int(sizeof(small)) ? small : new (std::nothrow) char[size_t(len) + 1];
        if(text)
        {
            vsnprintf(text, size_t(len) + 1, fmt, args);
            written = write(text, size_t(len));
            if(text != small) delete[] text;
        }
    }
    va_end(args);
    return written;
}

ushort stream::readushort()
{
    uchar b[2];
    // Low byte first: 34 12 gives 0x1234. A short read gives 0, which looks the same as a stored
    // 0.
    return read(b, 2) == 2 ? ushort(b[0] | (b[1] << 8)) : 0;
}

bool filestream::open(const char *path, const char *mode)
{
    if(file) return false;
    file = fopen(path, mode);
    return file != nullptr;
}

bool filestream::close()
{
    if(!file) return true;
    bool ok = !ferror(file);
    // Closing writes out what stdio still buffers, so a full disk may show up only here. The error
    // flag is read earlier because the file is gone afterwards.
    if(fclose(file)) ok = false;
    file = nullptr;
    return ok;
}

// Turns true only after a read has run into the end, not when the last byte has been read.
bool filestream::atend() { return !file || feof(file); }
stream::offset filestream::position() { return file ? offset(ftello(file)) : -1; }
bool filestream::seek(offset pos, int whence) { return file && !fseeko(file, off_t(pos), whence); }
size_t filestream::read(void *buf, size_t len) { return file ? fread(buf, 1, len, file) : 0; }
size_t filestream::write(const void *buf, size_t len) { return file ? fwrite(buf, 1, len, file) : 0; }
bool filestream::flush() { return file && !fflush(file); }
int filestream::getchar() { return file ? fgetc(file) : -1; }
bool filestream::putchar(int c) { return file && fputc(c, file) != EOF; }
bool filestream::getline(char *str, size_t len) { return file && len && fgets(str, int(minimum(len, size_t(0x7FFFFFFF))), file) != nullptr; }
bool filestream::putstring(const char *str) { return file && fputs(str, file) != EOF; }

size_t filestream::printf(const char *fmt, ...)
{
    if(!file) return 0;
    va_list args;
    va_start(args, fmt);
    int n = vfprintf(file, fmt, args);
    va_end(args);
    return n < 0 ? 0 : size_t(n);
}

stream *opendiskfile(const char *name, const char *mode)
{
    const char *found = locatefile(name, mode);
    if(!found) return nullptr;
    filestream *file = new filestream;
    if(!file->open(found, mode))
    {
        delete file;
        return nullptr;
    }
    return file;
}

stream *openscratchfile(const char *name)
{
    // A name refused for writing is refused here too, never opened as given.
    const char *found = locatefile(name, "w+b");
    if(!found) return nullptr;
    filestream *file = new filestream;
    if(!file->open(found, "w+b"))
    {
        delete file;
        return nullptr;
    }
    return file;
}

stream *openanyfile(const char *name, const char *mode)
{
    stream *s = openzipentry(name, mode);
    return s ? s : opendiskfile(name, mode);
}

// The direction a mode asks for: 'r', 'w', or 0 for neither.
char streamdirection(const char *mode)
{
    for(const char *m = mode; *m; m++) if(*m == 'r' || *m == 'w') return *m;
    return 0;
}

stream *opengzstream(const char *name, const char *mode, stream *file)
{
    char dir = streamdirection(mode);
    if(!dir) return nullptr;
    stream *source = file ? file : openanyfile(name, mode);
    if(!source) return nullptr;
    stream *gz = newgzstream(source, dir == 'w', !file);
    // On failure only a stream opened here is deleted; one passed in stays with the caller.
    if(!gz && !file) delete source;
    return gz;
}

stream *openutf8stream(const char *name, const char *mode)
{
    stream *file = openanyfile(name, mode);
    if(!file) return nullptr;
    char dir = streamdirection(mode);
    if(!dir)
    {
        delete file;
        return nullptr;
    }
    return newutf8stream(file, dir == 'w');
}

char *loadutf8text(const char *name, size_t *len)
{
    stream *file = openanyfile(name, "rb");
    if(!file) return nullptr;
    stream::offset size = file->totalsize();
    char *text = nullptr;
    // An empty file, an unknown size (-1) or one of 2 GB and more leaves text null, and the load
    // fails. The extra byte is for the terminator.
    if(size > 0 && size < stream::offset(0x7FFFFFFF)) text = new (std::nothrow) char[size_t(size) + 1];
    if(!text || file->read(text, size_t(size)) != size_t(size))
    {
        delete[] text;
        delete file;
        return nullptr;
    }
    delete file;
    uchar *data = reinterpret_cast<uchar *>(text);
    size_t n = size_t(size);
    if(n >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    {
        n -= 3;
        memmove(data, data + 3, n);
    }
    // Converts in place, with n as the limit for the output too, so the terminator still fits the
    // allocation. The caller releases the result with delete[].
    n = utf8tocharset(data, n, data, n);
    text[n] = '\0';
    if(len) *len = n;
    return text;
}

namespace
{
    stream *rwopsstream(SDL_RWops *rw) { return static_cast<stream *>(rw->hidden.unknown.data1); }

    Sint64 rwopsseek(SDL_RWops *rw, Sint64 pos, int whence)
    {
        stream *s = rwopsstream(rw);
        // This is how SDL asks for the current position; answering without a seek lets it work on
        // streams that cannot seek.
        if(!pos && whence == SEEK_CUR) return s->position();
        return s->seek(pos, whence) ? s->position() : -1;
    }

    size_t rwopsread(SDL_RWops *rw, void *buf, size_t size, size_t count)
    {
        // SDL counts whole items: 10 bytes read at size 4 count as 2. Size 0 would divide by zero.
        return size ? rwopsstream(rw)->read(buf, size * count) / size : 0;
    }

    size_t rwopswrite(SDL_RWops *rw, const void *buf, size_t size, size_t count)
    {
        return size ? rwopsstream(rw)->write(buf, size * count) / size : 0;
    }

    // Frees neither the stream nor the SDL_RWops, so both stay with their owners after SDL closes
    // the source.
    int rwopsclose(SDL_RWops *) { return 0; }

    Sint64 rwopssize(SDL_RWops *rw) { return rwopsstream(rw)->totalsize(); }
}

SDL_RWops *streamrwops(stream *s)
{
    SDL_RWops *rw = SDL_AllocRW();
    if(!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = s;
    rw->hidden.unknown.data2 = nullptr;
    rw->size = rwopssize;
    rw->seek = rwopsseek;
    rw->read = rwopsread;
    rw->write = rwopswrite;
    rw->close = rwopsclose;
    return rw;
}

stream *openprivatetext(const char *name)
{
    const char *found = locatefile(name, "w");
    if(!found) return nullptr;
    // The mode given here applies only when the file is created, with access for the owner alone.
    int fd = open(found, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if(fd < 0) return nullptr;
    // An older file keeps its mode through open: narrow it before writing.
    FILE *f = fchmod(fd, 0600) == 0 ? fdopen(fd, "w") : nullptr;
    // Covers a failed fchmod as well as a failed fdopen. In both cases no FILE owns the descriptor
    // yet, so it must be closed by hand.
    if(!f)
    {
        ::close(fd);
        return nullptr;
    }
    filestream *file = new filestream;
    file->file = f;
    return newutf8stream(file, true);
}
