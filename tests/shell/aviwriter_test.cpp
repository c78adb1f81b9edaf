// The movie file writer on its own: the layout an outside reader relies on,
// repeated and late frames, names, and sound chunks of odd size.
#include <gtest/gtest.h>

#include <SDL_audio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/files.h"
#include "shell/aviwriter.h"
#include "testfiles.h"

namespace
{
    struct aviwritertest : testing::Test
    {
        std::string home;

        void SetUp() override
        {
            home = testing::TempDir() + "aviwriter_" + std::to_string(getpid()) + "/";
            ASSERT_EQ(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
            ASSERT_NE(assignhomefolder(home.c_str()), nullptr);
        }
        void TearDown() override { (void)system(("rm -rf '" + home + "'").c_str()); }
    };

    uint le32(const std::vector<unsigned char> &d, size_t at)
    {
        return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint(d[at + 3]) << 24;
    }

    // A frame of blue-green-red-alpha pixels, rows from the bottom, with a
    // gradient that tells rows and columns apart.
    std::vector<unsigned char> gradient(int w, int h, int seed)
    {
        std::vector<unsigned char> p(size_t(w) * h * 4);
        for(int y = 0; y < h; y++)
            for(int x = 0; x < w; x++)
            {
                unsigned char *q = &p[(size_t(y) * w + x) * 4];
                q[0] = (unsigned char)(x + seed);
                q[1] = (unsigned char)(y * 2);
                q[2] = (unsigned char)(255 - x);
                q[3] = 255;
            }
        return p;
    }

    std::string probe(const std::string &path, const std::string &what)
    {
        return commandoutput("ffprobe -v error -count_frames " + what + " -of compact '" + path + "' 2>&1");
    }
}

TEST_F(aviwritertest, layoutindexesandrepeatedframes)
{
    aviwriter w("plain", 320, 240, 24, false);
    EXPECT_STREQ(w.filename, "plain.avi");
    ASSERT_TRUE(w.open());
    std::vector<unsigned char> f0 = gradient(320, 240, 0), f1 = gradient(320, 240, 50);
    EXPECT_TRUE(w.writevideoframe(0, f0.data(), 320, 240, aviframebgra));
    // Frame 4 after frame 0: numbers 1 to 4 all point at its one chunk.
    EXPECT_TRUE(w.writevideoframe(4, f1.data(), 320, 240, aviframebgra));
    // A frame that arrives too late is dropped without an error.
    EXPECT_TRUE(w.writevideoframe(2, f0.data(), 320, 240, aviframebgra));
    // A window-sized frame goes through the scaling conversion.
    std::vector<unsigned char> big = gradient(641, 481, 9);
    EXPECT_TRUE(w.writevideoframe(5, big.data(), 641, 481, aviframebgra));
    EXPECT_EQ(w.videoframes, 6u);
    w.close();

    std::string path = home + "plain.avi";
    std::vector<unsigned char> d = readbytes(path);
    ASSERT_GT(d.size(), 16780u);
    EXPECT_EQ(std::string(d.begin() + 16780, d.begin() + 16784), "00dc");
    size_t idx1 = std::string(d.begin(), d.end()).find("idx1");
    ASSERT_NE(idx1, std::string::npos);
    EXPECT_EQ(le32(d, idx1 + 4), 16u * 6);
    EXPECT_EQ(le32(d, idx1 + 8 + 8), 4u);                       // first entry's offset
    EXPECT_EQ(le32(d, idx1 + 8 + 16 + 8), le32(d, idx1 + 8 + 64 + 8)); // frames 1 and 4 share a chunk
    EXPECT_EQ(le32(d, 48), 6u);                                 // main header's total frames

    if(!havetool("ffprobe")) SKIP_MISSING("ffmpeg is not installed");
    std::string s = probe(path, "-show_entries stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_frames,nb_read_frames");
    EXPECT_NE(s.find("codec_name=rawvideo|width=320|height=240|pix_fmt=yuv420p|r_frame_rate=24/1"), std::string::npos) << s;
    // The stream header counts chunks; ffmpeg keeps one packet per chunk and
    // gives each the time of its first index entry, so the repeats show as a gap.
    EXPECT_NE(s.find("nb_frames=3|nb_read_frames=3"), std::string::npos) << s;
    EXPECT_EQ(commandoutput("ffprobe -v error -show_entries packet=pts -of csv=p=0 '" + path + "' | tr '\\n' ' '"), "0 1 5 ");
    EXPECT_EQ(commandoutput("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1"), "");
    // The first frame's top-left pixel against ffmpeg's own conversion back
    // to RGB: the rows run from the top (the source's last row).
    std::string rgb = commandoutput("ffmpeg -nostdin -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null | head -c 3 | od -An -tu1");
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(sscanf(rgb.c_str(), "%d %d %d", &r, &g, &b), 3) << rgb;
    EXPECT_NEAR(r, 255, 8);
    EXPECT_NEAR(g, 239 * 2 % 256, 8);
    EXPECT_NEAR(b, 0, 8);
}

TEST_F(aviwritertest, soundchunksinterleaveandpad)
{
    aviwriter w("tone.wav.avi", 64, 48, 10, false);
    w.soundfrequency = 22050;
    w.soundchannels = 1;
    w.soundformat = AUDIO_U8;
    ASSERT_TRUE(w.open());
    std::vector<unsigned char> f = gradient(64, 48, 0);
    std::vector<unsigned char> samples(2205);
    for(size_t i = 0; i < samples.size(); i++) samples[i] = i % 50 < 25 ? 200 : 56;
    EXPECT_TRUE(w.writevideoframe(0, f.data(), 64, 48, aviframebgra));
    // Sound of a frame's time is indexed before the frame, even when written
    // after it; the odd chunk is followed by a pad byte.
    EXPECT_TRUE(w.writesound(0, samples.data(), int(samples.size())));
    long long afterodd = w.filepos;
    EXPECT_EQ(afterodd % 2, 0);
    EXPECT_TRUE(w.writesound(1, samples.data(), int(samples.size()) - 1));
    EXPECT_TRUE(w.writevideoframe(1, f.data(), 64, 48, aviframebgra));
    w.close();
    std::vector<unsigned char> d = readbytes(home + "tone.wav.avi");
    ASSERT_GT(d.size(), size_t(afterodd));
    EXPECT_EQ(d[size_t(afterodd) - 1], 0);
    EXPECT_EQ(std::string(d.begin() + afterodd, d.begin() + afterodd + 4), "01wb");
    std::string all(d.begin(), d.end());
    size_t idx1 = all.find("idx1");
    ASSERT_NE(idx1, std::string::npos);
    std::string order;
    for(size_t at = idx1 + 8; at + 16 <= idx1 + 8 + le32(d, idx1 + 4); at += 16) order += all.substr(at, 4) + " ";
    EXPECT_EQ(order, "01wb 00dc 01wb 00dc ");

    if(!havetool("ffprobe")) SKIP_MISSING("ffmpeg is not installed");
    std::string s = probe(home + "tone.wav.avi", "-show_entries stream=codec_name,sample_rate,channels");
    EXPECT_NE(s.find("codec_name=pcm_u8|sample_rate=22050|channels=1"), std::string::npos) << s;
    EXPECT_EQ(commandoutput("ffmpeg -nostdin -v error -i '" + home + "tone.wav.avi' -f null - 2>&1"), "");
}

TEST_F(aviwritertest, names)
{
    struct { const char *given, *stored; } cases[] = {
        {"clip", "clip.avi"},
        {"clip.raw", "clip.raw"},
        {"my.folder/clip", "my.folder/clip"},
        {"a/./b/../clip", "a/clip.avi"},
        {"odd\\sep", "odd/sep.avi"},
    };
    for(const auto &c : cases)
    {
        aviwriter w(c.given, 10, 10, 24, false);
        EXPECT_STREQ(w.filename, c.stored) << c.given;
    }
    std::string longname(300, 'x');
    aviwriter w(longname.c_str(), 10, 10, 24, false);
    EXPECT_EQ(strlen(w.filename), 259u);
    EXPECT_STREQ(w.filename + 255, ".avi");
    for(const char *outside : {"../up", "/tmp/absolute"})
    {
        aviwriter o(outside, 10, 10, 24, false);
        EXPECT_FALSE(o.open()) << outside;
    }
}
