// The audio device, its driver choice and what reaches the output, music, and
// the positional-audio link. Checks that depend on the environment seen at the
// first device start run in a fresh copy of the test program (a "threadsafe"
// death test re-executes it), since the program reads SDL_AUDIODRIVER once.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "physics/physics.h"
#include "render/render.h"
#include "script/script.h"
#include "shared/zip.h"
#include "shell/shell.h"
#include "shell/sound_local.h"
#include "ui/console.h"
#include "ui/menus.h"

#include "shell/soundfixture.h"

namespace
{

class sounddevice : public soundfiles
{
protected:
    void SetUp() override { testing::FLAGS_gtest_death_test_style = "threadsafe"; }
};

// In the child: fails with a message on stderr and a distinct status.
[[noreturn]] void childfail(int status, const char *what)
{
    fprintf(stderr, "child: %s\n", what);
    fflush(stderr);
    _exit(status);
}

[[noreturn]] void childdone()
{
    clearsound();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _exit(0);
}

// Plays game sound `sample` at `at` (null: not positional, registered and
// played by script) for `ms` on the disk driver writing `out`, then ends the
// process.
[[noreturn]] void playtodisk(const std::string &out, const char *sample, const vec3f *at, int ms)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    static physobj camera;
    curcamera = &camera;
    mainmenu = 0;
    resetsound();
    if(nosound) childfail(2, "no device on the disk driver");
    if(strcmp(SDL_GetCurrentAudioDriver(), "disk")) childfail(3, "not the disk driver");
    if(at)
    {
        int n = addsound(gamesounds, sample, 255, 0);
        if(playsound(n, at) < 0) childfail(4, "the sound did not start");
    }
    else
    {
        // The way scripts do it.
        std::string script = std::string("sound (registersound ") + sample + " 255)";
        runscript(script.c_str());
        if(soundchannels.empty() || !soundchannels[0].inuse) childfail(4, "the sound did not start");
    }
    Uint32 start = SDL_GetTicks();
    while(SDL_GetTicks() - start < Uint32(ms))
    {
        totalmillis++;
        updatesounds();
        SDL_Delay(10);
    }
    childdone();
}

// A number that sox's "stat" prints after the label, or -1.
double soxstat(const std::string &stats, const char *label)
{
    size_t at = stats.find(label);
    if(at == std::string::npos) return -1;
    at = stats.find(':', at);
    double v = -1;
    if(at == std::string::npos || sscanf(stats.c_str() + at + 1, "%lf", &v) != 1) return -1;
    return v;
}

std::string rawstats(const std::string &file, const char *effects = "")
{
    return tooloutput("sox -t raw -r 22050 -e signed -b 16 -c 2 " + file + " -n " + effects + " stat");
}

TEST_F(sounddevice, atoneplayedwithsoundreachesthedriveroutput)
{
    std::string out = home() + "tone.raw";
    EXPECT_EXIT(playtodisk(out, "t", nullptr, 800), testing::ExitedWithCode(0), "");
    std::string stats = rawstats(out, "remix 1");
    SCOPED_TRACE(stats);
    EXPECT_GT(soxstat(stats, "RMS     amplitude"), 0.1);
    double freq = soxstat(stats, "Rough   frequency");
    EXPECT_GT(freq, 400);
    EXPECT_LT(freq, 480);
}

TEST_F(sounddevice, asoundontherightplaysontherightchannel)
{
    std::string out = home() + "right.raw";
    static const vec3f right(10, 0, 0);   // the camera looks along +y
    EXPECT_EXIT(playtodisk(out, "t", &right, 800), testing::ExitedWithCode(0), "");
    double left = soxstat(rawstats(out, "remix 1"), "RMS     amplitude");
    double rightrms = soxstat(rawstats(out, "remix 2"), "RMS     amplitude");
    EXPECT_GT(rightrms, 0.1);
    EXPECT_GE(left, 0);
    EXPECT_LT(left, 0.001);
}

TEST_F(sounddevice, anoggsampleplaysthroughitsfallback)
{
    std::string out = home() + "ogg.raw";
    EXPECT_EXIT(playtodisk(out, "x", nullptr, 600), testing::ExitedWithCode(0), "");
    std::string stats = rawstats(out, "remix 1");
    EXPECT_GT(soxstat(stats, "RMS     amplitude"), 0.1) << stats;
    double freq = soxstat(stats, "Rough   frequency");
    EXPECT_GT(freq, 550) << stats;
    EXPECT_LT(freq, 650) << stats;
}

// Starts the device with SDL_AUDIODRIVER set to `env` (null: unset) and
// `audiodriver` set to `list`; the child ends with 0 when the driver in use is
// `expected` (null: any driver, or the failure message).
[[noreturn]] void choosedriver(const char *env, const char *list, const char *expected, const std::string &out)
{
    if(env) setenv("SDL_AUDIODRIVER", env, 1);
    else unsetenv("SDL_AUDIODRIVER");
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    deletearray(audiodriver);
    audiodriver = dupstring(list);
    resetsound();
    const char *driver = SDL_GetCurrentAudioDriver();
    if(!expected)
    {
        if(driver && !nosound) childdone();
        if(nosound && strstr(conlines.line(0).text, "sound init failed")) _exit(0);
        childfail(2, "neither a driver nor the failure message");
    }
    if(nosound || !driver) childfail(3, "no device");
    if(strcmp(driver, expected)) childfail(4, driver);
    childdone();
}

TEST_F(sounddevice, thedriverlistisusedonlywithoutsdlaudiodriver)
{
    std::string out = home() + "driver.raw";
    EXPECT_EXIT(choosedriver("dummy", "disk", "dummy", out), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(choosedriver(nullptr, "bogusdrv disk", "disk", out), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(choosedriver(nullptr, "bogus1 bogus2", nullptr, out), testing::ExitedWithCode(0), "");
}

[[noreturn]] void withoutsound()
{
    usesound = 0;
    resetsound();
    if(!nosound) childfail(2, "a device opened");
    if(SDL_WasInit(SDL_INIT_AUDIO)) childfail(3, "the audio subsystem runs");
    int n = addsound(gamesounds, "t", 255, 0);
    if(playsound(n) != -1) childfail(4, "a sound played");
    _exit(0);
}

TEST_F(sounddevice, usesoundzeroopensnothing)
{
    EXPECT_EXIT(withoutsound(), testing::ExitedWithCode(0), "");
}

TEST_F(sounddevice, changeddevicesettingswaitfortheapplymenu)
{
    initphase = 0;
    ident *chans = lookupident("soundchans");
    ASSERT_NE(chans, nullptr);
    *chans->istorage = 8;
    chans->changed();
    ASSERT_EQ(pendingchanges.length, 1);
    EXPECT_STREQ(pendingchanges[0].desc, "sound configuration");
    EXPECT_EQ(pendingchanges[0].type, pendingsound);
    resetsound();
    EXPECT_TRUE(pendingchanges.empty());
    EXPECT_EQ(maxchannels, 8);
    *chans->istorage = 32;
    clearsound();
}

}

namespace
{

// Music on the dummy driver, driven through the script commands.
class musictest : public soundfiles
{
protected:
    void SetUp() override
    {
        soundvol = 255;
        musicvol = 128;
        resetsound();
        ASSERT_FALSE(nosound);
        runscript("musicdone = 0");
    }
    void TearDown() override { clearsound(); }

    static int musicdone()
    {
        ident *id = lookupident("musicdone");
        return id ? aliasint(*id) : -1;
    }
    // Runs sound frames for up to `ms` or until the on-end command ran;
    // returns the milliseconds that passed.
    static int waitformusicend(int ms)
    {
        Uint32 start = SDL_GetTicks();
        while(SDL_GetTicks() - start < Uint32(ms) && !musicdone())
        {
            totalmillis++;
            updatesounds();
            SDL_Delay(10);
        }
        return int(SDL_GetTicks() - start);
    }
};

TEST_F(musictest, ontheendofatrackitscommandruns)
{
    EXPECT_EQ(runscript("music m.ogg [musicdone = 1]"), 1);
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    int waited = waitformusicend(3000);
    EXPECT_EQ(musicdone(), 1);
    EXPECT_GE(waited, 800);
    EXPECT_FALSE(Mix_PlayingMusic());
}

TEST_F(musictest, withoutacommandthetrackloops)
{
    EXPECT_EQ(runscript("music m.ogg"), 1);
    waitformusicend(1500);
    EXPECT_TRUE(Mix_PlayingMusic());
    // An empty name stops it and plays nothing.
    runscript("music \"\"");
    EXPECT_FALSE(Mix_PlayingMusic());
}

TEST_F(musictest, replacingorstoppingdiscardstheoncommand)
{
    EXPECT_EQ(runscript("music m.ogg [musicdone = 1]"), 1);
    runscript("music \"\" ");
    waitformusicend(1300);
    EXPECT_EQ(musicdone(), 0);
    EXPECT_EQ(runscript("music nothere.ogg [musicdone = 1]"), 0);
    EXPECT_STREQ(conlines.line(0).text, "could not play music: packages/nothere.ogg");
    EXPECT_EQ(runscript("music ../../outside.ogg"), 0);
}

TEST_F(musictest, atrackplaysfromazipmemberuntilitsend)
{
    std::string stage = home() + "musicstage/";
    ASSERT_TRUE(runtool("mkdir -p " + stage + "packages/tracks && cp " + home() + "packages/m.ogg " + stage + "packages/tracks/zm.ogg"));
    ASSERT_TRUE(runtool("cd " + stage + " && zip -q -9 " + home() + "music.zip packages/tracks/zm.ogg"));
    ASSERT_TRUE(mountzip("music.zip"));
    EXPECT_EQ(runscript("music tracks/zm.ogg [musicdone = 1]"), 1);
    EXPECT_TRUE(Mix_PlayingMusic());
    // The member can't go while the mixer reads from it.
    EXPECT_FALSE(unmountzip("music.zip"));
    int waited = waitformusicend(3000);
    EXPECT_EQ(musicdone(), 1);
    EXPECT_GE(waited, 800);
    EXPECT_TRUE(unmountzip("music.zip"));
}

TEST_F(musictest, resetsoundstartsthetrackagainfromitsbeginning)
{
    EXPECT_EQ(runscript("music m.ogg [musicdone = 1]"), 1);
    waitformusicend(600);
    resetsound();
    EXPECT_TRUE(Mix_PlayingMusic());
    int waited = waitformusicend(3000);
    EXPECT_EQ(musicdone(), 1);
    EXPECT_GE(waited, 800);   // the whole second again, not the remaining 0.4 s
}

// Standard MIDI files built here: a header and tracks of raw event bytes.
std::string be32(uint32_t v) { return { char(v >> 24), char(v >> 16), char(v >> 8), char(v) }; }
std::string be16(uint32_t v) { return { char(v >> 8), char(v) }; }
std::string miditrack(const std::string &events) { return "MTrk" + be32(uint32_t(events.size())) + events; }
std::string midifile(const std::string &tracks, int count = 1, int format = 0, int division = 96)
{
    return "MThd" + be32(6) + be16(uint32_t(format)) + be16(uint32_t(count)) + be16(uint32_t(division)) + tracks;
}
const std::string endoftrack("\x00\xff\x2f\x00", 4);
// A note a quarter of a second long.
const std::string shortnote = std::string("\x00\x90\x3c\x64\x30\x80\x3c\x00", 8) + endoftrack;

void writebinary(const std::string &path, const std::string &bytes)
{
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
}

TEST(midifile, songsthesynthesisercannotreadareknownbeforeitgetsthem)
{
    using std::string;
    struct { const char *name; string bytes; bool readable; } cases[] = {
        { "one track", midifile(miditrack(shortnote)), true },
        { "running status, text and sysex", midifile(miditrack(string("\x00\xff\x01\x02hi\x00\xf0\x02\x7e\xf7\x00\x90\x3c\x64\x30\x3c\x00\x00\xc0\x05", 21) + endoftrack)), true },
        { "tempo and time signature", midifile(miditrack(string("\x00\xff\x51\x03\x07\xa1\x20\x00\xff\x58\x04\x04\x02\x18\x08", 15) + shortnote)), true },
        { "two tracks and a foreign chunk", midifile(miditrack(shortnote) + "XTRA" + be32(3) + "abc" + miditrack(shortnote), 2, 1), true },
        { "track without its end event", midifile(miditrack(string("\x00\x90\x3c\x64", 4))), true },
        { "header of another length", "MThd" + be32(7) + be16(0) + be16(1) + be16(96) + string(1, '\0') + miditrack(shortnote), false },
        { "format 3", midifile(miditrack(shortnote), 1, 3), false },
        { "no tracks", midifile("", 0), false },
        { "smpte timing", midifile(miditrack(shortnote), 1, 0, 0xE728), false },
        { "no ticks per beat", midifile(miditrack(shortnote), 1, 0, 0), false },
        { "a track missing", midifile(miditrack(shortnote), 2, 1), false },
        { "track longer than the file", midifile("MTrk" + be32(100) + shortnote), false },
        { "note cut short", midifile(miditrack(string("\x00\x90\x3c", 3))), false },
        { "data before any status", midifile(miditrack(string("\x00\x3c\x64", 3) + endoftrack)), false },
        { "delta time of five bytes", midifile(miditrack(string("\x81\x81\x81\x81\x01\x90\x3c\x64", 8) + endoftrack)), false },
        { "tempo of two bytes", midifile(miditrack(string("\x00\xff\x51\x02\x07\xa1", 6) + endoftrack)), false },
        { "meta longer than its track", midifile(miditrack(string("\x00\xff\x01\x7f", 4))), false },
        { "a system event", midifile(miditrack(string("\x00\xf4", 2) + endoftrack)), false },
        { "a header claiming 1.3 GB", "MThdR" + string(20, '\0'), false },
        { "only the magic", "MThd", false },
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readablemidi(reinterpret_cast<const uchar *>(c.bytes.data()), c.bytes.size()), c.readable);
    }
}

TEST_F(musictest, midisongsthesynthesisercannotreadareturnedaway)
{
    // Each played looping (no command) locked the mixer for good.
    struct { const char *name, *file; std::string bytes; } cases[] = {
        { "bad header", "badheader.mid", "MThdR" + std::string(40, '\0') },
        { "track missing", "notrack.mid", midifile(miditrack(shortnote), 2, 1) },
        // The extension alone makes the mixer take text for a MIDI song.
        { "text named as MIDI", "text.mid", "this is no song\n" },
        { "bad header in an archive", "zipped.ogg", "MThdR" + std::string(40, '\0') },
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path = std::string("packages/") + c.file;
        if(!strcmp(c.file, "zipped.ogg"))
        {
            std::string stage = home() + "midistage/";
            ASSERT_TRUE(runtool("mkdir -p " + stage + "packages"));
            writebinary(stage + path, c.bytes);
            ASSERT_TRUE(runtool("cd " + stage + " && zip -q -0 " + home() + "midi.zip " + path));
            ASSERT_TRUE(mountzip("midi.zip"));
        }
        else writebinary(home() + path, c.bytes);
        EXPECT_EQ(runscript((std::string("music ") + c.file).c_str()), 0);
        EXPECT_FALSE(Mix_PlayingMusic());
        EXPECT_EQ(std::string(conlines.line(0).text), "could not play music: " + path);
        EXPECT_EQ(std::string(conlines.line(1).text), path + " is not a MIDI song that can be played");
        for(int i = 0; i < 5; i++) updatesounds();
        runscript("music \"\"");
    }
    EXPECT_TRUE(unmountzip("midi.zip"));
}

// The mixer calls its finished hook on the audio thread.
std::atomic<int> midiends{0};
void countmidiend() { midiends++; }

TEST_F(musictest, amidisongloopsandstopswhenasked)
{
    writebinary(home() + "packages/short.mid", midifile(miditrack(shortnote)));
    midiends = 0;
    Mix_HookMusicFinished(countmidiend);
    EXPECT_EQ(runscript("music short.mid"), 1);
    EXPECT_TRUE(Mix_PlayingMusic());
    // The song's end reaches the finished hook, which looping inside the
    // mixer would never call; the frame after it starts the song again.
    Uint32 start = SDL_GetTicks();
    while(!midiends && SDL_GetTicks() - start < 30000)
    {
        updatesounds();
        SDL_Delay(10);
    }
    EXPECT_EQ(midiends, 1);
    updatesounds();
    EXPECT_TRUE(Mix_PlayingMusic());
    runscript("music \"\"");
    EXPECT_FALSE(Mix_PlayingMusic());
    Mix_HookMusicFinished(nullptr);
    // With a command the song plays once and the command runs.
    EXPECT_EQ(runscript("music short.mid [musicdone = 1]"), 1);
    waitformusicend(30000);
    EXPECT_EQ(musicdone(), 1);
    EXPECT_FALSE(Mix_PlayingMusic());
}

TEST_F(musictest, volumesettingsreachthemixer)
{
    EXPECT_EQ(runscript("music m.ogg"), 1);
    runscript("musicvol 255");
    EXPECT_EQ(Mix_VolumeMusic(-1), 128);
    runscript("soundvol 0");
    EXPECT_EQ(Mix_VolumeMusic(-1), 0);
    runscript("musicvol 100");
    EXPECT_EQ(Mix_VolumeMusic(-1), 0);
    runscript("soundvol 255");
    EXPECT_EQ(Mix_VolumeMusic(-1), 0);   // unchanged until musicvol changes
    runscript("musicvol 200");
    EXPECT_EQ(Mix_VolumeMusic(-1), 200 * 128 / 255);
}

}
