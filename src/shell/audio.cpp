// The audio device (driver choice, mixer settings, reset) and the music track.
#include "shell/sound_local.h"

#include <SDL.h>
#include <SDL_mixer.h>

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

Mix_Music *loadmusic(const char *path)
{
    // The head of the file tells a WAV the mixer cannot play.
    if(stream *f = openanyfile(path, "rb"))
    {
        uchar head[4096];
        size_t n = f->read(head, sizeof(head));
        delete f;
        if(!playablewav(head, n)) return nullptr;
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
    Mix_PlayMusic(music, musicdonecmd ? 0 : -1);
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

void clearsound()
{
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
