/*
 * Runs the game's stream classes against real files and against outside tools: gzip, dictzip,
 * zlib's crc32, ImageMagick's convert and SDL_image. Fixed seeds make the sample data repeatable.
 * The fixture moves the home folder to a scratch directory, because files are written by relative
 * name below it while shell commands need full paths. The gzip tests compare the stream's bytes,
 * position, end state and close result with the source data and the tools' verdict. An inner
 * stream that runs out of room provokes the write errors, and the UTF-8 tests check decoding,
 * encoding and positions counted in characters.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <zlib.h>

#include "shared/files.h"
#include "shared/random.h"
#include "shared/stream.h"
#include "testfiles.h"

namespace
{
    typedef std::vector<uchar> bytes;

    // The process id in the name keeps test programs that run at the same time from overwriting
    // each other's files.
    std::string scratch(const std::string &name)
    {
        return std::string(testing::TempDir()) + "stream_" + std::to_string(getpid()) + "_" + name;
    }

    void writefile(const std::string &path, const bytes &data)
    {
        std::ofstream(path, std::ios::binary).write((const char *)data.data(), data.size());
    }

    // Gives the raw status from system(), with the exit code in the bits from 8 up. Zero means
    // success; callers that care about a particular code shift it right by 8.
    int run(const std::string &cmd) { return system(cmd.c_str()); }

    // Writes go below the home folder by relative name; reads take full paths.
    struct streams : testing::Test
    {
        std::string oldhome;
        void SetUp() override
        {
            oldhome = homefolder();
            std::string home = scratch("home");
            ASSERT_EQ(run("mkdir -p '" + home + "'"), 0);
            ASSERT_TRUE(assignhomefolder(home.c_str()));
        }
        void TearDown() override { if(!oldhome.empty()) assignhomefolder(oldhome.c_str()); }
        static std::string inhome(const std::string &name) { return std::string(homefolder()) + name; }
    };

    // Text-like data that compresses, with random runs that do not, so the
    // compressed form spans several 16 KiB buffers.
    bytes sampledata(size_t size, uint seed)
    {
        // Restarting the shared generator makes the data depend on size and seed alone, and resets
        // it for whoever draws next.
        seedrandom(seed);
        static const char *words[] = { "octree ", "diza ", "light ", "cube ", "shader ", "\n", "map ", "glimmer " };
        bytes out;
        while(out.size() < size)
        {
            // About one round in four adds 64 random bytes, the others a word. The last piece can
            // overshoot the size by up to 63 bytes, which the resize cuts off.
            if(randombelow(4) == 0) for(int i = 0; i < 64; i++) out.push_back(uchar(nextrandom()));
            else for(const char *w = words[randombelow(8)]; *w; w++) out.push_back(uchar(*w));
        }
        out.resize(size);
        return out;
    }

    // Collects blocks until a read gives 0, so a short read does not stop it. A damaged stream and
    // a finished one look the same here; close() tells them apart.
    bytes readall(stream *s, size_t step = 1000)
    {
        bytes out;
        std::vector<uchar> buf(step);
        for(size_t n; (n = s->read(buf.data(), step)) > 0;) out.insert(out.end(), buf.begin(), buf.begin() + n);
        return out;
    }

    // An inner stream that accepts a few bytes and then refuses every write.
    struct refusingstream : stream
    {
        size_t room;
        bool closed = false;
        explicit refusingstream(size_t room) : room(room) {}
        bool close() override { closed = true; return true; }
        bool atend() override { return true; }
        size_t write(const void *, size_t len) override
        {
            size_t n = minimum(len, room);
            room -= n;
            return n;
        }
    };
}

TEST_F(streams, gzwrittenfilesarevalidgzip)
{
    bytes data = sampledata(200000, 7);
    std::string path = inhome("out.gz"), raw = scratch("out.raw");
    {
        std::unique_ptr<stream> gz(opengzstream("out.gz", "wb"));
        ASSERT_TRUE(gz);
        // Mixed write sizes, one flush in the middle.
        size_t pos = 0;
        // These add up to 70101 bytes before the flush, and the remaining 129899 show that writing
        // goes on normally after it.
        for(size_t step : { size_t(1), size_t(100), size_t(70000) })
        {
            ASSERT_EQ(gz->write(&data[pos], step), step);
            pos += step;
        }
        EXPECT_TRUE(gz->flush());
        EXPECT_EQ(gz->write(&data[pos], data.size() - pos), data.size() - pos);
        EXPECT_EQ(gz->position(), stream::offset(data.size()));
        EXPECT_TRUE(gz->close());
    }
    bytes file = readbytes(path);
    ASSERT_GE(file.size(), 18u);
    EXPECT_EQ(bytes(file.begin(), file.begin() + 10), (bytes{ 0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0x03 }));
    // The last four bytes hold the unpacked size, low byte first: 200000 is 0x30D40 and ends the
    // file as 40 0D 03 00. The top byte is cast to uint so that shifting it by 24 cannot overflow
    // an int.
    uint size = file[file.size() - 4] | file[file.size() - 3] << 8 | file[file.size() - 2] << 16 | uint(file[file.size() - 1]) << 24;
    EXPECT_EQ(size, data.size());
    EXPECT_EQ(run("gzip -t '" + path + "'"), 0);
    ASSERT_EQ(run("gzip -dc '" + path + "' > '" + raw + "'"), 0);
    EXPECT_EQ(readbytes(raw), data);
}

TEST_F(streams, gzreadsfilesofthestandardtools)
{
    bytes data = sampledata(150000, 11);
    std::string src = scratch("tool.bin");
    writefile(src, data);
    // Three header shapes: with a file name, without one, and with an extra field as well as a
    // name. dictzip replaces its input, so it gets a copy.
    struct { const char *name; std::string file, cmd; } tools[] =
    {
        { "gzip -9 (name field)", scratch("tool_0.gz"), "gzip -9 -c '" + src + "' > '" + scratch("tool_0.gz") + "'" },
        { "gzip -n", scratch("tool_1.gz"), "gzip -n -c '" + src + "' > '" + scratch("tool_1.gz") + "'" },
        { "dictzip (extra field)", scratch("tool_2.dz"), "cp '" + src + "' '" + scratch("tool_2") + "' && dictzip -f '" + scratch("tool_2") + "'" },
    };
    for(auto &t : tools)
    {
        ASSERT_EQ(run(t.cmd), 0) << t.name;
        const std::string &gzname = t.file;
        ASSERT_EQ(run("gzip -dc -S .dz '" + gzname + "' > '" + gzname + ".ref'"), 0) << t.name;
        bytes reference = readbytes(gzname + ".ref");
        ASSERT_EQ(reference, data) << t.name;

        std::unique_ptr<stream> gz(opengzstream(gzname.c_str(), "rb"));
        ASSERT_TRUE(gz) << t.name;
        EXPECT_EQ(gz->totalsize(), stream::offset(data.size())) << t.name;
        EXPECT_EQ(readall(gz.get(), 4096), reference) << t.name;
        EXPECT_TRUE(gz->atend());
    }

    // The dictzip header carries an extra field and a name: check it really does.
    bytes dz = readbytes(scratch("tool_2.dz"));
    ASSERT_GE(dz.size(), 4u);
    // 0x04 marks the extra field and 0x08 the name in the flags byte.
    EXPECT_EQ(dz[3] & 0x0C, 0x0C);

    // A header with a reserved flag bit is refused, as are a wrong magic and a short file.
    bytes patched = readbytes(scratch("tool_1.gz"));
    // Byte 3 holds the header flags. Setting it to the reserved bit 0x20 alone, in an otherwise
    // good file, makes that bit the sole reason for the refusal.
    patched[3] = 0x20;
    writefile(scratch("reserved.gz"), patched);
    EXPECT_EQ(opengzstream(scratch("reserved.gz").c_str(), "rb"), nullptr);
    writefile(scratch("magic.gz"), bytes{ 0x1F, 0x8C, 8, 0, 0, 0, 0, 0, 0, 3, 1, 2 });
    EXPECT_EQ(opengzstream(scratch("magic.gz").c_str(), "rb"), nullptr);
    // Flag 0x08 announces a name, but the file stops after 'na' with no zero to end it.
    writefile(scratch("short.gz"), bytes{ 0x1F, 0x8B, 8, 0x08, 0, 0, 0, 0, 0, 3, 'n', 'a' });
    EXPECT_EQ(opengzstream(scratch("short.gz").c_str(), "rb"), nullptr);
    EXPECT_EQ(opengzstream(scratch("tool_1.gz").c_str(), "x"), nullptr);
}

TEST_F(streams, gzseekingmatchesthedecompresseddata)
{
    bytes data = sampledata(300000, 23);
    std::string src = scratch("seek.bin");
    writefile(src, data);
    ASSERT_EQ(run("gzip -9 -c '" + src + "' > '" + src + ".gz'"), 0);
    std::unique_ptr<stream> gz(opengzstream((src + ".gz").c_str(), "rb"));
    ASSERT_TRUE(gz);

    // Read 40 KiB, go back to 0 and read it again (beyond one input buffer).
    bytes first(40960), again(40960);
    ASSERT_EQ(gz->read(first.data(), first.size()), first.size());
    EXPECT_TRUE(gz->seek(0, SEEK_SET));
    ASSERT_EQ(gz->read(again.data(), again.size()), again.size());
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, bytes(data.begin(), data.begin() + 40960));

    // The total size from the trailer does not disturb reading.
    EXPECT_EQ(gz->totalsize(), stream::offset(data.size()));
    uchar next[100];
    ASSERT_EQ(gz->read(next, sizeof(next)), sizeof(next));
    EXPECT_EQ(bytes(next, next + 100), bytes(data.begin() + 40960, data.begin() + 41060));

    // at is the position expected after the move. Relative moves start behind the 10 bytes read
    // last: 1010 + 4990 = 6000 and 123467 - 100010 = 23457. The last one leaves exactly 10 bytes,
    // so its read reaches the end of the data.
    struct { stream::offset off; int whence; stream::offset at; } moves[] =
    {
        { 250000, SEEK_SET, 250000 },
        { 1000, SEEK_SET, 1000 },          // back within the first input buffer
        { 4990, SEEK_CUR, 6000 },          // each step below reads 10 bytes
        { 123457, SEEK_SET, 123457 },
        { -100010, SEEK_CUR, 23457 },
        { 299990, SEEK_SET, 299990 },
    };
    for(auto &m : moves)
    {
        ASSERT_TRUE(gz->seek(m.off, m.whence)) << m.off;
        EXPECT_EQ(gz->position(), m.at);
        uchar buf[10];
        size_t n = gz->read(buf, sizeof(buf));
        ASSERT_EQ(n, minimum(sizeof(buf), size_t(data.size() - m.at))) << m.off;
        EXPECT_EQ(bytes(buf, buf + n), bytes(data.begin() + m.at, data.begin() + m.at + n)) << m.off;
    }
    EXPECT_FALSE(gz->seek(-1, SEEK_SET));

    // A small file: a backward seek rewinds inside the one buffered block.
    std::string small = scratch("small.bin");
    writefile(small, bytes(data.begin(), data.begin() + 3000));
    ASSERT_EQ(run("gzip -9 -c '" + small + "' > '" + small + ".gz'"), 0);
    std::unique_ptr<stream> sg(opengzstream((small + ".gz").c_str(), "rb"));
    ASSERT_TRUE(sg);
    uchar buf[2000];
    ASSERT_EQ(sg->read(buf, sizeof(buf)), sizeof(buf));
    ASSERT_TRUE(sg->seek(10, SEEK_SET));
    ASSERT_EQ(sg->read(buf, 5), 5u);
    EXPECT_EQ(bytes(buf, buf + 5), bytes(data.begin() + 10, data.begin() + 15));
    // 10 of the 3000 bytes are left from here, so asking for 100 gives a short count and the end
    // state.
    EXPECT_TRUE(sg->seek(2990, SEEK_SET));
    EXPECT_EQ(sg->read(buf, 100), 10u);
    EXPECT_TRUE(sg->atend());
}

// Each member's trailer is checked as the member ends: a damaged or cut file
// is a read error, never good data, and the members that follow one are read
// on. gzip itself says which files are good.
TEST_F(streams, gztrailersarecheckedandmembersreadon)
{
    bytes a = sampledata(70000, 31), b = sampledata(5000, 32);
    std::string fa = scratch("ma.bin"), fb = scratch("mb.bin");
    writefile(fa, a);
    writefile(fb, b);
    ASSERT_EQ(run("gzip -n -c '" + fa + "' > '" + fa + ".gz' && gzip -9 -c '" + fb + "' > '" + fb + ".gz'"), 0);
    bytes ga = readbytes(fa + ".gz"), gb = readbytes(fb + ".gz");
    auto join = [](std::initializer_list<bytes> parts) {
        bytes all;
        for(const bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // f is taken by value, so the original file stays intact. The trailer holds a CRC and then the
    // length, four bytes each, so offsets 8 to 5 from the end hit the CRC and 4 to 1 the length.
    auto flipped = [](bytes f, size_t at) { f[at] ^= 0x40; return f; };
    bytes reserved = gb;
    reserved[3] = 0x20;
    // data: what one large read gives; whole: the bytes of every member.
    struct { const char *name; bytes file; bool good; bytes data; size_t whole; } cases[] = {
        { "one member", ga, true, a, a.size() },
        { "two members", join({ ga, gb }), true, join({ a, b }), a.size() + b.size() },
        { "trailing zeros", join({ ga, gb, bytes(100, 0) }), true, join({ a, b }), a.size() + b.size() },
        { "trailing garbage", join({ ga, bytes{ 'x', 'y', 'z' } }), true, a, a.size() },
        { "crc", flipped(ga, ga.size() - 8), false, {}, a.size() },
        { "length", flipped(ga, ga.size() - 1), false, {}, a.size() },
        { "cut trailer", bytes(ga.begin(), ga.end() - 3), false, {}, a.size() },
        { "cut data", bytes(ga.begin(), ga.begin() + ga.size() / 2), false, {}, a.size() },
        { "second member's crc", join({ ga, flipped(gb, gb.size() - 6) }), false, a, a.size() + b.size() },
        { "second member's header", join({ ga, reserved }), false, a, a.size() + b.size() },
    };
    bytes ab = join({ a, b });
    for(auto &c : cases)
    {
        std::string file = scratch("member.gz");
        writefile(file, c.file);
        // gzip exits with 2 for its warning about trailing garbage.
        EXPECT_EQ(run("gzip -t '" + file + "' 2> /dev/null") >> 8 != 1, c.good) << c.name;
        if(c.good)
        {
            ASSERT_NE(run("gzip -dc '" + file + "' > '" + file + ".ref' 2> /dev/null") >> 8, 1) << c.name;
            EXPECT_EQ(readbytes(file + ".ref"), c.data) << c.name;
        }
        // One read of everything, a read of exactly all, and small steps.
        for(size_t step : { size_t(1) << 20, c.whole, size_t(4096) })
        {
            std::unique_ptr<stream> gz(opengzstream(file.c_str(), "rb"));
            ASSERT_TRUE(gz) << c.name;
            bytes got = readall(gz.get(), step);
            // A read of exactly c.whole bytes must give the same as a larger one: the trailer is
            // checked in the call that delivers the last data byte, so damage is not held back for
            // a later read. Bytes of the damaged member decoded in that call are not returned.
            if(c.good || step != size_t(4096)) EXPECT_EQ(got, c.data) << c.name << " " << step;
            else
            {
                // In steps, the reads before a damaged member's end came through.
                EXPECT_LT(got.size(), c.whole) << c.name;
                EXPECT_TRUE(std::equal(got.begin(), got.end(), ab.begin())) << c.name;
            }
            if(c.good)
            {
                // The running CRC covers the joined output of the members, not just the last one.
                EXPECT_EQ(gz->runningcrc(), uint(crc32(0, c.data.data(), uInt(c.data.size())))) << c.name;
                // Read to its end, the stream stays there.
                EXPECT_TRUE(gz->seek(0, SEEK_END)) << c.name;
                EXPECT_EQ(gz->position(), stream::offset(c.data.size())) << c.name << " " << step;
            }
            EXPECT_TRUE(gz->atend());
            // The end state is set after an error too, so close() is where a plain read loop
            // learns of the damage.
            EXPECT_EQ(gz->close(), c.good) << c.name << " " << step;
        }
        std::unique_ptr<stream> gz(opengzstream(file.c_str(), "rb"));
        ASSERT_TRUE(gz);
        // Seeking to the end on a new stream has to decode it all, which is why it fails for a
        // damaged file.
        EXPECT_EQ(gz->seek(0, SEEK_END), c.good) << c.name;
        if(c.good) { EXPECT_EQ(gz->position(), stream::offset(c.data.size())) << c.name; }
    }

    // Seeking across members: back into the first from the second, and on.
    writefile(scratch("member.gz"), join({ ga, gb, ga }));
    bytes aba = join({ a, b, a });
    std::unique_ptr<stream> gz(opengzstream(scratch("member.gz").c_str(), "rb"));
    ASSERT_TRUE(gz);
    // The first member covers 0 to 69999, the second goes up to 74999 and the third holds the
    // rest. The offsets land in the second, the first and the third, and the last read starts at
    // 69990 and crosses a member boundary within its 20 bytes.
    for(stream::offset at : { stream::offset(72000), stream::offset(100), stream::offset(140000), stream::offset(69990) })
    {
        ASSERT_TRUE(gz->seek(at, SEEK_SET)) << at;
        uchar buf[20];
        ASSERT_EQ(gz->read(buf, sizeof(buf)), sizeof(buf)) << at;
        EXPECT_EQ(bytes(buf, buf + 20), bytes(aba.begin() + at, aba.begin() + at + 20)) << at;
    }
}

TEST_F(streams, gzwritefailuresarereportedandend)
{
    bytes data = sampledata(100000, 5);
    // The header does not fit: the open fails and the caller keeps its stream.
    refusingstream tiny(4);
    EXPECT_EQ(opengzstream(nullptr, "wb", &tiny), nullptr);
    EXPECT_FALSE(tiny.closed);

    size_t packed;
    {
        refusingstream all(size_t(1) << 30);
        stream *gz = opengzstream(nullptr, "wb", &all);
        ASSERT_TRUE(gz);
        EXPECT_EQ(gz->write(data.data(), data.size()), data.size());
        EXPECT_TRUE(gz->close());
        delete gz;
        // The room used up is the whole size of the compressed file, from which the failure points
        // below are derived. More than three 16 KiB buffers ensure that half of it falls amid the
        // writes.
        packed = (size_t(1) << 30) - all.room;
        ASSERT_GT(packed, 3u * 16384);
    }
    // Refused in a full buffer while writing, in the finish, and in the trailer.
    for(size_t room : { size_t(20), packed / 2, packed - 20, packed - 3 })
    {
        refusingstream inner(room);
        stream *gz = opengzstream(nullptr, "wb", &inner);
        ASSERT_TRUE(gz);
        size_t written = 0;
        for(size_t pos = 0; pos < data.size(); pos += 1000) written += gz->write(&data[pos], 1000);
        EXPECT_FALSE(gz->close()) << room;   // ends without spinning and says so
        // Just the smallest room is sure to cut a write short; near the end the compressor can
        // take all the input and meet the refusal in close().
        if(room == 20) { EXPECT_LT(written, data.size()); }
        delete gz;
        EXPECT_FALSE(inner.closed);          // not ours to close
    }
}

TEST_F(streams, utf8decodesacrossbuffersandmarks)
{
    // C3 A9 is e with an acute accent, which has code 0x8B in the game's set. abc and z check that
    // the bytes looked at for the three-byte mark are kept when it is absent, and cut that a
    // sequence without its second byte is dropped.
    struct { const char *name; bytes file; bytes text; } cases[] =
    {
        { "bom", { 0xEF, 0xBB, 0xBF, 'h', 'i' }, { 'h', 'i' } },
        { "abc", { 'a', 'b', 'c' }, { 'a', 'b', 'c' } },
        { "two", { 'a', 0xC3, 0xA9 }, { 'a', 0x8B } },
        { "one", { 'z' }, { 'z' } },
        { "cut", { 'a', 'b', 'c', 'd', 0xC3 }, { 'a', 'b', 'c', 'd' } },
    };
    for(auto &t : cases)
    {
        std::string path = scratch(std::string("utf8_") + t.name);
        writefile(path, t.file);
        std::unique_ptr<stream> s(openutf8stream(path.c_str(), "r"));
        ASSERT_TRUE(s);
        EXPECT_EQ(readall(s.get()), t.text) << t.name;
    }

    // A two-byte sequence across the 4096-byte read boundary is one character.
    bytes file(4095, 'x');
    // Index 4095 is the last byte of the first block, and A9 becomes the first of the next.
    file.push_back(0xC3);
    file.push_back(0xA9);
    for(int i = 0; i < 5000; i++) file.push_back(i % 50 ? 'y' : '\n');
    std::string path = scratch("utf8_split");
    writefile(path, file);
    std::unique_ptr<stream> s(openutf8stream(path.c_str(), "r"));
    ASSERT_TRUE(s);
    bytes text = readall(s.get(), 777);
    ASSERT_EQ(text.size(), file.size() - 1);
    EXPECT_EQ(text[4095], 0x8B);
    EXPECT_EQ(text[4094], 'x');
    EXPECT_EQ(text[4096], '\n');

    // Lines and seeks count characters of the game's set.
    s.reset(openutf8stream(path.c_str(), "r"));
    char line[100];
    ASSERT_TRUE(s->getline(line, 1));
    EXPECT_STREQ(line, "");
    ASSERT_TRUE(s->getline(line, 10));
    EXPECT_STREQ(line, "xxxxxxxxx");
    // The three characters at 4094, 4095 and 4096 end at 4097; counted in file bytes that would be
    // 4098.
    ASSERT_TRUE(s->seek(4094, SEEK_SET));
    ASSERT_TRUE(s->getline(line, sizeof(line)));
    EXPECT_STREQ(line, "x\x8b\n");
    EXPECT_EQ(s->position(), 4097);
    ASSERT_TRUE(s->seek(2, SEEK_SET));
    EXPECT_EQ(s->getchar(), 'x');
    EXPECT_FALSE(s->seek(-1, SEEK_SET));
    // The rest of the x run gives about 40 pieces of 99 characters and the short lines another
    // 100.
    int pieces = 0;
    while(s->getline(line, sizeof(line))) pieces++;
    EXPECT_GT(pieces, 100);
    EXPECT_TRUE(s->atend());
    EXPECT_FALSE(s->getline(line, sizeof(line)));
}

TEST_F(streams, utf8writingencodesanddropscolourcodes)
{
    std::string path = inhome("utf8_out");
    std::unique_ptr<stream> s(openutf8stream("utf8_out", "w"));
    ASSERT_TRUE(s);
    // Six characters: \f2 is a colour code and is dropped, as is the lone \f at the end, yet the
    // count and the position include them. The file gets four bytes. The trailing \f does not
    // swallow the first character of the next write.
    const char text[] = "a\f2b\x8b\f";
    EXPECT_EQ(s->write(text, strlen(text)), strlen(text));
    EXPECT_EQ(s->position(), stream::offset(strlen(text)));
    bytes big(3000, 0x8B);   // several 512-byte output blocks
    EXPECT_EQ(s->write(big.data(), big.size()), big.size());
    EXPECT_TRUE(s->close());
    bytes want = { 'a', 'b', 0xC3, 0xA9 };
    for(int i = 0; i < 3000; i++) { want.push_back(0xC3); want.push_back(0xA9); }
    EXPECT_EQ(readbytes(path), want);
    EXPECT_EQ(openutf8stream(path.c_str(), "x"), nullptr);
}

TEST_F(streams, filestreamandbaseoperations)
{
    std::unique_ptr<stream> f(opendiskfile("plain.txt", "w+b"));
    ASSERT_TRUE(f);
    std::string longtext(600, 'q');
    EXPECT_EQ(f->printf("%s", longtext.c_str()), 600u);
    EXPECT_EQ(f->printf("%d\n", 42), 3u);
    EXPECT_TRUE(f->writeline("line"));
    EXPECT_TRUE(f->putchar(0x34));
    EXPECT_TRUE(f->putchar(0x12));
    EXPECT_EQ(f->totalsize(), 600 + 3 + 5 + 2);
    ASSERT_TRUE(f->seek(603, SEEK_SET));
    char line[20];
    ASSERT_TRUE(f->getline(line, sizeof(line)));
    EXPECT_STREQ(line, "line\n");
    EXPECT_EQ(f->readushort(), 0x1234);
    // At the end a missing number reads as 0, the same as a stored zero, while getchar() gives -1.
    EXPECT_EQ(f->readushort(), 0);
    EXPECT_EQ(f->getchar(), -1);
    EXPECT_TRUE(f->close());
    EXPECT_EQ(opendiskfile(scratch("missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(opendiskfile("../escape.txt", "wb"), nullptr);
    EXPECT_EQ(openscratchfile("/tmp/escape.txt"), nullptr);
    std::unique_ptr<stream> tmp(openscratchfile("scratch.bin"));
    ASSERT_TRUE(tmp);
    EXPECT_EQ(tmp->write("abc", 3), 3u);
    ASSERT_TRUE(tmp->seek(0, SEEK_SET));
    EXPECT_EQ(tmp->getchar(), 'a');

    // The base printf goes through one write, also for long texts.
    refusingstream sink(100000);
    EXPECT_EQ(sink.printf("%s", longtext.c_str()), 600u);
    EXPECT_EQ(sink.printf("%s", ""), 0u);
    // The drop of exactly 600 shows that no terminator was written and that the empty text added
    // nothing.
    EXPECT_EQ(sink.room, 100000u - 600u);
}

TEST_F(streams, loadutf8textdropsthemark)
{
    std::string path = scratch("load.cfg");
    writefile(path, bytes{ 0xEF, 0xBB, 0xBF, 'e', 'c', 'h', 'o', ' ', 0xC3, 0xA9 });
    size_t len = 0;
    char *text = loadutf8text(path.c_str(), &len);
    ASSERT_TRUE(text);
    EXPECT_STREQ(text, "echo \x8b");
    // The file has 10 bytes; the mark goes and the accented letter becomes one character, which
    // leaves 6. The caller owns the array.
    EXPECT_EQ(len, 6u);
    deletearray(text);
    writefile(scratch("empty.cfg"), bytes{});
    EXPECT_EQ(loadutf8text(scratch("empty.cfg").c_str()), nullptr);
    EXPECT_EQ(loadutf8text(scratch("none.cfg").c_str()), nullptr);
}

TEST_F(streams, sdlimageloadsthroughrwops)
{
    std::string png = scratch("p.png");
    // png24 asks for plain RGB without a palette, since the check below reads a colour straight
    // from the pixel.
    ASSERT_EQ(run("convert -size 7x5 xc:red 'png24:" + png + "'"), 0);
    std::string gzpath = png + ".gz";
    ASSERT_EQ(run("gzip -c '" + png + "' > '" + gzpath + "'"), 0);
    for(const std::string &name : { png, gzpath })
    {
        bool zipped = name == gzpath;
        std::unique_ptr<stream> s(zipped ? opengzstream(name.c_str(), "rb") : opendiskfile(name.c_str(), "rb"));
        ASSERT_TRUE(s);
        SDL_RWops *rw = streamrwops(s.get());
        ASSERT_TRUE(rw);
        SDL_Surface *img = IMG_Load_RW(rw, 0);
        ASSERT_TRUE(img) << IMG_GetError();
        EXPECT_EQ(img->w, 7);
        EXPECT_EQ(img->h, 5);
        SDL_LockSurface(img);
        Uint8 r, g, b;
        // Four bytes are read whatever the pixel size, so for a 3-byte format the mask removes the
        // byte that belongs to the next pixel.
        SDL_GetRGB(*(Uint32 *)img->pixels & (img->format->BytesPerPixel == 4 ? 0xFFFFFFFF : 0xFFFFFF), img->format, &r, &g, &b);
        EXPECT_EQ(r, 255);
        EXPECT_EQ(g, 0);
        SDL_UnlockSurface(img);
        SDL_FreeSurface(img);
        EXPECT_EQ(SDL_RWclose(rw), 0);   // frees nothing: the stream is still ours
        // Closing leaves the SDL_RWops structure itself allocated, so it is released separately
        // here, while the unique_ptr still deletes the stream.
        SDL_FreeRW(rw);
    }
}
