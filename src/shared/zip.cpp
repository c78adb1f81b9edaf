// Zip archives: the central directory is read once at mount into a member
// table; members are read in place through the archive's one open file.
// Sizes and offsets are unsigned 32-bit in the format and are checked in 64
// bits against the archive's real length before anything is read or allocated.
#include "shared/zip.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "script/script.h"
#include "shared/channel.h"
#include "shared/files.h"
#include "shared/stream.h"
#include "shared/strings.h"

// Mounts zip archives and serves their members as read streams. mountzip finds the end record,
// reads the directory into a list of members, settles the mount and strip folders and fills a
// table keyed by the final name; openzipentry looks names up there and hands out a zipstream.
// Streams of one archive share its FILE, so each keeps its own next offset and the mount remembers
// which stream last placed the file. A member's data offset is worked out at its first open and
// kept in its entry. The count of open streams must be back at zero before unmountzip deletes the
// mount that they point into.
VAR(dbgzip, 0, 0, 1);

namespace
{
    enum
    {
        zipdirendsig = 0x06054b50, zipdirendsize = 22,
        zipdirsig = 0x02014b50, zipdirsize = 46,
        ziplocalsig = 0x04034b50, ziplocalsize = 30,
        zipcommentmax = 65535,
        zipbufsize = 16384, zipskipsize = 512
    };
    // More than any real map pack needs (65535 members with long names), so a
    // forged directory size cannot make us allocate without bound.
    const long long zipdirmax = 64 << 20;

    // Little-endian, built from the highest byte down: the bytes 50 4b 05 06 give 0x06, 0x0605,
    // 0x06054b and then 0x06054b50. It does no bounds check, so the caller must have n readable
    // bytes at p, and n above 4 would shift the upper bytes out.
    uint readle(const uchar *p, int n)
    {
        uint v = 0;
        for(int i = n - 1; i >= 0; i--) v = (v << 8) | p[i];
        return v;
    }

    struct zipentry
    {
        const char *key = nullptr;  // owned: mount folder + normalised member path
        uint offset = 0;            // of the local header
        long long dataoffset = -1;  // known once the local header was read
        uint size = 0;              // uncompressed
        uint compressedsize = 0;    // 0 for a stored member

        ~zipentry() { deletearray(key); }
    };

    struct zipstream;

    // Owns the name, the open file and the entries. Streams hold plain pointers to the mount and
    // to one of its entries, so it must outlive them; openfiles is what unmountzip checks for
    // that.
    struct zipmount
    {
        char *name = nullptr;
        FILE *file = nullptr;
        long long length = 0;
        chainedhash<zipentry> files { 512 };
        int openfiles = 0;
        zipstream *current = nullptr;   // the stream that last positioned the file

        ~zipmount()
        {
            deletearray(name);
            if(file) fclose(file);
        }
    };

    // Mounted archives, oldest first; lookups go from the newest.
    struct zipmountlist
    {
        growarray<zipmount *> list;
        ~zipmountlist()
        {
            for(zipmount *z : list) delete z;
        }
    } archives;

    // Members as read from the central directory, before mounting.
    struct zipmember
    {
        std::vector<char> name;   // normalised, NUL-terminated
        uint offset, size, compressedsize;
    };

    // Mounting and unmounting both pass names through here, so the same spelling finds the same
    // archive. A dot among the last four characters counts as an extension: "pack" becomes
    // "pack.zip" and "pack.pk" stays. A name under four characters gets ".zip" even with a dot in
    // it, so "a.b" becomes "a.b.zip".
    void archivename(fixedstring dst, const char *name)
    {
        copybounded(dst, name);
        normalizepath(dst);
        size_t len = strlen(dst);
        if(len < 4 || !memchr(dst + len - 4, '.', 4)) appendbounded(dst, ".zip");
    }

    zipmount *findmount(const char *name)
    {
        for(zipmount *z : archives.list) if(!strcmp(z->name, name)) return z;
        return nullptr;
    }

    // A short read counts as failure, so on true the whole buffer is filled. It moves the shared
    // file position without touching the mount's current stream; a caller working on a mounted
    // archive has to clear that itself.
    bool readat(FILE *f, long long offset, void *buf, size_t len)
    {
        return !fseeko(f, off_t(offset), SEEK_SET) && fread(buf, 1, len, f) == len;
    }

    // Finds the end-of-directory record in the last 22 + 65535 bytes; only
    // archives on one disk are accepted.
    bool findzipdirend(FILE *f, long long length, uint &entries, uint &dirsize, uint &diroffset)
    {
        // For a file shorter than 65557 bytes the tail is the whole file, which keeps the read
        // offset from going negative.
        long long tail = minimum(length, (long long)(zipdirendsize + zipcommentmax));
        if(tail < 4) return false;
        std::vector<uchar> buf((size_t(tail)));
        if(!readat(f, length - tail, buf.data(), buf.size())) return false;
        // The scan runs backwards, so the signature nearest the end of the file decides. It starts
        // four bytes before the end because a signature needs that many.
        for(long long i = tail - 4; i >= 0; i--)
        {
            if(readle(&buf[size_t(i)], 4) != zipdirendsig) continue;
            // The fields below reach up to byte 20 of the record, so a signature with fewer than
            // 22 bytes after its start is refused before they are read.
            if(tail - i < zipdirendsize) return false;
            const uchar *rec = &buf[size_t(i)];
            uint disk = readle(rec + 4, 2), dirdisk = readle(rec + 6, 2);
            uint diskentries = readle(rec + 8, 2), total = readle(rec + 10, 2);
            if(disk != 0 || dirdisk != 0 || diskentries != total) return false;
            entries = total;
            dirsize = readle(rec + 12, 4);
            diroffset = readle(rec + 16, 4);
            return true;
        }
        return false;
    }

    // Collects the members that can be served. A damaged or cut-off record ends the walk but keeps
    // what was gathered before it; the result is false when the directory cannot be read or no
    // usable member was found.
    bool readzipdirectory(const char *archive, FILE *f, long long length, uint entries, uint dirsize, uint diroffset, std::vector<zipmember> &members)
    {
        // The sum is done in 64 bits, because two 32-bit values near their maximum would wrap to a
        // small number and pass. Both tests come before the vector is sized from dirsize.
        if((long long)diroffset + dirsize > length || dirsize > zipdirmax) return false;
        std::vector<uchar> dir(dirsize);
        if(dirsize && !readat(f, diroffset, dir.data(), dir.size())) return false;
        size_t pos = 0;
        // The entry count is only an upper limit: the walk also stops when fewer than 46 bytes
        // remain, so the fixed fields of a record can be read without further checks.
        for(uint i = 0; i < entries && pos + zipdirsize <= dir.size(); i++)
        {
            const uchar *rec = &dir[pos];
            if(readle(rec, 4) != zipdirsig) break;
            uint flags = readle(rec + 8, 2), method = readle(rec + 10, 2);
            uint csize = readle(rec + 20, 4), size = readle(rec + 24, 4);
            uint namelen = readle(rec + 28, 2), extralen = readle(rec + 30, 2), commentlen = readle(rec + 32, 2);
            uint offset = readle(rec + 42, 4);
            // Passes over unnamed and empty members, which takes in folder entries, and any method
            // but stored and deflate. A deflated member with a compressed size of 0 has to go as
            // well, since a compressedsize of 0 marks a stored member from here on.
            if(namelen && size && (method == 0 || (method == Z_DEFLATED && csize)))
            {
                // The fixed part was checked by the loop condition, but the name follows it and
                // has a length of its own.
                if(pos + zipdirsize + namelen > dir.size()) break;
                // The member's data cannot start before its local header ends.
                uint stored = method == Z_DEFLATED ? csize : size;
                if((long long)offset + ziplocalsize + stored <= length)
                {
                    zipmember m;
                    // Longer names are cut to what a fixedstring can hold with its terminator.
                    m.name.assign(rec + zipdirsize, rec + zipdirsize + minimum(namelen, uint(fixedstringsize - 1)));
                    m.name.push_back('\0');
                    normalizepath(m.name.data());
                    m.offset = offset;
                    m.size = size;
                    m.compressedsize = method == Z_DEFLATED ? csize : 0;
                    if(dbgzip) conprintf(conmsgdebug, "%s: file %s, size %d, compress %d, flags %x", archive, m.name.data(), int(size), int(method), flags);
                    members.push_back(std::move(m));
                }
            }
            // Skipped members advance too. The three lengths are at most 65535 each, so the step
            // cannot overflow, and the loop condition catches a step beyond the directory.
            pos += size_t(zipdirsize) + namelen + extralen + commentlen;
        }
        return !members.empty();
    }

    // Picks the mount folder and strip prefix from the archive's layout.
    void guessmountrules(const std::vector<zipmember> &members, fixedstring mount, fixedstring strip)
    {
        for(const zipmember &m : members)
        {
            const char *name = m.name.data();
            if(const char *pkg = strstr(name, "packages/"))
            {
                copybounded(strip, name, size_t(pkg - name) + 1);
                mount[0] = '\0';
                return;
            }
            const char *map = strstr(name, ".ogz");
            if(!map) continue;
            const char *slash = nullptr;
            for(const char *p = name; p < map; p++) if(*p == '/') slash = p;
            if(!slash)
            {
                copybounded(mount, "packages/base/");
                strip[0] = '\0';
                return;
            }
            size_t folderlen = size_t(slash - name) + 1;
            bool shared = true;
            // The map's folder may be stripped only if every member lies under it: with
            // "maps/a.ogz" and "maps/a.cfg" the prefix "maps/" goes, while a "readme.txt" beside
            // the folder rules this out and the search moves on to the next member.
            for(const zipmember &o : members) if(strncmp(o.name.data(), name, folderlen)) { shared = false; break; }
            if(shared)
            {
                copybounded(strip, name, folderlen + 1);
                copybounded(mount, "packages/base/");
                return;
            }
        }
    }

    // One open member. For a stored member, reading gives the logical position directly; for a
    // deflated one it is the offset after the compressed bytes already buffered, and the logical
    // position is zfile.total_out. Several streams of an archive can be read in turn, because
    // placefile restores the position when another one moved the file.
    struct zipstream : stream
    {
        zipmount *arch;
        zipentry *info;
        z_stream zfile;
        uchar *buf = nullptr;
        long long reading;   // the archive offset read next; -1 once reading ended
        bool ended = false;

        zipstream(zipmount *arch, zipentry *info) : arch(arch), info(info), reading(info->dataoffset)
        {
            memset(&zfile, 0, sizeof(zfile));
        }
        ~zipstream() override { close(); }

        bool deflated() const { return info->compressedsize != 0; }
        long long dataend() const { return info->dataoffset + (deflated() ? info->compressedsize : info->size); }

        bool open()
        {
            if(deflated())
            {
                // Negative window bits select raw deflate: zip members carry no zlib header or
                // checksum trailer.
                if(inflateInit2(&zfile, -MAX_WBITS) != Z_OK) return false;
                buf = new uchar[zipbufsize];
            }
            // Counted only once nothing can fail any more, so a failed open must not go through
            // close, which would count down.
            arch->openfiles++;
            return true;
        }

        // Ends reading for good: afterwards read returns 0, seek returns false and position
        // returns -1. The inflate state is released here, and the test on reading keeps that from
        // happening twice.
        void stopreading()
        {
            if(reading < 0) return;
            if(dbgzip)
            {
                if(deflated()) conprintf(conmsgdebug, "%s: zfile.total_out %u, info->size %u", info->key, uint(zfile.total_out), info->size);
                else conprintf(conmsgdebug, "%s: reading %u, info->size %u", info->key, uint(reading - info->dataoffset), info->size);
            }
            if(deflated()) inflateEnd(&zfile);
            reading = -1;
        }

        bool close() override
        {
            // A null arch means already closed or never opened, so the destructor can follow an
            // explicit close without lowering openfiles again.
            if(!arch) return true;
            stopreading();
            delete[] buf;
            buf = nullptr;
            // A pointer to this stream must not remain: a later stream allocated at the same
            // address would take the file as already placed. If another stream was current, it
            // merely seeks once more.
            arch->current = nullptr;
            arch->openfiles--;
            arch = nullptr;
            return true;
        }

        // Puts the archive's file where this stream reads next.
        bool placefile()
        {
            // While one stream reads on undisturbed, the file already stands at its next offset
            // and the seek is saved.
            if(arch->current == this) return true;
            if(fseeko(arch->file, off_t(reading), SEEK_SET)) return false;
            arch->current = this;
            return true;
        }

        bool atend() override { return reading < 0 || ended; }
        offset totalsize() override { return info->size; }

        offset position() override
        {
            if(reading < 0) return -1;
            return deflated() ? offset(zfile.total_out) : reading - info->dataoffset;
        }

        // Refills the compressed input, at most up to the member's end so that the following
        // member's bytes are not fed to inflate. On a failed seek, a failed read or no data left,
        // avail_in stays 0 and inflate then reports an error, which ends the loop in read.
        void readbuf()
        {
            zfile.next_in = buf;
            zfile.avail_in = 0;
            if(!placefile()) return;
            size_t n = size_t(minimum((long long)zipbufsize, dataend() - reading));
            n = fread(buf, 1, n, arch->file);
            reading += n;
            zfile.avail_in = uInt(n);
        }

        size_t read(void *b, size_t len) override
        {
            if(reading < 0 || !len) return 0;
            if(!deflated())
            {
                if(!placefile())
                {
                    stopreading();
                    return 0;
                }
                size_t n = size_t(minimum((long long)len, dataend() - reading));
                n = fread(b, 1, n, arch->file);
                reading += n;
                // The end is noticed by a short read only: reading exactly 10 bytes of a 10-byte
                // member leaves atend false, and the next read returns 0 and sets it.
                if(n < len) ended = true;
                return n;
            }
            // Past the member's end (a seek put it there): nothing more to inflate.
            if(zfile.total_out >= info->size)
            {
                stopreading();
                return 0;
            }
            // avail_out is narrower than size_t on 64-bit systems, so one call delivers at most 1
            // GiB and a larger request comes back short.
            len = minimum(len, size_t(1) << 30);
            zfile.next_out = static_cast<Bytef *>(b);
            zfile.avail_out = uInt(len);
            while(zfile.avail_out > 0)
            {
                if(!zfile.avail_in) readbuf();
                int err = inflate(&zfile, Z_NO_FLUSH);
                if(err == Z_STREAM_END)
                {
                    ended = true;
                    break;
                }
                // Input that runs out lands here too, since inflate returns Z_BUF_ERROR when it
                // can make no progress. The bytes produced so far are counted before reading stops
                // and are still returned.
                if(err != Z_OK)
                {
                    if(dbgzip) conprintf(conmsgdebug, "inflate error: %s", zError(err));
                    size_t n = len - zfile.avail_out;
                    stopreading();
                    return n;
                }
            }
            return len - zfile.avail_out;
        }

        bool seek(offset pos, int whence) override
        {
            if(reading < 0) return false;
            if(!deflated())
            {
                switch(whence)
                {
                    case SEEK_SET: break;
                    case SEEK_CUR: pos += reading - info->dataoffset; break;
                    case SEEK_END: pos += info->size; break;
                    default: return false;
                }
                // A stored member clamps the target into 0 to size, whereas a deflated one refuses
                // a negative target further down.
                pos = clampvalue(pos, offset(0), offset(info->size));
                if(fseeko(arch->file, off_t(info->dataoffset + pos), SEEK_SET)) return false;
                arch->current = this;
                reading = info->dataoffset + pos;
                ended = false;
                return true;
            }
            switch(whence)
            {
                case SEEK_SET: break;
                case SEEK_CUR: pos += offset(zfile.total_out); break;
                case SEEK_END: pos += info->size; break;
                default: return false;
            }
            // Seeking to the end, as a caller does to learn the size, is answered from the
            // directory's figures without inflating anything.
            if(pos >= offset(info->size))
            {
                // All input counts as consumed and none is buffered, so a
                // later seek back restarts from the member's start.
                reading = dataend();
                zfile.next_in = buf;
                zfile.avail_in = 0;
                zfile.total_in = info->compressedsize;
                zfile.total_out = info->size;
                return true;
            }
            if(pos < 0) return false;
            // Deflate cannot run backwards, so an earlier target means starting over from the
            // member's first byte and inflating up to it.
            if(pos < offset(zfile.total_out))
            {
                // True while all the input consumed so far is still in the buffer. After 5000
                // bytes of a first fill of 16384, next_in is 5000 past buf, so it steps back and
                // avail_in grows from 11384 to 16384. After 20000 bytes next_in is only 3616 into
                // the second fill, and the data must be read from the file again.
                if(zfile.total_in <= size_t(zfile.next_in - buf))
                {
                    zfile.next_in -= zfile.total_in;
                    zfile.avail_in += uInt(zfile.total_in);
                }
                else
                {
                    zfile.next_in = buf;
                    zfile.avail_in = 0;
                    // reading jumps back here without the file moving, so placefile must be made
                    // to seek.
                    arch->current = nullptr;
                    reading = info->dataoffset;
                }
                // Zeroes total_in and total_out but leaves the input pointers alone, so it has to
                // come after the branch above has used total_in.
                inflateReset(&zfile);
            }
            uchar skip[zipskipsize];
            // Goes forward by inflating into a scratch buffer: from 1000 to 2300 takes reads of
            // 512, 512 and 276 bytes. The cost therefore grows with the distance.
            while(pos > offset(zfile.total_out))
            {
                size_t n = size_t(minimum(offset(sizeof(skip)), pos - offset(zfile.total_out)));
                if(read(skip, n) != n) return false;
            }
            ended = false;
            return true;
        }
    };
}

// Everything that can be refused is checked before the zipmount exists, so a failure leaves the
// list untouched. Until then the file is closed by hand on failure; once z->file is set, the
// mount's destructor closes it.
bool mountzip(const char *name, const char *mount, const char *strip)
{
    fixedstring pname;
    archivename(pname, name);
    if(findmount(pname))
    {
        conprintf(conmsgerror, "already added zip %s", pname);
        return false;
    }
    const char *path = locatefile(pname, "rb");
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if(!f)
    {
        conprintf(conmsgerror, "could not open file %s", pname);
        return false;
    }
    long long length = -1;
    if(!fseeko(f, 0, SEEK_END)) length = ftello(f);
    uint entries = 0, dirsize = 0, diroffset = 0;
    std::vector<zipmember> members;
    if(length < 0 || !findzipdirend(f, length, entries, dirsize, diroffset) ||
       !readzipdirectory(pname, f, length, entries, dirsize, diroffset, members))
    {
        conprintf(conmsgerror, "could not read directory in zip %s", pname);
        fclose(f);
        return false;
    }

    fixedstring mountdir = "", stripdir = "";
    // Guessing needs both to be null or empty. If either is given, the other stays empty instead
    // of being guessed.
    if((!mount || !mount[0]) && (!strip || !strip[0])) guessmountrules(members, mountdir, stripdir);
    else
    {
        if(mount) copybounded(mountdir, mount);
        if(strip) copybounded(stripdir, strip);
        normalizepath(stripdir);
    }
    normalizepath(mountdir);
    // A mount folder of a single character, such as a lone "/", counts as the root. Any other gets
    // a closing slash, because keys are made by plain joining: mount "data", strip "pack/" and
    // member "pack/maps/a.ogz" give "data/maps/a.ogz".
    if(strlen(mountdir) < 2) mountdir[0] = '\0';
    else if(mountdir[strlen(mountdir) - 1] != '/') appendbounded(mountdir, "/");
    size_t striplen = strlen(stripdir);

    zipmount *z = new zipmount;
    z->name = dupstring(pname);
    z->file = f;
    z->length = length;
    for(const zipmember &m : members)
    {
        const char *member = m.name.data();
        if(striplen && !strncmp(member, stripdir, striplen)) member += striplen;
        fixedstring key;
        formatfixed(key, "%s%s", mountdir, member);
        if(z->files.find(key)) continue;   // the first of a name in directory order wins
        zipentry &e = z->files.access(key);
        // The key buffer is local to this pass of the loop, so the entry gets a copy of its own,
        // which its destructor frees.
        e.key = dupstring(key);
        e.offset = m.offset;
        e.size = m.size;
        e.compressedsize = m.compressedsize;
    }
    // Added at the end, which makes it the newest: its members hide those of the same name in
    // archives mounted earlier.
    archives.list.add(z);
    coninfo("added zip %s", pname);
    return true;
}

bool unmountzip(const char *name)
{
    fixedstring pname;
    archivename(pname, name);
    for(int i = 0; i < archives.list.length; i++)
    {
        zipmount *z = archives.list[i];
        if(strcmp(z->name, pname)) continue;
        // Open streams point into the mount and its entries and read through its file, all of
        // which the delete below would take away.
        if(z->openfiles)
        {
            conprintf(conmsgerror, "zip %s has open files", pname);
            return false;
        }
        coninfo("removed zip %s", pname);
        archives.list.remove(i);
        delete z;
        return true;
    }
    conprintf(conmsgerror, "zip %s is not loaded", pname);
    return false;
}

// The newest archive holding the name decides alone: if its member cannot be opened the result is
// null, and older archives are not tried. The caller owns the returned stream and frees it with
// delete, which also closes it.
stream *openzipentry(const char *name, const char *mode)
{
    if(strchr(mode, 'w') || strchr(mode, 'a')) return nullptr;
    for(int i = archives.list.length - 1; i >= 0; i--)
    {
        zipmount *z = archives.list[i];
        zipentry *e = z->files.find(name);
        if(!e) continue;
        if(e->dataoffset < 0)
        {
            // readat is about to move the shared file, so whichever stream was current has to seek
            // again before its next read.
            z->current = nullptr;
            uchar header[ziplocalsize];
            if(!readat(z->file, e->offset, header, sizeof(header)) || readle(header, 4) != ziplocalsig) return nullptr;
            // The name and extra lengths come from the local header, because the extra field there
            // may differ in length from the directory's. A header at 1000 with a 12-byte name and
            // 28 extra bytes puts the data at 1000 + 30 + 12 + 28 = 1070.
            long long data = (long long)e->offset + ziplocalsize + readle(header + 26, 2) + readle(header + 28, 2);
            long long stored = e->compressedsize ? e->compressedsize : e->size;
            // The directory walk could check only the fixed 30 bytes of the local header; with the
            // real start known, the data's end is tested again. The offset is stored after that,
            // so a refused member is examined afresh at its next open.
            if(data + stored > z->length) return nullptr;
            e->dataoffset = data;
        }
        zipstream *s = new zipstream(z, e);
        if(!s->open())
        {
            // open failed before counting the stream, so arch is cleared to make close do nothing
            // in the destructor.
            s->arch = nullptr;
            delete s;
            return nullptr;
        }
        return s;
    }
    return nullptr;
}

// The caller owns the strings added to files. A name held by several archives is added once for
// each of them.
int listzipfiles(const char *folder, const char *ext, growarray<char *> &files)
{
    size_t folderlen = strlen(folder), extlen = ext ? strlen(ext) : 0;
    int contributed = 0;
    for(int i = archives.list.length - 1; i >= 0; i--)
    {
        int added = 0;
        for(const zipentry &e : archives.list[i]->files)
        {
            if(strncmp(e.key, folder, folderlen)) continue;
            // For folder "packages/base", the key "packages/base/a.ogz" leaves "/a.ogz" and loses
            // the slash, while "packages/base2/a.ogz" leaves "2/a.ogz" and is passed over.
            const char *rest = e.key + folderlen;
            // Only members inside the folder, not ones whose name merely
            // starts with it; the top folder holds no name that starts with
            // '/' (a listed name is found under it).
            if(folderlen && *rest == '/') rest++;
            else if(folderlen && folder[folderlen - 1] != '/') continue;
            // A slash further on means the member lies in a subfolder.
            if(strchr(rest, '/')) continue;
            size_t len = strlen(rest);
            if(!ext) files.add(dupstring(rest));
            else if(len > extlen + 1 && rest[len - extlen - 1] == '.' && !strcmp(rest + len - extlen, ext)) files.add(dupstringn(rest, len - extlen - 1));
            else continue;
            added++;
        }
        if(added) contributed++;
    }
    return contributed;
}

bool findzipfile(const char *name)
{
    // Only presence matters here, so the order of the archives makes no difference.
    for(zipmount *z : archives.list) if(z->files.find(name)) return true;
    return false;
}
