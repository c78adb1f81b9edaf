// The audio device (driver choice, mixer settings, reset) and the music track.
#include "shell/sound_local.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <cstring>
#include <vector>

#include "script/script.h"
#include "shared/files.h"
#include "shared/stream.h"
#include "shared/strings.h"
#include "shared/zip.h"
#include "shell/shell.h"
#include "ui/console.h"
#include "ui/menus.h"

// Device state, program-long.
bool nosound = true;
int maxchannels = 0;
// The SDL audio subsystem must be restarted before the device opens again.
static bool reinitaudio = true;

// Changed device settings wait for the apply menu (`resetsound`).
static void soundconfigchanged() { initwarning("sound configuration", 3, pendingsound); }

VARF(usesound, 0, 1, 1, {
    soundconfigchanged();
    reinitaudio = true;
});
VARF(soundchans, 1, 32, 128, soundconfigchanged());
VARF(soundfreq, 0, 22050, 48000, soundconfigchanged());
VARF(soundbufferlen, 128, 1024, 4096, soundconfigchanged());
SVARF(audiodriver, "pipewire pulseaudio alsa", {
    soundconfigchanged();
    reinitaudio = true;
});
VARFP(musicvol, 0, 128, 255, applymusicvolume());

// Music state: the decoded track, the wrapper and zip member stream it reads
// from while it plays (null for a file on disk), the path it came from and the
// command to run when it ends (both owned, or null).
static Mix_Music *music = nullptr;
static SDL_RWops *musicrw = nullptr;
static stream *musicstream = nullptr;
static char *musicfile = nullptr, *musicdonecmd = nullptr;
// MIDI music loops here, a play at a time: the synthesiser's own looping
// retries a song it cannot read without end inside the audio callback, and
// every later mixer call (stopping the music among them) waits on it.
static bool musicloopshere = false;

bool initaudio()
{
    static fixedstring audioenv = "";
    static bool audioenvread = false;
    if(!audioenvread)
    {
        if(const char *env = SDL_getenv("SDL_AUDIODRIVER")) copybounded(audioenv, env);
        audioenvread = true;
    }
    if(!audioenv[0] && audiodriver[0])
    {
        growarray<char *> drivers;
        explodelist(audiodriver, drivers);
        bool started = false;
        for(int i = 0; i < drivers.length && !started; i++)
        {
            SDL_setenv("SDL_AUDIODRIVER", drivers[i], 1);
            started = SDL_InitSubSystem(SDL_INIT_AUDIO) >= 0;
        }
        for(char *d : drivers) deletearray(d);
        if(started) return true;
    }
    SDL_setenv("SDL_AUDIODRIVER", audioenv, 1);
    if(SDL_InitSubSystem(SDL_INIT_AUDIO) >= 0) return true;
    conprintf(conmsgerror, "sound init failed: %s", SDL_GetError());
    return false;
}

void initsound()
{
    SDL_version version;
    SDL_GetVersion(&version);
    if(version.major == 2 && version.minor == 0 && version.patch == 6)
    {
        nosound = true;
        if(usesound) conprintf(conmsgerror, "audio is broken in SDL 2.0.6");
        return;
    }
    if(reinitaudio)
    {
        reinitaudio = false;
        if(SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if(!usesound || !initaudio())
        {
            nosound = true;
            return;
        }
    }
    if(Mix_OpenAudio(soundfreq, AUDIO_S16LSB, 2, soundbufferlen) < 0)
    {
        nosound = true;
        conprintf(conmsgerror, "sound init failed (SDL_mixer): %s", Mix_GetError());
        return;
    }
    Mix_AllocateChannels(soundchans);
    maxchannels = soundchans;
    nosound = false;
}

// ---------------------------------------------------------------------------
// Music

void applymusicvolume()
{
    if(!nosound && music) Mix_VolumeMusic(soundvol ? (musicvol * MIX_MAX_VOLUME) / 255 : 0);
}

// Releases the wrapper and the member stream the music read from.
static void releasemusicsource()
{
    if(musicrw)
    {
        SDL_FreeRW(musicrw);
        musicrw = nullptr;
    }
    if(musicstream)
    {
        delete musicstream;
        musicstream = nullptr;
    }
}

static void forgetmusic()
{
    deletearray(musicfile);
    deletearray(musicdonecmd);
}

namespace
{
    uint readbe32(const uchar *p) { return uint(p[0]) << 24 | uint(p[1]) << 16 | uint(p[2]) << 8 | uint(p[3]); }
    uint readbe16(const uchar *p) { return uint(p[0]) << 8 | uint(p[1]); }

    // A variable-length quantity (at most four bytes) at pos, within end.
    bool readmidivarlen(const uchar *bytes, size_t &pos, size_t end, uint &value)
    {
        value = 0;
        for(int i = 0; i < 4; i++)
        {
            if(pos >= end) return false;
            uchar c = bytes[pos++];
            value = value << 7 | (c & 0x7F);
            if(!(c & 0x80)) return true;
        }
        return false;
    }

    // The events of one track, bytes [pos, end).
    bool readablemiditrack(const uchar *bytes, size_t pos, size_t end)
    {
        uchar running = 0;
        while(pos < end)
        {
            uint delta;
            if(!readmidivarlen(bytes, pos, end, delta) || pos >= end) return false;
            uchar status = bytes[pos];
            if(status < 0x80)
            {
                // Running status: the byte is the first data byte.
                if(!running) return false;
                status = running;
            }
            else pos++;
            if(status == 0xFF)
            {
                if(pos >= end) return false;
                uchar type = bytes[pos++];
                uint len;
                if(!readmidivarlen(bytes, pos, end, len) || len > end - pos) return false;
                // The synthesiser refuses these meta events at other lengths.
                static const struct { uchar type, len; } fixed[] = { { 0x51, 3 }, { 0x54, 5 }, { 0x58, 4 }, { 0x59, 2 } };
                for(const auto &f : fixed)
                    if(type == f.type && len != f.len) return false;
                pos += len;
                if(type == 0x2F) return true;   // end of track: the rest is not read
            }
            else if(status == 0xF0 || status == 0xF7)
            {
                uint len;
                if(!readmidivarlen(bytes, pos, end, len) || len > end - pos) return false;
                pos += len;
            }
            else if(status >= 0xF0) return false;   // no such event in a file
            else
            {
                running = status;
                size_t datalen = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
                if(datalen > end - pos) return false;
                pos += datalen;
            }
        }
        return true;
    }
}

bool readablemidi(const uchar *bytes, size_t size)
{
    if(size < 14 || memcmp(bytes, "MThd", 4) || readbe32(bytes + 4) != 6) return false;
    uint format = readbe16(bytes + 8), tracks = readbe16(bytes + 10), division = readbe16(bytes + 12);
    // SMPTE timing (the top bit) is not played; no ticks per beat is no time.
    if(format > 2 || !tracks || !division || division & 0x8000) return false;
    size_t pos = 14;
    for(uint found = 0; found < tracks;)
    {
        if(size - pos < 8) return false;
        size_t len = readbe32(bytes + pos + 4);
        bool track = !memcmp(bytes + pos, "MTrk", 4);
        pos += 8;
        if(len > size - pos) return false;
        if(track)
        {
            if(!readablemiditrack(bytes, pos, pos + len)) return false;
            found++;
        }
        pos += len;
    }
    return true;
}

// True when the whole file, at most maxsize bytes, passes check: a song the
// decoder would otherwise get unchecked.
static bool wholefilepasses(const char *path, stream::offset maxsize, bool (*check)(const uchar *, size_t))
{
    stream *f = openanyfile(path, "rb");
    if(!f) return false;
    stream::offset size = f->totalsize();
    std::vector<uchar> bytes;
    bool ok = size > 0 && size <= maxsize;
    if(ok)
    {
        bytes.resize(size_t(size));
        ok = f->read(bytes.data(), bytes.size()) == bytes.size() && check(bytes.data(), bytes.size());
    }
    delete f;
    return ok;
}

Mix_Music *loadmusic(const char *path)
{
    // The head of the file tells a WAV the mixer cannot play, and a MIDI
    // song, which is read whole before the synthesiser gets it.
    bool midi = false, flac = false;
    if(stream *f = openanyfile(path, "rb"))
    {
        uchar head[4096];
        size_t n = f->read(head, sizeof(head));
        delete f;
        if(!playablewav(head, n)) return nullptr;
        midi = n >= 4 && !memcmp(head, "MThd", 4);
        // Any file not another reader's (a MIDI song is one) may reach the
        // mixer's FLAC reader: checked whole.
        flac = !othersoundformat(head, n);
    }
    if(midi && !wholefilepasses(path, 16 << 20, readablemidi))
    {
        conprintf(conmsgerror, "%s is not a MIDI song that can be played", path);
        return nullptr;
    }
    if(flac && !wholefilepasses(path, stream::offset(512) << 20, playableflac))
    {
        conprintf(conmsgerror, "%s is not a FLAC song that can be played", path);
        return nullptr;
    }
    if(!musicstream) musicstream = openzipentry(path, "rb");
    Mix_Music *m = nullptr;
    if(musicstream)
    {
        if(!musicrw) musicrw = streamrwops(musicstream);
        if(!musicrw)
        {
            delete musicstream;
            musicstream = nullptr;
        }
    }
    if(musicrw) m = Mix_LoadMUS_RW(musicrw, 0);
    else if(const char *file = locatefile(path, "rb")) m = Mix_LoadMUS(file);
    // The name's extension alone can make the mixer take a file for MIDI:
    // only songs checked above reach the synthesiser.
    if(m && Mix_GetMusicType(m) == MUS_MID && !midi)
    {
        conprintf(conmsgerror, "%s is not a MIDI song that can be played", path);
        Mix_FreeMusic(m);
        m = nullptr;
    }
    if(!m) releasemusicsource();
    return m;
}

static void freemusic()
{
    if(!music) return;
    Mix_HaltMusic();
    Mix_FreeMusic(music);
    music = nullptr;
}

void stopmusic()
{
    if(nosound) return;
    freemusic();
    releasemusicsource();
    forgetmusic();
}

static void playmusic()
{
    musicloopshere = Mix_GetMusicType(music) == MUS_MID;
    Mix_PlayMusic(music, musicdonecmd || musicloopshere ? 0 : -1);
    Mix_VolumeMusic((musicvol * MIX_MAX_VOLUME) / 255);
}

static void startmusic(char *name, char *cmd)
{
    if(nosound) return;
    stopmusic();
    if(!soundvol || !musicvol || !name[0]) return;
    fixedstring path;
    bool inside = soundpath(path, "", name, "");
    if(inside) music = loadmusic(path);
    if(!music)
    {
        conprintf(conmsgerror, "could not play music: %s", path);
        returnint(0);
        return;
    }
    musicfile = dupstring(path);
    if(cmd[0]) musicdonecmd = dupstring(cmd);
    playmusic();
    returnint(1);
}
COMMANDN(music, startmusic, "ss");

void updatemusic()
{
    if(!music) return;
    if(!Mix_PlayingMusic())
    {
        if(!musicdonecmd && musicloopshere)
        {
            playmusic();
            return;
        }
        char *cmd = musicdonecmd;
        musicdonecmd = nullptr;
        stopmusic();
        if(cmd)
        {
            runscript(cmd);
            deletearray(cmd);
        }
    }
    else if(Mix_PausedMusic()) Mix_ResumeMusic();
}

// ---------------------------------------------------------------------------
// Reset and exit

void resetsound()
{
    clearpendingchanges(pendingsound);
    bool hadmusic = false;
    if(!nosound)
    {
        freesamplechunks();
        if(music)
        {
            freemusic();
            hadmusic = true;
        }
        if(musicstream) musicstream->seek(0, SEEK_SET);
        Mix_CloseAudio();
    }
    initsound();
    resetchannels();
    if(nosound)
    {
        forgetmusic();
        freemusic();
        releasemusicsource();
        freesamplechunks();
        return;
    }
    if(hadmusic && musicfile && (music = loadmusic(musicfile))) playmusic();
    else
    {
        releasemusicsource();
        forgetmusic();
    }
}
COMMAND(resetsound, "");

// Closing the device waits for its thread to play out two buffers, so at
// exit it closes on a thread of its own while the rest is written and freed;
// clearsound joins it, or at the very end leaves it to end with the process
// (nothing is left to play or write by then).
static SDL_Thread *soundcloser = nullptr;
static SDL_atomic_t soundclosed;

static int closesounddevice(void *)
{
    Mix_CloseAudio();
    SDL_AtomicSet(&soundclosed, 1);
    return 0;
}

// Set once the closing thread is left to end with the process.
static bool soundleftclosing = false;

bool soundstillclosing() { return soundcloser != nullptr || soundleftclosing; }

void beginclosingsound()
{
    if(nosound || soundcloser) return;
    stopmusic();
    freesamplechunks();
    resetchannels();
    // From here on nothing else calls the mixer.
    nosound = true;
    SDL_AtomicSet(&soundclosed, 0);
    soundcloser = SDL_CreateThread(closesounddevice, "sound closer", nullptr);
    if(!soundcloser) Mix_CloseAudio();
}

static void releasesound(bool waitforclose)
{
    if(soundcloser && (waitforclose || SDL_AtomicGet(&soundclosed)))
    {
        SDL_WaitThread(soundcloser, nullptr);
        soundcloser = nullptr;
    }
    else if(soundcloser)
    {
        // Detached, so that a thread finishing after this is not a leak.
        SDL_DetachThread(soundcloser);
        soundcloser = nullptr;
        soundleftclosing = true;
    }
    closemumble();
    // The tables hold the program's own names, with a device or without.
    if(nosound)
    {
        clearsoundtables();
        return;
    }
    stopmusic();
    freesamplechunks();
    clearsoundtables();
    Mix_CloseAudio();
    resetchannels();
    nosound = true;
}

void clearsound() { releasesound(true); }
void clearsoundatexit() { releasesound(false); }
