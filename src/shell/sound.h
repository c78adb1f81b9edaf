// Sound effects, music and the positional-audio link.
//
// Scripts register every effect as a numbered sound: game sounds ("data/
// sounds.cfg") and map sounds (a map's configuration, played by sound
// entities). A sound has one or more alternative slots, each naming a sample
// file under "packages/sounds/" and a volume; a sample is decoded on first use
// and shared by every slot that names it. Each SDL2_mixer channel has a
// `soundchannel` record that remembers what plays there and where, so that the
// per-frame update can set its volume and stereo pan from the listener (the
// camera), start and stop the looping sounds of sound entities by distance and
// free finished channels. One music track plays at a time, optionally running a
// script command when it ends. Every frame the local player's position is also
// handed to a running voice-chat program through its shared-memory link.
//
// While `nosound` is set (no device, `usesound` 0) every operation returns at
// once. Main thread only; the mixer plays on its own audio thread and this code
// only calls the mixer's channel and music functions.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct worldent;
struct _Mix_Music;
struct Mix_Chunk;

// ---------------------------------------------------------------------------
// Samples, slots and sound tables

// One sound file. `key` is its name relative to "packages/sounds/" (owned);
// `chunk` is null until the sample is loaded.
struct soundsample
{
    const char *key;
    Mix_Chunk *chunk;
};

// One alternative of a sound: its sample and volume (255 = full volume).
struct soundslot
{
    soundsample *sample;
    int volume;
};

// One registered sound: its slots are slots[firstslot .. firstslot+numslots-1]
// of its table; at most `maxuses` channels play it at once (0 = no limit).
struct soundconfig
{
    int firstslot;
    int numslots;
    int maxuses;
};

struct soundchannel;

// A table of numbered sounds; a sound number indexes `configs`.
struct soundtype
{
    growarray<soundslot> slots;
    growarray<soundconfig> configs;

    // True when the channel is in use and plays one of that sound's slots.
    bool playing(const soundchannel &chan, const soundconfig &config) const;
    // True when the channel's slot points into this table.
    bool owns(const soundchannel &chan) const;
};

// Flags of `playsound`.
enum
{
    soundmap = 0x1,          // use the map sounds (implied by an entity)
    soundfirstslot = 0x2,    // always the first slot
    soundaltslot = 0x4       // choose only among the alternatives
};

// Entity flag: a map sound is playing for this sound entity.
enum { entsoundplaying = 0x40 };

// The state of one mixer channel, indexed by channel number.
struct soundchannel
{
    int id;
    bool inuse;
    vec3f loc;           // x below -1e15: not positional
    soundslot *slot;
    worldent *ent;       // the sound entity of a map sound, else null
    int radius;          // audible radius asked by the caller (0 = default)
    int volume;          // last mixer volume 0..128, -1 when new
    int pan;             // last pan 0 (left) .. 255 (right), -1 when new
    bool dirty;          // volume or pan must still be given to the mixer

    bool hasloc() const { return loc.x >= -1e15f; }
    void clearloc() { loc = vec3f(-1e16f, -1e16f, -1e16f); }
};

// Program-long tables: samples by name, and the two sound tables. `mapsounds`
// is emptied by every map reset, `gamesounds` only by `soundreset`.
extern chainedhash<soundsample> soundsamples;
extern soundtype gamesounds, mapsounds;
// One record per mixer channel used so far (grows up to `maxchannels`).
extern growarray<soundchannel> soundchannels;

// Script settings read by other code.
extern int soundvol, musicvol, stereo, maxsoundradius, minimizedsounds, maxsoundsatonce;

// Appends a slot naming the sample (entered in the sample table when new);
// volume 0 stores 100. Returns the slot's index.
int addsoundslot(soundtype &type, const char *name, int volume);
// Appends a sound with one new slot; returns its number.
int addsound(soundtype &type, const char *name, int volume, int maxuses);

// Starts (or, with a channel that still plays this sound, moves) a sound.
// loc: where it is (null = not positional, or the entity's position); loops:
// 0 once, -1 forever; fade: fade-in ms (negative: only update a playing
// channel); chanid -1 for a new channel; radius 0 for the default; expire -1
// for none. Returns the channel number or -1 when nothing plays.
int playsound(int n, const vec3f *loc = nullptr, worldent *ent = nullptr, int flags = 0, int loops = 0,
              int fade = 0, int chanid = -1, int radius = 0, int expire = -1);
// Stops game sound n on the channel, fading out over `fade` ms when given.
// False when that channel does not play that sound.
bool stopsound(int n, int chanid, int fade = 0);

// Halt and free the channels of one sound entity / of every sound entity.
void stopmapsound(worldent *e);
void stopmapsounds();
// Map reset: stops the map sounds and forgets every registered map sound.
void clearmapsounds();
// Halts and frees every channel in use.
void stopchannels();
// Frees every channel in use and drops all channel records (audio reset, exit).
void resetchannels();

// Load every slot's sample of one sound now, with a progress caption.
void preloadsound(int n);
void preloadmapsound(int n);
// The same for the map sound of every sound entity.
void preloadmapsounds();
// Decodes the sample from "packages/sounds/" trying the name, then ".wav",
// then ".ogg", from the mounted zip archives first. True when loaded.
bool loadsample(soundsample &s, bool showprogress);
// Frees every decoded chunk; names and slots stay and reload on next use.
void freesamplechunks();

// Once a frame from the main loop: the positional-audio link, finished
// channels, map sounds by distance, volume and pan, and the music's end.
void updatesounds();

// ---------------------------------------------------------------------------
// The audio device and music

// Device settings; they take effect when the device next opens.
extern int usesound, soundchans, soundfreq, soundbufferlen;
extern char *audiodriver;

// Sound is off: no device open. True until `initsound` succeeds.
extern bool nosound;
// Mixer channels allocated when the device opened.
extern int maxchannels;

// Opens the device with the current settings (start-up and `resetsound`).
void initsound();
// Starts SDL's audio subsystem with SDL_AUDIODRIVER from the environment, or
// else the first driver of `audiodriver` that works. False on failure.
bool initaudio();
// Closes and reopens the device with the current settings; music that was
// playing starts again from its beginning.
void resetsound();
// Decodes a music file (zip member first, then disk); null when it can't.
_Mix_Music *loadmusic(const char *path);
// Stops the music without running its on-end command.
void stopmusic();
// Starts closing the device at exit: the music and the samples stop, and the
// device closes on a thread of its own while the exit goes on.
void beginclosingsound();
// Closes everything at exit: the link, the music, the samples and the device
// (waiting for a close begun above).
void clearsound();
// The same at the very end of the exit, except that a close begun above that
// has not ended yet is left to end with the process.
void clearsoundatexit();
// True while a close begun above has not been waited for: the audio
// subsystem must then be left alone.
bool soundstillclosing();

// ---------------------------------------------------------------------------
// Positional-audio link

// The link is wanted (persistent setting).
extern int mumble;

// Maps the voice-chat program's shared block when `mumble` is on and it runs.
void initmumble();
// Unmaps the block.
void closemumble();
// Writes the local player's position and orientation into the block.
void updatemumble();
