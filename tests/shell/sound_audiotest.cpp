// Sound effects and channels against a real SDL2_mixer device (the dummy
// driver, or the disk driver where the output itself is checked with sox).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "physics/physics.h"
#include "render/render.h"
#include "script/script.h"
#include "shared/files.h"
#include "shared/zip.h"
#include "shell/shell.h"
#include "shell/sound_local.h"
#include "ui/console.h"
#include "ui/menus.h"
#include "world/entities.h"

#include "shell/soundfixture.h"

namespace
{

// A device on the dummy driver, a camera at the origin looking along +y, no
// limit on new sounds per frame.
class soundtest : public soundfiles
{
protected:
    physobj camera;

    void SetUp() override
    {
        curcamera = &camera;
        mainmenu = 0;
        minimized = false;
        soundvol = 255;
        stereo = 1;
        maxsoundsatonce = 0;
        minimizedsounds = 0;
        resetsound();
        ASSERT_FALSE(nosound);
    }
    void TearDown() override
    {
        clearsound();
        for(worldent *e : worldents) delete e;
        worldents.shrink(0);
        curcamera = nullptr;
        mainmenu = 1;
        maxsoundsatonce = 7;
    }

    // One frame of the main loop's sound update.
    void frame()
    {
        totalmillis++;
        updatesounds();
    }

    worldent *addsoundent(int sound, vec3f at, int radius, int size)
    {
        worldent *e = new worldent();
        e->o = at;
        e->type = entsound;
        e->attr1 = short(sound);
        e->attr2 = short(radius);
        e->attr3 = short(size);
        worldents.add(e);
        return e;
    }

    int channelsinuse()
    {
        int n = 0;
        for(const soundchannel &chan : soundchannels) n += chan.inuse;
        return n;
    }
};

TEST_F(soundtest, volumeandpanfollowtheslotvolumedistanceanddirection)
{
    struct mixcase
    {
        int slotvolume;
        bool positional;
        vec3f at;
        float yaw;
        int stereo;
        int volume, pan;
    };
    const mixcase cases[] = {
        {0, false, vec3f(), 0, 1, 50, 127},               // registered with 0: slot volume 100
        {255, false, vec3f(), 0, 1, 128, 127},
        {128, false, vec3f(), 0, 1, 64, 127},
        {255, true, vec3f(0, 0, 0), 0, 1, 128, 127},      // at the listener
        {255, true, vec3f(0, 170, 0), 0, 1, 64, 127},     // half the radius, straight ahead
        {255, true, vec3f(170, 0, 0), 0, 1, 64, 255},     // on the right
        {255, true, vec3f(-170, 0, 0), 0, 1, 64, 0},      // on the left
        {255, true, vec3f(0, 170, 0), 90, 1, 64, 255},    // facing -x, +y is on the right
        {255, true, vec3f(170, 0, 0), 0, 0, 64, 127},     // stereo off
        {255, true, vec3f(0, 0, 340), 0, 1, 0, 127},      // at the radius: silent
    };
    for(const mixcase &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "slot " << c.slotvolume << " at " << c.at.x << "," << c.at.y << "," << c.at.z << " yaw " << c.yaw);
        camera.yaw = c.yaw;
        stereo = c.stereo;
        int n = addsound(gamesounds, "long", c.slotvolume, 0);
        int ch = playsound(n, c.positional ? &c.at : nullptr, nullptr, 0, -1);
        ASSERT_GE(ch, 0);
        EXPECT_EQ(soundchannels[ch].volume, c.volume);
        EXPECT_EQ(soundchannels[ch].pan, c.pan);
        EXPECT_EQ(Mix_Volume(ch, -1), c.volume);
        EXPECT_FALSE(soundchannels[ch].dirty);
        EXPECT_TRUE(stopsound(n, ch));
        EXPECT_FALSE(soundchannels[ch].inuse);
    }
}

TEST_F(soundtest, positionalsoundsoutofearshotdonotstart)
{
    int n = addsound(gamesounds, "long", 255, 0);
    vec3f far(0, 600, 0), near(0, 500, 0);
    EXPECT_EQ(playsound(n, &far), -1);   // beyond 1.5 x 340
    int ch = playsound(n, &near, nullptr, 0, -1);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(soundchannels[ch].volume, 0);
    // A given radius caps the test: 1.5 x 100.
    vec3f mid(0, 200, 0);
    EXPECT_EQ(playsound(n, &mid, nullptr, 0, 0, 0, -1, 100), -1);
    EXPECT_GE(playsound(n, &mid, nullptr, 0, 0, 0, -1, 1000), 0);

    // Asking for the same channel moves the sound without restarting it...
    vec3f closer(0, 100, 0);
    EXPECT_EQ(playsound(n, &closer, nullptr, 0, 0, 0, ch), ch);
    EXPECT_EQ(soundchannels[ch].loc, closer);
    EXPECT_EQ(playsound(n, nullptr, nullptr, 0, 0, 0, ch), ch);
    EXPECT_FALSE(soundchannels[ch].hasloc());
    // ...and moving it out of earshot halts and frees the channel.
    EXPECT_EQ(playsound(n, &far, nullptr, 0, 0, 0, ch), -1);
    EXPECT_FALSE(soundchannels[ch].inuse);
    // A negative fade only updates a sound that plays.
    EXPECT_EQ(playsound(n, nullptr, nullptr, 0, 0, -1), -1);
}

TEST_F(soundtest, mapsoundsstartwithinradiusandstopoutside)
{
    int n = addsound(mapsounds, "long", 255, 0);
    worldent *e = addsoundent(n, vec3f(0, 0, 0), 100, 20);
    auto channel = [&]() -> soundchannel * {
        for(soundchannel &chan : soundchannels) if(chan.inuse && chan.ent == e) return &chan;
        return nullptr;
    };

    camera.pos = vec3f(0, 150, 0);
    frame();
    EXPECT_EQ(channel(), nullptr);
    EXPECT_FALSE(e->flags & entsoundplaying);

    camera.pos = vec3f(0, 50, 0);
    frame();
    ASSERT_NE(channel(), nullptr);
    EXPECT_TRUE(e->flags & entsoundplaying);
    EXPECT_EQ(channel()->volume, 80);   // (50 - 20) / (100 - 20) of the way out

    camera.pos = vec3f(0, 15, 0);
    frame();
    EXPECT_EQ(channel()->volume, 128);  // within the entity's size
    EXPECT_EQ(Mix_Volume(channel()->id, -1), 128);

    camera.pos = vec3f(0, 100, 0);
    frame();
    EXPECT_EQ(channel(), nullptr);
    EXPECT_FALSE(e->flags & entsoundplaying);

    camera.pos = vec3f(0, 99, 0);
    frame();
    EXPECT_NE(channel(), nullptr);

    mainmenu = 1;
    frame();
    EXPECT_EQ(channel(), nullptr);
    EXPECT_FALSE(e->flags & entsoundplaying);
}

TEST_F(soundtest, reusingasilentchannelletsitsmapsoundstartagain)
{
    soundchans = 2;
    resetsound();
    soundchans = 32;
    ASSERT_EQ(maxchannels, 2);
    // A looping map sound that plays at mixer volume 0, and a game sound.
    int quiet = addsound(mapsounds, "long", 1, 0);
    int loud = addsound(gamesounds, "long", 255, 0);
    worldent *e = addsoundent(quiet, vec3f(0, 10, 0), 100, 0);
    frame();
    ASSERT_TRUE(e->flags & entsoundplaying);
    ASSERT_EQ(soundchannels[0].ent, e);
    EXPECT_EQ(soundchannels[0].volume, 0);
    ASSERT_EQ(playsound(loud, nullptr, nullptr, 0, -1), 1);

    // Every channel is taken: the silent one gives way and its entity is free.
    ASSERT_EQ(playsound(loud, nullptr, nullptr, 0, -1), 0);
    EXPECT_FALSE(e->flags & entsoundplaying);
    EXPECT_EQ(soundchannels[0].ent, nullptr);

    EXPECT_TRUE(stopsound(loud, 0));
    frame();
    EXPECT_TRUE(e->flags & entsoundplaying);
    EXPECT_EQ(soundchannels[0].ent, e);
}

TEST_F(soundtest, limitsonnewsounds)
{
    int n = addsound(gamesounds, "long", 255, 0);
    maxsoundsatonce = 7;
    frame();
    for(int i = 0; i < 7; i++) EXPECT_GE(playsound(n), 0) << i;
    EXPECT_EQ(playsound(n), -1);
    frame();
    EXPECT_GE(playsound(n), 0);
    stopchannels();

    // The clock moving back within a frame keeps that frame's count.
    totalmillis = clockrebaselimit + 10;
    for(int i = 0; i < 7; i++) EXPECT_GE(playsound(n), 0) << i;
    ASSERT_EQ(checkclockrebase(), clockrebaselimit);
    EXPECT_EQ(playsound(n), -1);
    frame();
    EXPECT_GE(playsound(n), 0);
    stopchannels();
    resetclocks();

    // A use limit of one: a second channel is refused until the first ends.
    int once = addsound(mapsounds, "long", 255, 1);
    int ch = playsound(once, nullptr, nullptr, soundmap, -1);
    EXPECT_GE(ch, 0);
    EXPECT_EQ(playsound(once, nullptr, nullptr, soundmap, -1), -1);
    Mix_HaltChannel(ch);
    frame();   // the finished channel is freed
    EXPECT_FALSE(soundchannels[ch].inuse);
    EXPECT_GE(playsound(once, nullptr, nullptr, soundmap, -1), 0);

    // Minimised without minimizedsounds: everything stops and nothing starts.
    minimized = true;
    frame();
    EXPECT_EQ(channelsinuse(), 0);
    EXPECT_EQ(playsound(n), -1);
    minimizedsounds = 1;
    EXPECT_GE(playsound(n), 0);
    minimized = false;

    soundvol = 0;
    EXPECT_EQ(playsound(n), -1);
    soundvol = 255;
}

TEST_F(soundtest, slotchoiceandstopping)
{
    int n = addsound(gamesounds, "long", 255, 0);
    addsoundslot(gamesounds, "t", 200);
    addsoundslot(gamesounds, "x", 150);
    gamesounds.configs[n].numslots = 3;
    bool sawfirst = false, sawalt = false;
    for(int i = 0; i < 30; i++)
    {
        int first = playsound(n, nullptr, nullptr, soundfirstslot, -1);
        ASSERT_GE(first, 0);
        EXPECT_EQ(soundchannels[first].slot, &gamesounds.slots[0]);
        int alt = playsound(n, nullptr, nullptr, soundaltslot, -1);
        ASSERT_GE(alt, 0);
        EXPECT_NE(soundchannels[alt].slot, &gamesounds.slots[0]);
        int any = playsound(n, nullptr, nullptr, 0, -1);
        ASSERT_GE(any, 0);
        sawfirst |= soundchannels[any].slot == &gamesounds.slots[0];
        sawalt |= soundchannels[any].slot != &gamesounds.slots[0];
        stopchannels();
    }
    EXPECT_TRUE(sawfirst && sawalt);

    int other = addsound(gamesounds, "t", 255, 0);
    int ch = playsound(n, nullptr, nullptr, 0, -1);
    ASSERT_GE(ch, 0);
    EXPECT_FALSE(stopsound(other, ch));
    EXPECT_FALSE(stopsound(n, ch + 1));
    EXPECT_FALSE(stopsound(99, ch));
    // A fade-out leaves the channel to finish by itself.
    EXPECT_TRUE(stopsound(n, ch, 200));
    EXPECT_TRUE(soundchannels[ch].inuse);
    EXPECT_FALSE(stopsound(n, ch + 1, 200));
}

TEST_F(soundtest, channelsfollowtheslotarraywhenitgrows)
{
    int n = addsound(gamesounds, "long", 255, 0);
    int ch = playsound(n, nullptr, nullptr, 0, -1);
    ASSERT_GE(ch, 0);
    const soundslot *before = gamesounds.slots.buf;
    for(int i = 0; i < 200; i++) addsound(gamesounds, "t", 255, 0);
    ASSERT_NE(gamesounds.slots.buf, before);
    EXPECT_EQ(soundchannels[ch].slot, &gamesounds.slots[0]);
    EXPECT_TRUE(stopsound(n, ch));
}

TEST_F(soundtest, samplesloadwithextensionfallbacks)
{
    struct loadcase
    {
        const char *name;
        bool loads;
    };
    const loadcase cases[] = {
        {"t", true},                // t.wav
        {"t.wav", true},            // as given
        {"x", true},                // x.ogg
        {"nothere", false},
        {"../../../etc/passwd", false},
        {"", false},
    };
    for(const loadcase &c : cases)
    {
        SCOPED_TRACE(c.name);
        int n = addsound(gamesounds, c.name, 255, 0);
        int ch = playsound(n);
        EXPECT_EQ(ch >= 0, c.loads);
        if(!c.loads && c.name[0])
        {
            std::string expected = std::string("failed to load sample: packages/sounds/") + c.name;
            EXPECT_STREQ(conlines.line(0).text, expected.c_str());
        }
    }
    // One sample per name, shared by every slot that names it.
    int a = addsound(gamesounds, "t", 255, 0), b = addsound(gamesounds, "t", 100, 0);
    EXPECT_EQ(gamesounds.slots[gamesounds.configs[a].firstslot].sample, gamesounds.slots[gamesounds.configs[b].firstslot].sample);

    // Unregistered numbers warn.
    EXPECT_EQ(playsound(1000), -1);
    EXPECT_STREQ(conlines.line(0).text, "unregistered sound: 1000");

    // Freed chunks load again on next use.
    freesamplechunks();
    EXPECT_GE(playsound(a), 0);
}

TEST_F(soundtest, samplesplayfromzipmembers)
{
    // Members that exist only inside the archives, stored and deflated.
    std::string stage = home() + "zipstage/";
    ASSERT_TRUE(runtool("mkdir -p " + stage + "packages/sounds && cp " + home() + "packages/sounds/t.wav " + stage +
                        "packages/sounds/zipped0.wav && cp " + home() + "packages/sounds/t.wav " + stage +
                        "packages/sounds/zipped9.wav && cp " + home() + "packages/sounds/x.ogg " + stage + "packages/sounds/zipogg.ogg"));
    ASSERT_TRUE(runtool("cd " + stage + " && zip -q -0 " + home() + "stored.zip packages/sounds/zipped0.wav"));
    ASSERT_TRUE(runtool("cd " + stage + " && zip -q -9 " + home() + "deflated.zip packages/sounds/zipped9.wav packages/sounds/zipogg.ogg"));
    ASSERT_TRUE(mountzip("stored.zip"));
    ASSERT_TRUE(mountzip("deflated.zip"));
    for(const char *name : {"zipped0", "zipped9", "zipogg"})
    {
        int n = addsound(gamesounds, name, 255, 0);
        EXPECT_GE(playsound(n), 0) << name;
        soundsample *sample = soundsamples.find(name);
        ASSERT_NE(sample, nullptr);
        EXPECT_NE(sample->chunk, nullptr) << name;
    }
    stopchannels();
    freesamplechunks();
    EXPECT_TRUE(unmountzip("stored.zip"));
    EXPECT_TRUE(unmountzip("deflated.zip"));
}

TEST_F(soundtest, wavchunksclaimingmorethanthefileloadwhatitholds)
{
    // The data chunk (and the whole file) claims 4 GiB; the file holds a
    // few hundred bytes of sound.
    FILE *in = fopen((home() + "packages/sounds/t.wav").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string wav;
    char buf[4096];
    for(size_t n; (n = fread(buf, 1, sizeof(buf), in)) > 0;) wav.append(buf, n);
    fclose(in);
    size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    size_t held = wav.size() - data - 8;
    wav.replace(4, 4, "\xff\xff\xff\xff");
    wav.replace(data + 4, 4, "\xff\xff\xff\xff");
    // The audio library also reads a file that begins with "WAVE", without
    // the RIFF header.
    struct { const char *name; std::string bytes; } cases[] = {
        { "liar", wav },
        { "headless", wav.substr(8) },
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        FILE *out = fopen((home() + "packages/sounds/" + c.name + ".wav").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(c.bytes.data(), 1, c.bytes.size(), out);
        fclose(out);
        int n = addsound(gamesounds, c.name, 255, 0);
        EXPECT_GE(playsound(n), 0);
        soundsample *sample = soundsamples.find(c.name);
        ASSERT_NE(sample, nullptr);
        ASSERT_NE(sample->chunk, nullptr);
        // Converted to the device's format, but from the bytes the file holds.
        EXPECT_GT(sample->chunk->alen, 0u);
        EXPECT_LE(sample->chunk->alen, Uint32(64 * held));
        stopchannels();
        freesamplechunks();
    }
}

TEST_F(soundtest, wavformatswithoutchannelsorrateareturnedaway)
{
    FILE *in = fopen((home() + "packages/sounds/t.wav").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string wav;
    char buf[4096];
    for(size_t n; (n = fread(buf, 1, sizeof(buf), in)) > 0;) wav.append(buf, n);
    fclose(in);
    size_t fmt = wav.find("fmt ");
    ASSERT_NE(fmt, std::string::npos);
    // Channel counts the audio library keeps in a byte (64512 is 0 there),
    // and a rate of 0: each stopped the program with a division by zero.
    struct { const char *name; size_t at; std::string bytes; } cases[] = {
        { "nochannels", 10, std::string("\0\0", 2) },
        { "manychannels", 10, std::string("\0\xfc", 2) },
        { "norate", 12, std::string("\0\0\0\0", 4) },
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string bad = wav;
        bad.replace(fmt + c.at, c.bytes.size(), c.bytes);
        FILE *out = fopen((home() + "packages/sounds/" + c.name + ".wav").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(bad.data(), 1, bad.size(), out);
        fclose(out);
        EXPECT_EQ(playsound(addsound(gamesounds, c.name, 255, 0)), -1);
        EXPECT_EQ(std::string(conlines.line(0).text), std::string("failed to load sample: packages/sounds/") + c.name);
        EXPECT_EQ(runscript((std::string("music sounds/") + c.name + ".wav").c_str()), 0);
        EXPECT_EQ(std::string(conlines.line(0).text), std::string("could not play music: packages/sounds/") + c.name + ".wav");
    }
}

TEST_F(soundtest, midisongsarenosamples)
{
    // Forty bytes of MIDI whose one note ends after years of silence: the
    // mixer rendered it into memory until none was left.
    std::string track("\x00\xff\x51\x03\xff\xff\xff\x00\x90\x3c\x64\xff\xff\xff\x7f\x80\x3c\x00\x00\xff\x2f\x00", 22);
    std::string song = std::string("MThd\0\0\0\x06\0\0\0\x01\0\x01MTrk\0\0\0", 21) + char(track.size()) + track;
    FILE *out = fopen((home() + "packages/sounds/song.wav").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(song.data(), 1, song.size(), out);
    fclose(out);
    EXPECT_EQ(playsound(addsound(gamesounds, "song", 255, 0)), -1);
    EXPECT_EQ(std::string(conlines.line(0).text), "failed to load sample: packages/sounds/song");
}

TEST_F(soundtest, preloadingdecodesthesamplesahead)
{
    int g = addsound(gamesounds, "t", 255, 0);
    addsoundslot(gamesounds, "x", 255);
    gamesounds.configs[g].numslots = 2;
    int m = addsound(mapsounds, "long", 255, 0);
    addsoundent(m, vec3f(), 100, 0);
    addsoundent(55, vec3f(), 100, 0);   // no such map sound: skipped
    preloadsound(g);
    preloadsound(99);
    EXPECT_NE(soundsamples.find("t")->chunk, nullptr);
    EXPECT_NE(soundsamples.find("x")->chunk, nullptr);
    EXPECT_EQ(soundsamples.find("long")->chunk, nullptr);
    preloadmapsounds();
    EXPECT_NE(soundsamples.find("long")->chunk, nullptr);
    EXPECT_EQ(channelsinuse(), 0);
}

TEST_F(soundtest, soundresetforgetsonlyitstable)
{
    int g = addsound(gamesounds, "long", 255, 0);
    int m = addsound(mapsounds, "long", 255, 0);
    int gch = playsound(g, nullptr, nullptr, 0, -1);
    int mch = playsound(m, nullptr, nullptr, soundmap, -1);
    ASSERT_GE(gch, 0);
    ASSERT_GE(mch, 0);
    clearmapsounds();
    EXPECT_TRUE(mapsounds.configs.empty());
    EXPECT_TRUE(soundchannels[gch].inuse);
    stopchannels();
    EXPECT_EQ(channelsinuse(), 0);
    resetchannels();
    EXPECT_TRUE(soundchannels.empty());
    EXPECT_EQ(gamesounds.configs.length, 1);
}

TEST_F(soundtest, scriptsregisterandplaysounds)
{
    // An alternative before any sound does nothing.
    runscript("altsound t 255; altmapsound t 255");
    EXPECT_TRUE(gamesounds.slots.empty());
    EXPECT_TRUE(mapsounds.slots.empty());

    EXPECT_EQ(runscript("registersound long 0"), 0);
    EXPECT_EQ(runscript("registersound t 255"), 1);
    runscript("altsound x 128");
    EXPECT_EQ(gamesounds.configs[1].numslots, 2);
    EXPECT_EQ(gamesounds.slots[2].volume, 128);
    EXPECT_EQ(runscript("numsounds"), 2);

    struct usecase
    {
        const char *text;
        int maxuses;
    };
    const usecase uses[] = {{"mapsound long 255 -1", 0}, {"mapsound long 255 0", 1}, {"mapsound long 255 3", 3}};
    for(const usecase &u : uses)
    {
        int n = runscript(u.text);
        ASSERT_TRUE(mapsounds.configs.inrange(n)) << u.text;
        EXPECT_EQ(mapsounds.configs[n].maxuses, u.maxuses) << u.text;
    }
    EXPECT_EQ(runscript("nummapsounds"), 3);

    runscript("sound 0");
    ASSERT_FALSE(soundchannels.empty());
    EXPECT_TRUE(soundchannels[0].inuse);
    EXPECT_EQ(soundchannels[0].volume, 50);

    // soundvol 0 stops every channel at once.
    int ch = playsound(1, nullptr, nullptr, 0, -1);
    ASSERT_GE(ch, 0);
    runscript("soundvol 0");
    EXPECT_EQ(channelsinuse(), 0);
    runscript("soundvol 255");

    // soundreset forgets the game sounds and stops what they play; map sounds stay.
    int mch = playsound(0, nullptr, nullptr, soundmap, -1);
    ch = playsound(1, nullptr, nullptr, 0, -1);
    ASSERT_GE(mch, 0);
    ASSERT_GE(ch, 0);
    runscript("soundreset");
    EXPECT_EQ(runscript("numsounds"), 0);
    EXPECT_FALSE(soundchannels[ch].inuse);
    EXPECT_TRUE(soundchannels[mch].inuse);
    runscript("mapsoundreset");
    EXPECT_EQ(runscript("nummapsounds"), 0);
    EXPECT_FALSE(soundchannels[mch].inuse);
}

TEST_F(soundtest, nothingplayswithoutadevice)
{
    int n = addsound(gamesounds, "long", 255, 0);
    clearsound();
    EXPECT_TRUE(nosound);
    EXPECT_EQ(playsound(n), -1);
    EXPECT_FALSE(stopsound(n, 0));
    updatesounds();
}

}

namespace
{

// A short FLAC file written by sox, and versions of it damaged where the
// mixer's FLAC reader trusted the stream.
std::string soxflac(const std::string &path)
{
    if(!runtool("sox -n -r 22050 -c 1 -b 16 " + path + " synth 0.2 sine 440 2>/dev/null")) return "";
    FILE *f = fopen(path.c_str(), "rb");
    if(!f) return "";
    std::string bytes;
    char buf[4096];
    size_t n;
    while((n = fread(buf, 1, sizeof(buf), f)) > 0) bytes.append(buf, n);
    fclose(f);
    return bytes;
}

std::string id3tag() { return std::string("ID3\x04\0\0\0\0\0\x0a", 10) + std::string(10, '\0'); }

}

TEST_F(soundtest, flacfilesthemixerwouldcrashonarerefused)
{
    std::string good = soxflac(home() + "sox.flac");
    ASSERT_GT(good.size(), 42u);
    ASSERT_EQ(good.substr(0, 4), "fLaC");
    ASSERT_EQ(good[4] & 0x7F, 0);   // the stream header comes first
    // The header says two channels where every frame holds one.
    std::string twochannels = good;
    twochannels[8 + 12] |= 2;
    // A comment of no bytes has no text the mixer could copy.
    std::string comment = std::string("\x04\0\0\0test\x01\0\0\0\0\0\0\0", 16);
    std::string emptycomment = good.substr(0, 42) + char(4) + char(0) + char(0) + char(comment.size()) + comment + good.substr(42);
    emptycomment[4] &= 0x7F;
    struct { const char *name; std::string bytes; bool plays; } cases[] = {
        { "as sox writes it", good, true },
        { "after an ID3 tag", id3tag() + good, true },
        { "header with more channels than the frames", twochannels, false },
        { "the same after an ID3 tag", id3tag() + twochannels, false },
        { "a comment without text", emptycomment, false },
        { "an ID3 tag before something else", id3tag() + "RIFF", true },
        // Found by the fuzzer (its first byte chose the way in): the mixer's
        // seek to the start, a search of the file, decodes a frame of other
        // channels that a plain read skips.
        { "a frame of other channels only the seek to the start finds",
          readfile(GLIMMERHAVN_SOURCE "/tests/fuzz/regress/sound/flac-seek-lands-on-a-frame-of-other-channels").substr(1), false },
        // The reader skips bytes before the stream's mark.
        { "a comment without text after a byte of something else",
          readfile(GLIMMERHAVN_SOURCE "/tests/fuzz/regress/sound/flac-music-after-a-byte-of-something-else").substr(1), false },
        { "a header of more channels after other bytes", "junk" + twochannels, false },
        { "a WAV holding the mark in its data", "RIFF" + twochannels, true },
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        const uchar *bytes = reinterpret_cast<const uchar *>(c.bytes.data());
        EXPECT_EQ(playableflac(bytes, c.bytes.size()), c.plays);
        if(c.bytes.find("fLaC") == std::string::npos) continue;
        // As a sample: decoded whole on first use, or refused before the
        // mixer reads it.
        FILE *out = fopen((home() + "packages/sounds/f.flac").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(c.bytes.data(), 1, c.bytes.size(), out);
        fclose(out);
        int slot = addsoundslot(mapsounds, "f.flac", 255);
        ASSERT_GE(slot, 0);
        soundsample &s = *mapsounds.slots[slot].sample;
        // The mixer takes a sample behind an ID3 tag for MP3 and fails.
        bool marked = c.bytes.compare(0, 4, "fLaC") == 0;
        EXPECT_EQ(loadsample(s, false), c.plays && marked);
        if(!c.plays) { EXPECT_EQ(std::string(conlines.line(0).text), "failed to load sample: packages/sounds/f.flac"); }
        clearmapsounds();
        freesamplechunks();
    }
    // As music the whole file is read before the mixer gets it.
    FILE *out = fopen((home() + "packages/bad.flac").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(twochannels.data(), 1, twochannels.size(), out);
    fclose(out);
    EXPECT_EQ(runscript("music bad.flac"), 0);
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_EQ(std::string(conlines.line(0).text), "could not play music: packages/bad.flac");
    EXPECT_EQ(std::string(conlines.line(1).text), "packages/bad.flac is not a FLAC song that can be played");
    FILE *ok = fopen((home() + "packages/good.flac").c_str(), "wb");
    ASSERT_NE(ok, nullptr);
    fwrite(good.data(), 1, good.size(), ok);
    fclose(ok);
    EXPECT_EQ(runscript("music good.flac"), 1);
    EXPECT_TRUE(Mix_PlayingMusic());
    runscript("music \"\"");
}
