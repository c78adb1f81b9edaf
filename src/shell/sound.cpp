// Sound effects: the sample table, the game and map sound tables, the channel
// records and the per-frame update of volume, pan and map sounds.
#include "shell/sound_local.h"

#include <SDL_mixer.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "physics/physics.h"
#include "render/render.h"
#include "script/script.h"
#include "shared/files.h"
#include "shared/random.h"
#include "shared/stream.h"
#include "shared/strings.h"
#include "shared/zip.h"
#include "shell/shell.h"
#include "ui/console.h"
#include "ui/menus.h"
#include "world/entities.h"
#include "world/worldops.h"

// Program-long tables.
chainedhash<soundsample> soundsamples(1024);
soundtype gamesounds, mapsounds;
// A record's index equals its mixer channel number: `newchannel` adds records without gaps and
// gives each its index as `id`. Code that has one of the two relies on it to reach the other.
growarray<soundchannel> soundchannels;

namespace
{
    // The samples' names, which the table owns, go with the process where
    // no sound device was ever closed (a program without sound, or one that
    // only read maps); their chunks are the device's and were freed with it.
    struct samplenames
    {
        // Statics of one source file are destroyed in reverse order, so `soundsamples`, defined
        // above, still exists when this runs. After `clearsoundtables` the table is empty and the
        // loop does nothing.
        ~samplenames()
        {
            for(soundsample &s : soundsamples)
            {
                char *key = const_cast<char *>(s.key);
                deletearray(key);
                s.key = nullptr;
            }
        }
    } samplenamesatexit;
}

// While the volume is 0 `playsound` starts nothing, so the channels halted here stay free. Halting
// also clears the entities' playing flag, which lets `checkmapsounds` start their sounds again
// once the volume is raised.
VARFP(soundvol, 0, 255, 255, {
    if(!soundvol && !nosound)
    {
        stopchannels();
        applymusicvolume();
    }
});
VAR(stereo, 0, 1, 1);
VARR(maxsoundradius, 340);
VARP(minimizedsounds, 0, 0, 1);
// New channels asked for in one frame; 0 lifts the limit. Calls that move a sound on a given
// channel are not counted.
VARP(maxsoundsatonce, 0, 7, 100);
VAR(dbgsound, 0, 0, 1);

// Per-frame state: how many new channels were asked for in the frame that
// started at `soundframemillis`.
static int soundframemillis = -1, soundsthisframe = 0;
// `playsound` compares this stamp with `totalmillis` for equality. Were it left behind when the
// clock is rebased, the current frame would look like a new one and its count would start over.
static void rebasesoundframe(int shift) { soundframemillis = rebasedstamp(soundframemillis, shift, -1); }
static bool soundframerebased = addclockrebase(rebasesoundframe);

// Compares slot addresses, not samples: two sounds naming the same file have their own slots and
// are told apart. With firstslot 3 and numslots 2, slots 3 and 4 match. The range is checked first
// because the array may have been emptied since.
bool soundtype::playing(const soundchannel &chan, const soundconfig &config) const
{
    if(!chan.inuse || config.firstslot < 0 || config.numslots <= 0 || config.firstslot + config.numslots > slots.length) return false;
    const soundslot *first = &slots[config.firstslot];
    return chan.slot >= first && chan.slot < first + config.numslots;
}

// A freed channel keeps its old slot pointer, so callers have to test `inuse` as well.
bool soundtype::owns(const soundchannel &chan) const
{
    return chan.slot && slots.length && chan.slot >= slots.begin() && chan.slot < slots.end();
}

// The test looks at the normalised path, since ".." parts in the middle of a name only show their
// effect once they are resolved. Prefix "sounds/", name "a" and ".wav" give
// "packages/sounds/a.wav".
bool soundpath(char *dst, const char *prefix, const char *name, const char *ext)
{
    formatfixed(dst, "packages/%s%s%s", prefix, name, ext);
    normalizepath(dst);
    return !strncmp(dst, "packages/", 9) && strncmp(dst + 9, "../", 3) && strcmp(dst + 9, "..");
}

// ---------------------------------------------------------------------------
// Registration

int addsoundslot(soundtype &type, const char *name, int volume)
{
    // The name is looked up before it is copied, so only a new sample gets a `dupstring` key,
    // which the table then owns. Samples are shared by both sound tables.
    soundsample *s = soundsamples.find(name);
    if(!s)
    {
        char *key = dupstring(name);
        s = &soundsamples.access(key);
        s->chunk = nullptr;
    }
    // Channels point into the slot array: keep them pointing at the same slot
    // when it moves (addresses only: the old array is freed by then).
    uintptr_t oldbase = uintptr_t(type.slots.buf), oldend = uintptr_t(type.slots.buf + type.slots.length);
    soundslot &slot = type.slots.add();
    slot.sample = s;
    slot.volume = volume ? volume : 100;
    if(oldbase && uintptr_t(type.slots.buf) != oldbase)
    {
        for(soundchannel &chan : soundchannels)
        {
            uintptr_t p = uintptr_t(chan.slot);
            // The byte offset in the old array gives the index in the new one: with 16-byte slots,
            // an offset of 32 is slot 2. Channels of the other table lie outside the old range and
            // keep their pointer.
            if(chan.inuse && p >= oldbase && p < oldend) chan.slot = type.slots.buf + (p - oldbase) / sizeof(soundslot);
        }
    }
    return type.slots.length - 1;
}

int addsound(soundtype &type, const char *name, int volume, int maxuses)
{
    soundconfig config;
    config.firstslot = addsoundslot(type, name, volume);
    config.numslots = 1;
    config.maxuses = maxuses;
    type.configs.add(config);
    return type.configs.length - 1;
}

static void addaltsound(soundtype &type, const char *name, int volume)
{
    // An alternative belongs to the sound registered last; without one there is nothing to extend.
    if(type.configs.empty()) return;
    addsoundslot(type, name, volume);
    // Raising the count is enough because the last sound's slots end the array. One sound with two
    // alternatives has firstslot 0 and numslots 3, and the next sound starts at slot 3. A slot
    // added in between would be taken for an alternative.
    type.configs.last().numslots++;
}

ICOMMAND(registersound, "si", (char *name, int *vol), returnint(addsound(gamesounds, name, *vol, 0)));
// A negative limit becomes 0, meaning none, while 0 becomes 1: -1 gives 0, 0 gives 1 and 3 stays
// 3.
ICOMMAND(mapsound, "sii", (char *name, int *vol, int *maxuses),
         returnint(addsound(mapsounds, name, *vol, *maxuses < 0 ? 0 : maximum(*maxuses, 1))));
ICOMMAND(altsound, "si", (char *name, int *vol), addaltsound(gamesounds, name, *vol));
ICOMMAND(altmapsound, "si", (char *name, int *vol), addaltsound(mapsounds, name, *vol));
ICOMMAND(numsounds, "", (), returnint(gamesounds.configs.length));
ICOMMAND(nummapsounds, "", (), returnint(mapsounds.configs.length));

// ---------------------------------------------------------------------------
// Channels

static void freechannel(int n)
{
    // Only the record is released; the mixer is not told, so this alone suits channels that have
    // already ended. Clearing the entity's flag is what allows `checkmapsounds` to start its sound
    // again.
    if(!soundchannels.inrange(n)) return;
    soundchannel &chan = soundchannels[n];
    if(!chan.inuse) return;
    chan.inuse = false;
    if(chan.ent) chan.ent->flags &= ~entsoundplaying;
}

static void haltchannel(int n)
{
    // The mixer takes -1 to mean all channels, so n must be a real channel number; callers pass a
    // record's `id` or a number they have checked.
    Mix_HaltChannel(n);
    freechannel(n);
}

static void defaultchannel(soundchannel &chan, int id)
{
    chan.id = id;
    chan.inuse = false;
    chan.clearloc();
    chan.slot = nullptr;
    chan.ent = nullptr;
    chan.radius = 0;
    chan.volume = -1;
    // A computed pan lies in 0..255, so -1 makes the first `updatechannel` see a change and mark
    // the record dirty.
    chan.pan = -1;
    chan.dirty = false;
}

static soundchannel &newchannel(int n, soundslot *slot, const vec3f *loc, worldent *ent, int radius)
{
    // An entity's own position replaces the caller's. The flag set here must be undone through
    // `freechannel` if the sound then fails to start.
    if(ent)
    {
        loc = &ent->o;
        ent->flags |= entsoundplaying;
    }
    // Adding may move the array, so references to records taken before this call must not be used
    // after it.
    while(!soundchannels.inrange(n))
    {
        soundchannel &chan = soundchannels.add();
        defaultchannel(chan, soundchannels.length - 1);
    }
    soundchannel &chan = soundchannels[n];
    defaultchannel(chan, n);
    chan.inuse = true;
    if(loc) chan.loc = *loc;
    chan.slot = slot;
    chan.ent = ent;
    chan.radius = radius;
    return chan;
}

// The listener: the camera, or the origin before start-up places one.
static vec3f listenerpos() { return curcamera ? curcamera->pos : vec3f(0, 0, 0); }
static float listeneryaw() { return curcamera ? curcamera->yaw : 0.0f; }

// Recomputes the channel's volume and pan; true when either changed.
static bool updatechannel(soundchannel &chan)
{
    if(!chan.slot) return false;
    // Without a position these stand: no fall-off with distance, and a pan in the middle.
    int vol = soundvol, pan = 127;
    if(chan.hasloc())
    {
        vec3f camera = listenerpos();
        float dist = camera.dist(chan.loc);
        int rad = maxsoundradius;
        if(chan.ent)
        {
            // `attr2` is the entity's outer radius and `attr3` an inner one with full volume. With
            // 100 and 20, a listener at 60 gets rad 80 and dist 40, so half the volume. Inside the
            // inner radius dist turns negative and is clamped to 0.
            rad = chan.ent->attr2;
            if(chan.ent->attr3)
            {
                rad -= chan.ent->attr3;
                dist -= chan.ent->attr3;
            }
        }
        else if(chan.radius > 0) rad = maxsoundradius ? minimum(maxsoundradius, chan.radius) : chan.radius;
        // Linear fall-off: soundvol 255 at distance 85 of 340 loses int(63.75) = 63 and leaves
        // 192. A radius of 0 or less means no fall-off, and also avoids the division.
        if(rad > 0) vol -= int(clampvalue(dist / rad, 0.0f, 1.0f) * vol);
        // The offset runs from the sound to the listener, so that with the
        // game's axes (yaw 0 looks along +y, +x on the right) a sound on the
        // listener's right ends up on the right.
        float dx = camera.x - chan.loc.x, dy = camera.y - chan.loc.y;
        // A negative dist, inside an entity's inner radius, keeps the pan in the middle. The test
        // of dx and dy keeps the square root below from being 0.
        if(stereo && (dx || dy) && dist > 0)
        {
            float yaw = -listeneryaw() * float(M_PI / 180);
            float rx = dx * cosf(yaw) - dy * sinf(yaw), ry = dx * sinf(yaw) + dy * cosf(yaw);
            // At yaw 0 a sound 10 units to the right has dx = -10, so rx = -10 and the pan is 255;
            // one straight ahead has rx = 0 and gets 127. The factor 255.9 keeps the result from
            // reaching 256.
            pan = int(255.9f * (0.5f - 0.5f * rx / sqrtf(rx * rx + ry * ry)));
        }
    }
    // Both volumes run to 255 and the mixer's to 128, so 192 with a slot volume of 100 gives
    // 2457600 / 65025 = 37. Multiplying first keeps the precision; slot volumes above 255 are cut
    // off at 128.
    vol = minimum(128, (vol * chan.slot->volume * MIX_MAX_VOLUME) / (255 * 255));
    if(vol == chan.volume && pan == chan.pan) return false;
    chan.volume = vol;
    chan.pan = pan;
    chan.dirty = true;
    return true;
}

static void syncchannel(soundchannel &chan)
{
    if(!chan.dirty) return;
    // During a fade the mixer steps the channel's volume itself, and setting it here would
    // interfere.
    if(!Mix_FadingChannel(chan.id)) Mix_Volume(chan.id, chan.volume);
    // The mixer takes the left and right levels separately: pan 127 gives 128 and 127.
    Mix_SetPanning(chan.id, 255 - chan.pan, chan.pan);
    chan.dirty = false;
}

void stopchannels()
{
    for(soundchannel &chan : soundchannels) if(chan.inuse) haltchannel(chan.id);
}

void resetchannels()
{
    // Freeing each record before dropping them all clears the entities' playing flags; otherwise
    // `checkmapsounds` would believe those sounds still play and not start them again.
    for(soundchannel &chan : soundchannels) if(chan.inuse) freechannel(chan.id);
    soundchannels.shrink(0);
}

void stopmapsound(worldent *e)
{
    for(soundchannel &chan : soundchannels) if(chan.inuse && chan.ent == e) haltchannel(chan.id);
}

void stopmapsounds()
{
    for(soundchannel &chan : soundchannels) if(chan.inuse && chan.ent) haltchannel(chan.id);
}

void clearmapsounds()
{
    // Stopping writes to the flags of the entities the channels point at, so this has to run while
    // those entities still exist.
    stopmapsounds();
    mapsounds.slots.shrink(0);
    mapsounds.configs.shrink(0);
}
static bool mapsoundscleared = addmapreset(mapresetsounds, clearmapsounds);

static void resetsoundtype(soundtype &type)
{
    // This must come before the slots are dropped, since `owns` finds nothing in an empty table
    // and the channels would play on. The samples stay in `soundsamples`, so registering the same
    // names again reuses decoded chunks.
    for(soundchannel &chan : soundchannels) if(chan.inuse && type.owns(chan)) haltchannel(chan.id);
    type.slots.shrink(0);
    type.configs.shrink(0);
}

ICOMMAND(soundreset, "", (), resetsoundtype(gamesounds));
ICOMMAND(mapsoundreset, "", (), resetsoundtype(mapsounds));

// ---------------------------------------------------------------------------
// Samples

namespace
{
    // Samples are short effects; a file claiming more is refused unread.
    const stream::offset maxsamplefile = 64 << 20;

    // Reading byte by byte works at unaligned positions and on hosts of either byte order.
    uint readle32(const uchar *p) { return uint(p[0]) | uint(p[1]) << 8 | uint(p[2]) << 16 | uint(p[3]) << 24; }
    void writele32(uchar *p, uint v) { for(int i = 0; i < 4; i++) p[i] = uchar(v >> (8 * i)); }

    // Where a WAV file's chunks start, or 0 for another file: after the RIFF
    // header, or at once when the file begins with the form type alone,
    // which the audio library reads as WAV too.
    size_t wavchunks(const uchar *bytes, size_t size)
    {
        if(size >= 12 && !memcmp(bytes, "RIFF", 4) && !memcmp(bytes + 8, "WAVE", 4)) return 12;
        if(size >= 4 && !memcmp(bytes, "WAVE", 4)) return 4;
        return 0;
    }

    // The mixer allocates what a WAV file's chunks declare before it reads
    // them: lengths past the end of the file are cut to what it holds (as a
    // file cut short in writing has it), so the file's size bounds them.
    void fitwavchunks(std::vector<uchar> &bytes)
    {
        size_t size = bytes.size(), first = wavchunks(bytes.data(), size);
        if(!first) return;
        // The RIFF length does not count its own 8-byte header, so a file of 1000 bytes may
        // declare at most 992.
        if(first == 12 && readle32(&bytes[4]) > size - 8) writele32(&bytes[4], uint(size - 8));
        for(size_t pos = first; pos + 8 <= size;)
        {
            size_t room = size - pos - 8;
            uint len = readle32(&bytes[pos + 4]);
            if(len > room)
            {
                len = uint(room);
                writele32(&bytes[pos + 4], len);
            }
            // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14. After a
            // shortened chunk pos reaches the end of the file and the loop stops.
            pos += 8 + size_t(len) + (len & 1);
        }
    }

}

bool playablewav(const uchar *bytes, size_t size)
{
    size_t first = wavchunks(bytes, size);
    if(!first) return true;
    for(size_t pos = first; pos + 8 <= size;)
    {
        uint len = readle32(bytes + pos + 4);
        if(!memcmp(bytes + pos, "fmt ", 4))
        {
            if(len < 8) return false;
            if(pos + 16 > size) return true;   // not within these bytes
            // After the 8-byte chunk header come a 2-byte format tag, the channel count at offset
            // 10 and the sample rate at 12. The first format chunk decides.
            uint channels = uint(bytes[pos + 10]) | uint(bytes[pos + 11]) << 8;
            return channels >= 1 && channels <= 8 && readle32(bytes + pos + 12);
        }
        pos += 8 + size_t(len) + (len & 1);
    }
    // No format chunk was found in these bytes, so there is nothing to object to.
    return true;
}

namespace
{
    // The whole file, a member of the mounted archives (source 0) or on
    // disk (1), or false.
    bool readsamplefile(const char *path, int source, std::vector<uchar> &bytes)
    {
        stream *f = source ? opendiskfile(path, "rb") : openzipentry(path, "rb");
        if(!f) return false;
        stream::offset size = f->totalsize();
        // Checked before the buffer is sized, so an empty file or one above the limit costs no
        // allocation.
        bool ok = size > 0 && size <= maxsamplefile;
        if(ok)
        {
            bytes.resize(size_t(size));
            // A short read counts as failure; the stream is deleted either way.
            ok = f->read(bytes.data(), bytes.size()) == bytes.size();
        }
        delete f;
        return ok;
    }
}

bool loadsample(soundsample &s, bool showcaption)
{
    if(s.chunk) return true;
    if(!s.key[0]) return false;
    static const char *const exts[] = { "", ".wav", ".ogg" };
    fixedstring path;
    for(int i = 0; i < 3; i++)
    {
        // A refused path ends the search for every extension and goes on to the error message.
        if(!soundpath(path, "sounds/", s.key, exts[i])) break;
        if(showcaption && !i) showprogress(0, path);
        // Both sources are tried for one extension before the next: "a" in the archives, "a" on
        // disk, then "a.wav" in the archives. A file that is refused or fails to decode does not
        // end the search.
        for(int source = 0; source < 2 && !s.chunk; source++)
        {
            std::vector<uchar> bytes;
            if(!readsamplefile(path, source, bytes)) continue;
            // The lengths are fitted before `playablewav`, which walks the chunks by them.
            fitwavchunks(bytes);
            if(!playablewav(bytes.data(), bytes.size()) || !playableflac(bytes.data(), bytes.size())) continue;
            // The mixer would render a MIDI song whole into the sample, and a
            // song of a few bytes can last for years: effects are no songs.
            if(bytes.size() >= 4 && !memcmp(bytes.data(), "MThd", 4)) continue;
            if(SDL_RWops *rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size())))
            {
                // The 0 leaves the stream open, so it is closed below whether decoding worked or
                // not. The chunk has its own decoded samples and outlives `bytes`.
                s.chunk = Mix_LoadWAV_RW(rw, 0);
                SDL_RWclose(rw);
            }
        }
        if(s.chunk) return true;
    }
    conprintf(conmsgerror, "failed to load sample: packages/sounds/%s", s.key);
    return false;
}

void freesamplechunks()
{
    for(soundsample &s : soundsamples)
    {
        if(s.chunk) Mix_FreeChunk(s.chunk);
        s.chunk = nullptr;
    }
}

void clearsoundtables()
{
    // Slots point at samples, so they go before the samples' names and the table itself.
    // Registered sounds do not survive this, unlike `freesamplechunks`.
    gamesounds.slots.shrink(0);
    gamesounds.configs.shrink(0);
    mapsounds.slots.shrink(0);
    mapsounds.configs.shrink(0);
    for(soundsample &s : soundsamples)
    {
        if(s.chunk) Mix_FreeChunk(s.chunk);
        s.chunk = nullptr;
        char *key = const_cast<char *>(s.key);
        deletearray(key);
        s.key = nullptr;
    }
    soundsamples.clear();
}

static void preloadsoundof(soundtype &type, int n)
{
    if(nosound || !type.configs.inrange(n)) return;
    const soundconfig &config = type.configs[n];
    // A slot that fails to load does not keep the others from being tried.
    for(int i = 0; i < config.numslots; i++)
    {
        int slot = config.firstslot + i;
        if(type.slots.inrange(slot)) loadsample(*type.slots[slot].sample, true);
    }
}

void preloadsound(int n) { preloadsoundof(gamesounds, n); }
void preloadmapsound(int n) { preloadsoundof(mapsounds, n); }

void preloadmapsounds()
{
    // Several entities may name the same sound; `loadsample` returns at once for a sample already
    // decoded.
    for(worldent *e : worldents)
        if(e->type == entsound && mapsounds.configs.inrange(e->attr1)) preloadmapsound(e->attr1);
}

// ---------------------------------------------------------------------------
// Playing

int playsound(int n, const vec3f *loc, worldent *ent, int flags, int loops, int fade, int chanid, int radius, int expire)
{
    if(nosound || !soundvol || (minimized && !minimizedsounds)) return -1;

    // The condition reads as `ent || (flags & soundmap)`.
    soundtype &sounds = ent || flags & soundmap ? mapsounds : gamesounds;
    if(!sounds.configs.inrange(n))
    {
        conprintf(conmsgwarning, "unregistered sound: %d", n);
        return -1;
    }
    soundconfig &config = sounds.configs[n];

    if(loc && (maxsoundradius || radius > 0))
    {
        int rad = radius > 0 ? (maxsoundradius ? minimum(maxsoundradius, radius) : radius) : maxsoundradius;
        // The margin of one half still starts sounds just out of earshot, which the listener may
        // approach: a radius of 100 refuses beyond 150, the default 340 beyond 510.
        if(listenerpos().dist(*loc) > 1.5f * rad)
        {
            // The caller's sound on this channel has moved out of range, so it is halted instead
            // of being left at its old place.
            if(soundchannels.inrange(chanid) && sounds.playing(soundchannels[chanid], config)) haltchannel(chanid);
            return -1;
        }
    }

    if(chanid < 0)
    {
        if(config.maxuses)
        {
            int uses = 0;
            // With a limit of 2, one channel playing lets the call through and the second one
            // found refuses it. This comes before the frame count, so refused calls do not use it
            // up.
            for(const soundchannel &chan : soundchannels) if(sounds.playing(chan, config) && ++uses >= config.maxuses) return -1;
        }
        // Keep a burst of sounds in one frame from taking every channel.
        if(soundframemillis == totalmillis) soundsthisframe++;
        else
        {
            soundframemillis = totalmillis;
            soundsthisframe = 1;
        }
        // At the default of 7 the eighth request in a frame is refused.
        if(maxsoundsatonce && soundsthisframe > maxsoundsatonce) return -1;
    }

    if(soundchannels.inrange(chanid))
    {
        soundchannel &chan = soundchannels[chanid];
        // Still the same sound: it is moved without starting over. If the channel has passed to
        // another sound, the call goes on and looks for a new channel.
        if(sounds.playing(chan, config))
        {
            if(loc) chan.loc = *loc;
            else if(chan.hasloc()) chan.clearloc();
            return chanid;
        }
    }
    if(fade < 0) return -1;

    int slotindex = config.firstslot;
    if(!(flags & soundfirstslot) && config.numslots > 1)
    {
        // The mask keeps the number from being negative, so the remainder is a valid offset. With
        // firstslot 4 and numslots 3 this picks 5 or 6, the other branch 4, 5 or 6.
        if(flags & soundaltslot) slotindex += 1 + int(nextrandom() & 0x7FFFFFFF) % (config.numslots - 1);
        else slotindex += int(nextrandom() & 0x7FFFFFFF) % config.numslots;
    }
    if(!sounds.slots.inrange(slotindex)) return -1;
    soundslot *slot = &sounds.slots[slotindex];
    // Loading comes before the choice of a channel, so a sample that fails does not cost another
    // sound its channel.
    if(!loadsample(*slot->sample, false)) return -1;
    if(dbgsound) conprintf(conmsginfo, "sound: %s", slot->sample->key);

    chanid = -1;
    // Free records are reused first, then a new channel is opened up to `maxchannels`, and only
    // then does a sound at volume 0 give way.
    for(const soundchannel &chan : soundchannels) if(!chan.inuse) { chanid = chan.id; break; }
    if(chanid < 0 && soundchannels.length < maxchannels) chanid = soundchannels.length;
    if(chanid < 0)
    {
        for(const soundchannel &chan : soundchannels) if(!chan.volume) { chanid = chan.id; break; }
        if(chanid < 0) return -1;
        // The silent channel's sound gives way: free it first so that a map
        // sound entity that owned it can start its sound again later.
        freechannel(chanid);
    }

    soundchannel &chan = newchannel(chanid, slot, loc, ent, radius);
    updatechannel(chan);
    if(expire < 0) expire = -1;
    int playing;
    if(fade)
    {
        // A fade-in rises to the volume the channel has when it starts, so this must be set
        // beforehand; `syncchannel` leaves the volume alone during the fade.
        Mix_Volume(chanid, chan.volume);
        playing = Mix_FadeInChannelTimed(chanid, slot->sample->chunk, loops, fade, expire);
    }
    else playing = Mix_PlayChannelTimed(chanid, slot->sample->chunk, loops, expire);
    // Panning is a channel effect that the mixer drops when a channel's sound ends, so it is given
    // after the start. On failure the record and the entity's flag are released again.
    if(playing >= 0) syncchannel(chan);
    else freechannel(chanid);
    return playing;
}

bool stopsound(int n, int chanid, int fade)
{
    if(nosound || !gamesounds.configs.inrange(n) || !soundchannels.inrange(chanid)) return false;
    soundchannel &chan = soundchannels[chanid];
    if(!gamesounds.playing(chan, gamesounds.configs[n])) return false;
    if(dbgsound) conprintf(conmsginfo, "stopsound: %s", chan.slot->sample->key);
    // The fade-out call returns how many channels it set fading; 0 means none, so the channel is
    // halted at once. While fading the record stays in use, and `updatesounds` frees it when the
    // mixer is done.
    if(!fade || !Mix_FadeOutChannel(chanid, fade)) haltchannel(chanid);
    return true;
}

ICOMMAND(sound, "i", (int *n), playsound(*n));

// ---------------------------------------------------------------------------
// Per frame

static void checkmapsounds()
{
    vec3f camera = listenerpos();
    for(worldent *e : worldents)
    {
        if(e->type != entsound) continue;
        if(camera.dist(e->o) < e->attr2)
        {
            // The flag is set only when a channel is taken, so a sound refused for a limit or a
            // lack of channels is tried again next frame. The -1 loops it until the listener
            // leaves the radius.
            if(!(e->flags & entsoundplaying)) playsound(e->attr1, nullptr, e, soundmap, -1);
        }
        else if(e->flags & entsoundplaying) stopmapsound(e);
    }
}

void updatesounds()
{
    // Comes before the `nosound` test because the link does not depend on an open device.
    updatemumble();
    if(nosound) return;
    if(!minimized || minimizedsounds)
    {
        // Finished channels are freed first, so that `checkmapsounds` can reuse them in the same
        // frame.
        for(soundchannel &chan : soundchannels) if(chan.inuse && !Mix_Playing(chan.id)) freechannel(chan.id);
        if(mainmenu) stopmapsounds();
        else checkmapsounds();
        // Runs after the starts and stops above, so it follows the listener only for channels
        // still in use.
        for(soundchannel &chan : soundchannels) if(chan.inuse && chan.hasloc() && updatechannel(chan)) syncchannel(chan);
    }
    else stopchannels();
    updatemusic();
}
