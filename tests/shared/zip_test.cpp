/*
 * Mounts zip archives and compares what their members deliver with what the system's unzip gives
 * for the same names. Most archives are built with the command-line zip in a folder of this
 * process, and the reading tests share one tree that is built once. The set of mounted archives is
 * shared state, so a test unmounts what it mounted before another archive with the same member
 * names is tried. Member streams must be closed before that, because an archive with open members
 * refuses to unmount.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "shared/files.h"
#include "shared/random.h"
#include "shared/stream.h"
#include "shared/zip.h"
#include "testfiles.h"
#include "ui/console.h"

namespace
{
    typedef std::vector<uchar> bytes;

    // The first call picks the name and empties the folder; later calls only return it, so files
    // made by one test stay for the next. The process id keeps runs that happen side by side
    // apart.
    std::string folder()
    {
        static std::string dir;
        if(dir.empty())
        {
            dir = std::string(testing::TempDir()) + "zip_" + std::to_string(getpid());
            std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
            if(system(cmd.c_str())) abort();
        }
        return dir;
    }
    std::string at(const std::string &name) { return folder() + "/" + name; }

    // The cd happens in the child shell, so the test's own working directory stays put. The result
    // is 0 only when the cd and the command both succeed.
    int run(const std::string &cmd) { return system(("cd '" + folder() + "' && " + cmd).c_str()); }

    // The parent folders are made first because ofstream does not create them. An existing file is
    // replaced, which lets the damage test reuse one name.
    void writefile(const std::string &path, const bytes &data)
    {
        std::string cmd = "mkdir -p \"$(dirname '" + path + "')\"";
        if(system(cmd.c_str())) abort();
        std::ofstream(path, std::ios::binary).write((const char *)data.data(), data.size());
    }
    bytes text(const char *s) { return bytes(s, s + strlen(s)); }

    // Rounds add either 50 random bytes or a 20-character phrase, so the data has parts that
    // compress badly and parts that compress well. The last round may overshoot, hence the resize.
    // Seeding first makes the bytes the same in each run.
    bytes sampledata(size_t size, uint seed)
    {
        seedrandom(seed);
        bytes out;
        while(out.size() < size)
        {
            if(randombelow(3) == 0) for(int i = 0; i < 50; i++) out.push_back(uchar(nextrandom()));
            else for(const char *w = "cube diza light map "; *w; w++) out.push_back(uchar(*w));
        }
        out.resize(size);
        return out;
    }

    // The reference result, from a tool that shares no code with the reader under test. The
    // temporary file is overwritten by the next call, so its bytes are returned rather than its
    // path.
    bytes unzipped(const std::string &archive, const std::string &member)
    {
        std::string out = at("unzipped.tmp");
        EXPECT_EQ(run("unzip -p '" + archive + "' '" + member + "' > '" + out + "'"), 0);
        return readbytes(out);
    }

    // Reads until a read returns 0. The 64 MB limit ends the loop for a damaged member that keeps
    // delivering data; it is tested after the read, so the piece that arrives once the limit is
    // reached is dropped.
    bytes readall(stream *s, size_t step = 4096)
    {
        bytes out;
        std::vector<uchar> buf(step);
        for(size_t n; (n = s->read(buf.data(), step)) > 0 && out.size() < (64u << 20);) out.insert(out.end(), buf.begin(), buf.begin() + n);
        return out;
    }

    // A member that is not found gives the same empty result as an empty one, so callers must know
    // that the expected data is not empty. The stream is closed on return and does not block a
    // later unmount.
    bytes readmember(const char *name, size_t step = 4096)
    {
        std::unique_ptr<stream> s(openzipentry(name, "rb"));
        return s ? readall(s.get(), step) : bytes();
    }

    std::string lastmessage() { return conlines.count ? conlines.line(0).text : ""; }

    // The tree every reading test archives: a text, a large partly random file
    // and a model in a folder.
    void maketree()
    {
        // Each test that needs the tree calls this first, so the tests can run alone or in any
        // order; only the first call does the work.
        static bool made = false;
        if(made) return;
        made = true;
        writefile(at("tree/packages/base/readme.txt"), text("hello from the archive\n"));
        writefile(at("tree/packages/base/big.bin"), sampledata(300000, 3));
        writefile(at("tree/packages/models/x/tris.md2"), sampledata(5000, 4));
        ASSERT_EQ(run("cd tree && zip -q -0 -r ../stored.zip packages && zip -q -9 -r ../deflated.zip packages"), 0);
    }

    const char *treemembers[] = { "packages/base/readme.txt", "packages/base/big.bin", "packages/models/x/tris.md2" };
}

TEST(zip, membersreadbackasunzipgivesthem)
{
    maketree();
    for(const char *archive : { "stored.zip", "deflated.zip" })
    {
        ASSERT_TRUE(mountzip(at(archive).c_str())) << archive;
        EXPECT_EQ(lastmessage(), "added zip " + at(archive));
        for(const char *m : treemembers)
        {
            EXPECT_TRUE(findzipfile(m));
            bytes want = unzipped(at(archive), m);
            // Without this check, a failed unzip and a failed open would both give no bytes and
            // compare equal.
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(readmember(m), want) << archive << " " << m;
            // Seven divides none of the three sizes: 300000 leaves 1 byte, 5000 and 23 leave 2, so
            // the last read of each member is a short one.
            EXPECT_EQ(readmember(m, 7), want) << archive << " " << m;
        }
        // Opening for writing never finds a member; the general open falls to the disk.
        EXPECT_EQ(openzipentry("packages/base/readme.txt", "wb"), nullptr);
        EXPECT_EQ(openzipentry("packages/base/readme.txt", "ab"), nullptr);
        EXPECT_EQ(openzipentry("packages/base/none.txt", "rb"), nullptr);
        char *loaded = loadutf8text("packages/base/readme.txt");
        ASSERT_TRUE(loaded);
        EXPECT_STREQ(loaded, "hello from the archive\n");
        deletearray(loaded);
        EXPECT_TRUE(unmountzip(at(archive).c_str()));
        EXPECT_EQ(lastmessage(), "removed zip " + at(archive));
        // The next archive holds the same names, so a member left behind here could answer for it
        // and hide an error.
        EXPECT_FALSE(findzipfile("packages/base/big.bin"));
    }
}

TEST(zip, seekingmatchestheunzippeddata)
{
    maketree();
    for(const char *archive : { "stored.zip", "deflated.zip" })
    {
        ASSERT_TRUE(mountzip(at(archive).c_str()));
        bytes data = unzipped(at(archive), "packages/base/big.bin");
        ASSERT_EQ(data.size(), 300000u);
        std::unique_ptr<stream> s(openzipentry("packages/base/big.bin"));
        // A second member stream on the same file must not disturb the first.
        std::unique_ptr<stream> other(openzipentry("packages/models/x/tris.md2"));
        ASSERT_TRUE(s && other);
        EXPECT_EQ(s->totalsize(), 300000);
        // The rows depend on their order, as they move one stream. After the seek to 50 and a read
        // of 10 the position is 60, and 40000 from there is 40060; 20000 back from the end of
        // 300000 is 280000.
        struct { stream::offset off; int whence; stream::offset at; } moves[] =
        {
            { 100, SEEK_SET, 100 },
            { 250000, SEEK_SET, 250000 },
            { 50, SEEK_SET, 50 },              // back, within the first input block
            { 40000, SEEK_CUR, 40060 },        // each step reads 10 bytes
            { -20000, SEEK_END, 280000 },
            { 5, SEEK_SET, 5 },
        };
        for(auto &m : moves)
        {
            ASSERT_TRUE(s->seek(m.off, m.whence)) << archive << " " << m.off;
            EXPECT_EQ(s->position(), m.at) << archive;
            uchar buf[10];
            ASSERT_EQ(s->read(buf, sizeof(buf)), sizeof(buf));
            EXPECT_EQ(bytes(buf, buf + 10), bytes(data.begin() + m.at, data.begin() + m.at + 10)) << archive << " " << m.off;
            // Three bytes of the other member are read between the moves, so s has to find its own
            // place again even if both streams use one file handle.
            uchar o[3];
            other->read(o, sizeof(o));
        }
        bool stored = !strcmp(archive, "stored.zip");
        if(stored)
        {
            // Out-of-range targets are clamped to the member.
            EXPECT_TRUE(s->seek(-10, SEEK_SET));
            EXPECT_EQ(s->position(), 0);
            EXPECT_TRUE(s->seek(10, SEEK_END));
            EXPECT_EQ(s->position(), 300000);
        }
        else
        {
            // A deflated member refuses a target before its start, where a stored one goes to 0.
            // Past the end both stop at 300000.
            EXPECT_FALSE(s->seek(-10, SEEK_SET));
            EXPECT_TRUE(s->seek(10, SEEK_END));
            EXPECT_EQ(s->position(), 300000);
        }
        // Both branches leave s at the end, so this read gets nothing and the end must be
        // reported. The other stream has read only 18 bytes and still has data.
        uchar buf[10];
        EXPECT_EQ(s->read(buf, sizeof(buf)), 0u);
        EXPECT_TRUE(s->atend());
        EXPECT_EQ(other->read(buf, 1), 1u);

        // What media decoders do first: read a little, go back, to the end and
        // back to the start; also to the end before any read.
        for(bool readfirst : {true, false})
        {
            // A new stream for each pass, so that the seek to the end is also tried on one that
            // has decoded nothing yet.
            std::unique_ptr<stream> fresh(openzipentry("packages/base/big.bin"));
            ASSERT_TRUE(fresh);
            uchar first[4];
            if(readfirst)
            {
                ASSERT_EQ(fresh->read(first, sizeof(first)), sizeof(first));
                ASSERT_TRUE(fresh->seek(0, SEEK_SET));
            }
            ASSERT_TRUE(fresh->seek(0, SEEK_END)) << archive;
            EXPECT_EQ(fresh->position(), 300000);
            ASSERT_TRUE(fresh->seek(0, SEEK_SET)) << archive;
            // Deflate data can only be decoded forwards, so going back from the end means starting
            // over. Comparing the whole member shows up state left from the first pass.
            EXPECT_EQ(readall(fresh.get()), data) << archive << " " << readfirst;
        }

        // An archive with open members stays mounted.
        EXPECT_FALSE(unmountzip(at(archive).c_str()));
        EXPECT_EQ(lastmessage(), "zip " + at(archive) + " has open files");
        s.reset();
        other.reset();
        EXPECT_TRUE(unmountzip(at(archive).c_str()));
    }
    // The first pass of the loop already unmounted this archive, so its name is no longer known.
    EXPECT_FALSE(unmountzip(at("stored.zip").c_str()));
    EXPECT_EQ(lastmessage(), "zip " + at("stored.zip") + " is not loaded");
}

TEST(zip, mountrulesfollowthearchivelayout)
{
    writefile(at("l1/mymap.ogz"), text("map"));
    writefile(at("l1/mymap.cfg"), text("cfg"));
    writefile(at("l2/mymap/mymap.ogz"), text("map"));
    writefile(at("l2/mymap/mymap.jpg"), text("jpg"));
    writefile(at("l3/mymap/mymap.ogz"), text("map"));
    writefile(at("l3/readme.txt"), text("readme"));
    writefile(at("l4/x/packages/models/a/tris.md2"), text("md2"));
    ASSERT_EQ(run("cd l1 && zip -q ../top.zip mymap.ogz mymap.cfg"), 0);
    ASSERT_EQ(run("cd l2 && zip -q -r ../folder.zip mymap/"), 0);
    ASSERT_EQ(run("cd l3 && zip -q -r ../mixed.zip mymap readme.txt"), 0);
    ASSERT_EQ(run("cd l4 && zip -q -r ../tree.zip x"), 0);
    // Without a mount folder the layout decides. Maps at the top go to packages/base; a single
    // folder named after its map is dropped first; with another file beside that folder the names
    // stay as they are; and "x/packages/models/a/tris.md2" loses all that precedes "packages/". A
    // given strip prefix is removed before the mount folder is put in front, and its backslash
    // matches the slash in the archive.
    struct { const char *archive, *mount, *strip; std::vector<const char *> names; } cases[] =
    {
        { "top.zip", nullptr, nullptr, { "packages/base/mymap.ogz", "packages/base/mymap.cfg" } },
        { "folder.zip", nullptr, nullptr, { "packages/base/mymap.ogz", "packages/base/mymap.jpg" } },
        { "mixed.zip", nullptr, nullptr, { "mymap/mymap.ogz", "readme.txt" } },
        { "tree.zip", nullptr, nullptr, { "packages/models/a/tris.md2" } },
        { "folder.zip", "packages/custom", "mymap\\", { "packages/custom/mymap.ogz" } },
        { "top.zip", "x", nullptr, { "mymap.ogz" } },                // too short: mounted at the root
    };
    for(auto &t : cases)
    {
        ASSERT_TRUE(mountzip(at(t.archive).c_str(), t.mount, t.strip)) << t.archive;
        for(const char *n : t.names) EXPECT_TRUE(findzipfile(n)) << t.archive << " " << n;
        // Two archives appear twice in the table, and the second mount would be refused as already
        // added if the first were still there.
        EXPECT_TRUE(unmountzip(at(t.archive).c_str()));
    }

    // ".zip" is added to a name without an extension; other extensions stay.
    ASSERT_EQ(run("cp top.zip maps.pk3"), 0);
    EXPECT_TRUE(mountzip(at("top").c_str()));
    // The extension is added before names are compared, so "top" and "top.zip" are the same
    // archive.
    EXPECT_FALSE(mountzip(at("top.zip").c_str()));
    EXPECT_EQ(lastmessage(), "already added zip " + at("top.zip"));
    EXPECT_TRUE(unmountzip(at("top").c_str()));
    EXPECT_TRUE(mountzip(at("maps.pk3").c_str()));
    EXPECT_TRUE(unmountzip(at("maps.pk3").c_str()));
    EXPECT_FALSE(mountzip(at("missing").c_str()));
    EXPECT_EQ(lastmessage(), "could not open file " + at("missing.zip"));
}

TEST(zip, duplicatenamesandlistings)
{
    // On this system a backslash is part of a file name, so zip keeps it; both
    // members normalise to "dup/b" and the first in the directory wins.
    writefile(at("d/dup\\b"), text("first"));
    writefile(at("d/dup/b"), text("second"));
    writefile(at("d/packages/base/m1.ogz"), text("m1"));
    writefile(at("d/packages/base/m2.ogz"), text("m2"));
    writefile(at("d/packages/base/m2.ogz.bak"), text("bak"));
    writefile(at("d/packages/base/sub/m3.ogz"), text("m3"));
    writefile(at("d/packages/basement.ogz"), text("not inside"));
    // The members are named one by one instead of with -r, to put the backslash name ahead of
    // "dup/b" in the directory.
    ASSERT_EQ(run("cd d && zip -q ../dup.zip 'dup\\b' dup/b packages/base/m1.ogz packages/base/m2.ogz packages/base/m2.ogz.bak packages/base/sub/m3.ogz packages/basement.ogz"), 0);
    ASSERT_TRUE(mountzip(at("dup.zip").c_str()));
    EXPECT_EQ(readmember("dup/b"), text("first"));

    growarray<char *> files;
    // The result is 1 although two names are added, so it is not a count of names. Names come
    // without folder and extension. Left out are m2.ogz.bak, whose last extension differs, m3 in a
    // subfolder, and basement.ogz, which merely begins with the same letters.
    EXPECT_EQ(listzipfiles("packages/base", "ogz", files), 1);
    std::vector<std::string> got;
    // The listed names belong to the caller. The array still holds the freed pointers after the
    // loop, so it is emptied before the next listing adds to it.
    for(char *f : files) { got.push_back(f); deletearray(f); }
    files.setlength(0);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{ "m1", "m2" }));

    // With no extension given, names keep theirs and the .bak file counts too: m1.ogz, m2.ogz and
    // m2.ogz.bak.
    EXPECT_EQ(listzipfiles("packages/base", nullptr, files), 1);
    EXPECT_EQ(files.length, 3);
    for(char *&f : files) deletearray(f);
    files.setlength(0);
    EXPECT_EQ(listzipfiles("packages/none", "ogz", files), 0);
    EXPECT_TRUE(unmountzip(at("dup.zip").c_str()));

    // A member named from the root ("/top.txt", which zip itself would not
    // write) is no member of the top folder: every listed name is found.
    ASSERT_EQ(run("/usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('root.zip', 'w'); "
                  "z.writestr(zipfile.ZipInfo('/top.txt'), 'root'); z.writestr('plain.txt', 'plain'); z.close()\""), 0);
    ASSERT_TRUE(mountzip(at("root.zip").c_str()));
    EXPECT_EQ(listzipfiles("", nullptr, files), 1);
    got.clear();
    for(char *f : files)
    {
        EXPECT_TRUE(findzipfile(f)) << f;
        got.push_back(f);
        deletearray(f);
    }
    files.setlength(0);
    EXPECT_EQ(got, (std::vector<std::string>{ "plain.txt" }));
    EXPECT_TRUE(unmountzip(at("root.zip").c_str()));
}

TEST(zip, commentsandsplitarchives)
{
    maketree();
    // The longest comment the format allows still leaves the record findable.
    bytes archive = readbytes(at("deflated.zip"));
    // The end record closes with a two-byte comment length. Zero means that the file ends with the
    // record, so these bytes can be patched and the comment simply appended.
    ASSERT_EQ(archive[archive.size() - 2] | archive[archive.size() - 1], 0);
    archive[archive.size() - 2] = 0xFF;
    archive[archive.size() - 1] = 0xFF;
    archive.insert(archive.end(), 65535, 'c');
    writefile(at("comment.zip"), archive);
    // Unzip must accept the patched archive first, so that a failed mount points to the reader and
    // not to the patch.
    ASSERT_EQ(run("unzip -tq comment.zip > /dev/null"), 0);
    ASSERT_TRUE(mountzip(at("comment.zip").c_str()));
    EXPECT_EQ(readmember("packages/base/readme.txt"), text("hello from the archive\n"));
    EXPECT_TRUE(unmountzip(at("comment.zip").c_str()));

    writefile(at("split/big.bin"), sampledata(400000, 9));
    // Stored without compression, 400000 bytes need at least seven pieces of 64k. The piece named
    // split.zip is the last one and holds the directory, but not all the data.
    ASSERT_EQ(run("cd split && zip -q -0 -s 64k ../split.zip big.bin"), 0);
    EXPECT_FALSE(mountzip(at("split.zip").c_str()));
    EXPECT_EQ(lastmessage(), "could not read directory in zip " + at("split.zip"));
}

// Archives from downloads: damaged ones must fail or read cleanly, never read
// outside their buffers or allocate what their fields claim.
TEST(zip, damagedarchivesfailcleanly)
{
    maketree();
    bytes good = readbytes(at("deflated.zip"));
    bytes small = readbytes(at("stored.zip"));
    // A refused mount or open is a valid outcome here. If the archive does mount, seeking forwards
    // and back makes the stream start over on bad data. The final unmount must succeed, which
    // shows that failed opens and reads leave no member counted as open.
    auto attempt = [](const bytes &data)
    {
        writefile(at("bad.zip"), data);
        if(!mountzip(at("bad.zip").c_str())) return;
        for(const char *m : treemembers)
        {
            std::unique_ptr<stream> s(openzipentry(m));
            if(!s) continue;
            readmember(m, 1000);
            s->seek(1000, SEEK_SET);
            s->seek(0, SEEK_SET);
            uchar buf[64];
            s->read(buf, sizeof(buf));
        }
        EXPECT_TRUE(unmountzip(at("bad.zip").c_str()));
    };
    for(const bytes *src : { &good, &small })
    {
        // The step is a little more than 1/150 of the size, which gives at most 150 cuts, starting
        // with an empty file.
        for(size_t cut = 0; cut < src->size(); cut += 1 + src->size() / 150) attempt(bytes(src->begin(), src->begin() + cut));
        // A fixed seed for each source archive makes a failing flip come back in the next run.
        seedrandom(99);
        for(int i = 0; i < 150; i++)
        {
            bytes flipped = *src;
            for(int j = 0; j < 4; j++) flipped[randombelow(int(flipped.size()))] ^= uchar(1 << randombelow(8));
            // Damage near the directory too, where the sizes and offsets live.
            size_t tailpos = flipped.size() - 1 - size_t(randombelow(minimum(int(flipped.size()), 400)));
            // The position is one of the last 400 bytes; the minimum keeps it from dropping below
            // 0 in a shorter file.
            flipped[tailpos] ^= uchar(1 << randombelow(8));
            attempt(flipped);
        }
    }

    // Every size and offset field set to huge values, one at a time.
    size_t end = good.size() - 22;
    // The archive has no comment, so its end record is the last 22 bytes, and the directory's
    // offset is at 16 in it, low byte first: 10 27 00 00 would be 0x2710, or 10000. The top byte
    // is widened before the shift because 24 places could run into the sign of an int.
    size_t dir = good[end + 16] | good[end + 17] << 8 | good[end + 18] << 16 | size_t(good[end + 19]) << 24;
    struct { size_t pos; } fields[] =
    {
        { end + 12 }, { end + 16 },             // directory size and offset
        { dir + 20 }, { dir + 24 }, { dir + 42 },   // first member: compressed, uncompressed size, header offset
    };
    for(auto &f : fields)
        for(uint value : { 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFF0u })
        {
            // A fresh copy each time, so that one wrong field is not masked by an earlier one. The
            // values are all ones, the lowest negative number if read as signed, and 15 below the
            // signed maximum, where a small addition overflows.
            bytes huge = good;
            for(int i = 0; i < 4; i++) huge[f.pos + i] = uchar(value >> (8 * i));
            attempt(huge);
        }
    // Name lengths pointing past the directory.
    bytes longname = good;
    // These two bytes are the first entry's name length, now 65535, far more than this small
    // directory holds.
    longname[dir + 28] = 0xFF;
    longname[dir + 29] = 0xFF;
    attempt(longname);
}
