// The movie recorder: start and stop, the capture at the buffer swap, the
// frame queue, the sound ring and the encoder thread.
#include "shell/movie.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

#include "gl/gl.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "render/camera.h"
#include "render/hud.h"
#include "script/script.h"
#include "shell/aviwriter.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "ui/console.h"
#include "ui/font.h"

// A size of 0 takes the window's size when recording starts.
VARP(moview, 0, 320, 10000);
VARP(movieh, 0, 240, 10000);
VARP(moviefps, 1, 24, 1000);
VARP(moviesound, 0, 1, 1);
// When set, the game waits for a free frame slot instead of skipping the capture.
VARP(moviesync, 0, 0, 1);
// Recording ends as too slow when `quality` falls below this.
FVARP(movieminquality, 0, 0, 1);
VARP(movieaccel, 0, 1, 1);
VAR(movieaccelyuv, 0, 1, 1);
VAR(movieaccelblit, 0, 0, 1);

namespace movieencoder
{
    // A captured frame: `data` holds width x height x 4 bytes; `frame` is -1
    // while the slot holds nothing to encode. Formats as in shell/aviwriter.h.
    struct movieframe
    {
        uchar *data = nullptr;
        int width = 0, height = 0, bpp = 4, frame = -1, format = -1;
    };

    // One mixed sound buffer and the frame number at which it arrived.
    struct moviesoundchunk
    {
        uchar *data = nullptr;
        int size = 0, capacity = 0, time = 0;
    };

    enum { soundchunks = 128, maxqualitywindow = 1000 };
    // These values index `statusnames`, so both lists must keep the same order.
    enum { statusok = 0, statusstopped = 1, statustooslow = 2, statusfileerror = 3 };
    static const char *const statusnames[] = { "ok", "stopped", "computer too slow", "file error" };

    // Set exactly while recording. Used by the encoder between start and stop;
    // the main thread reads only its counters.
    static aviwriter *writer = nullptr;
    // Any thread; any non-zero value ends the recording. Only the main thread
    // resets it, after the encoder has ended.
    static std::atomic<int> status{statusok};
    // Recording clock at the start (re-based with the clock); the sound
    // callback measures from the SDL tick at the same moment, since the
    // recording clock is main-thread state.
    static int starttime = 0;
    static Uint64 startticks = 0;
    static int framerate = 24;
    static SDL_Thread *thread = nullptr;

    // Guarded by videolock: the queue indices and count and the last
    // captured frame number. A slot is written by the main thread only while
    // not queued and read by the encoder only while queued.
    static SDL_mutex *videolock = nullptr;
    // `frameready` wakes the encoder; `slotfree` wakes a capture that waits under `moviesync`.
    static SDL_cond *frameready = nullptr, *slotfree = nullptr;
    static movieframe frames[2];
    // `queued` still counts the slot being encoded; the encoder gives it back at the start of its
    // next pass.
    static int fillslot = 0, queued = 0, encodeslot = 0;
    static uint lastframe = ~0u;

    // Guarded by soundlock: the ring's indices and count, and the chunks being
    // filled. A chunk is written out by the encoder only between its counting
    // and its release. Never held together with videolock.
    static SDL_mutex *soundlock = nullptr;
    static moviesoundchunk sounds[soundchunks];
    // `soundfill` is where the mixer callback writes next, `soundwrite` the oldest chunk not yet
    // released.
    static int soundfill = 0, soundcount = 0, soundwrite = 0;

    // Encoder thread: gaps before the last `framerate` frames encoded.
    static int qualitywindow[maxqualitywindow];
    static int qualityindex = 0;
    static std::atomic<int> qualitytotal{0};

    // Main thread: the scratch GL objects and the cached shaders.
    static GLuint scratchfb = 0, scratchtex[2] = { 0, 0 }, yuvfb = 0, yuvrb = 0;
    static int scratchw = 0, scratchh = 0;

    static bool rebased = addclockrebase([](int shift) { starttime = rebasedstamp(starttime, shift, INT_MIN); });

    // A frame being drawn belongs to `totalmillis`, the time it was simulated for. Between frames,
    // as on loading screens, that value stands still, so the clock is read directly.
    static int recordingclock() { return betweenframes ? clockmillis() : totalmillis; }

    static uint framenumber(int clock)
    {
        // 64 bits: the product would wrap after a few hours at high rates.
        long long elapsed = maximum((long long)clock - starttime, 0LL);
        // At 24 frames a second, 500 ms after the start is frame 12. A clock before the start
        // counts as frame 0.
        return uint(elapsed * framerate / 1000);
    }

    bool isrecording() { return writer != nullptr; }

    // The share of wanted frames that were really captured, over the recent window. With a frame
    // rate of 24, no gaps give 1 and 24 missing frames give 0.5.
    float quality()
    {
        int total = qualitytotal.load(std::memory_order_relaxed);
        return 1.0f - float(total) / float(total + framerate);
    }

    static shaderprogram *cachedshader(shaderprogram *&cache, bool &looked, const char *name)
    {
        // `looked` is separate from the pointer so that a failed lookup is remembered too.
        if(!looked) { cache = lookupshader(name); looked = true; }
        return cache;
    }

// Each use makes a cached pointer, a flag and an accessor function; `readbuffer` also stores the
// accessors in its table of planes.
#define MOVIESHADER(var, name) static shaderprogram *var##_ = nullptr; static bool var##looked_ = false; \
    static shaderprogram *var() { return cachedshader(var##_, var##looked_, name); }
    MOVIESHADER(moviergb, "moviergb")
    MOVIESHADER(movieyuv, "movieyuv")
    MOVIESHADER(moviey, "moviey")
    MOVIESHADER(movieu, "movieu")
    MOVIESHADER(moviev, "moviev")
#undef MOVIESHADER

    // Binds a conversion shader; an unknown one leaves the bound shader.
    static void usemovieshader(shaderprogram *s)
    {
        if(s && s->loaded()) bindshader(s);
    }

    // Sets up all shared state before the encoder thread and the mixer callback exist, since
    // either may use it at once. A call while recording does nothing.
    void start(const char *filename, int videow, int videoh, bool sound)
    {
        if(writer) return;
        // Done before `starttime` is taken, so that time spent here does not count as recorded
        // time.
        for(const char *name : { "moviergb", "movieyuv", "moviey", "movieu", "moviev" })
            if(lookupshader(name)) useshaderbyname(name);
        int avg = 0, best = 0, worst = 0;
        fpsstats(avg, best, worst);
        if(avg < moviefps) conprintf(conmsgwarning, "frame rate may be too low to capture at %d fps", moviefps);

        // Both sides are rounded up to even numbers, 321 to 322, because the planar format halves
        // them for its colour planes.
        aviwriter *w = new aviwriter(filename, (videow + 1) & ~1, (videoh + 1) & ~1, moviefps, sound);
        if(!w->open())
        {
            conprintf(conmsgerror, "unable to create file %s", filename);
            delete w;
            return;
        }
        coninfo("movie recording to: %s %dx%d @ %dfps%s", w->filename, int(w->width), int(w->height), int(w->fps),
                w->soundfrequency > 0 ? " + sound" : "");

        // The writer's rate is kept for the whole recording; changing `moviefps` meanwhile has no
        // effect on it.
        framerate = int(w->fps);
        starttime = recordingclock();
        startticks = SDL_GetTicks64();
        memset(qualitywindow, 0, sizeof(int) * size_t(minimum(framerate, int(maxqualitywindow))));
        qualityindex = 0;
        qualitytotal = 0;
        lastframe = ~0u;
        fillslot = queued = encodeslot = 0;
        for(movieframe &f : frames)
        {
            delete[] f.data;
            f.width = int(w->width);
            f.height = int(w->height);
            f.bpp = 4;
            f.data = new uchar[size_t(f.width) * f.height * 4];
            f.frame = -1;
            f.format = -1;
        }
        soundfill = soundcount = soundwrite = 0;
        status = statusok;

        soundlock = SDL_CreateMutex();
        videolock = SDL_CreateMutex();
        frameready = SDL_CreateCond();
        slotfree = SDL_CreateCond();
        // Set before the thread starts, because `encodeloop` uses it without a test. From here on
        // `isrecording` is true.
        writer = w;
        thread = SDL_CreateThread(encodeloop, "video encoder", nullptr);
        // The writer stays set; the next `capture` sees the status and cleans up through `stop`.
        if(!thread) status = statusstopped;
        if(w->soundfrequency > 0) Mix_SetPostMix(soundmixed, nullptr);
    }

    // Called by the mixer outside the main thread. It copies the samples into the ring, as the
    // stream buffer is the mixer's own, and leaves conversion and writing to the encoder.
    void soundmixed(void *udata, unsigned char *stream, int len)
    {
        (void)udata;
        if(len <= 0) return;
        SDL_LockMutex(soundlock);
        if(soundcount >= soundchunks)
        {
            // With the ring full this chunk is dropped. That ends the recording only when perfect
            // quality is demanded.
            if(movieminquality >= 1) status = statustooslow;
        }
        else if(status == statusok)
        {
            moviesoundchunk &c = sounds[soundfill];
            soundfill = (soundfill + 1) % soundchunks;
            soundcount++;
            // Buffers only grow and are reused as the ring comes round, so allocation becomes rare
            // in the callback.
            if(c.capacity < len)
            {
                delete[] c.data;
                c.data = new uchar[size_t(len)];
                c.capacity = len;
            }
            c.size = len;
            Uint64 elapsed = SDL_GetTicks64() - startticks;
            // Counted in movie frames, like `framenumber`, so that the encoder can compare it with
            // a frame's number.
            c.time = int(uint(elapsed * Uint64(framerate) / 1000));
            memcpy(c.data, stream, size_t(len));
        }
        SDL_UnlockMutex(soundlock);
    }

    // The mixer's samples in the file's form: 8-bit unsigned, 16-bit signed
    // little-endian.
    static void convertsamples(uchar *data, int size, int format)
    {
        switch(format)
        {
            case AUDIO_S8:
                // Flipping the top bit moves signed to unsigned: -1, stored as 0xFF, becomes 0x7F,
                // one below the unsigned middle 0x80.
                for(int i = 0; i < size; i++) data[i] ^= 0x80;
                break;
            case AUDIO_U16LSB:
                // The high byte of a little-endian sample is at the odd index, and only it carries
                // the sign.
                for(int i = 1; i < size; i += 2) data[i] ^= 0x80;
                break;
            case AUDIO_U16MSB:
                // Swaps the bytes and flips the sign bit: 0x80 0x01 becomes 0x01 0x00, the
                // little-endian value 1. An odd byte at the end is left as it is.
                for(int i = 0; i + 1 < size; i += 2) { uchar hi = data[i]; data[i] = data[i + 1]; data[i + 1] = uchar(hi ^ 0x80); }
                break;
            case AUDIO_S16MSB:
                for(int i = 0; i + 1 < size; i += 2) { uchar hi = data[i]; data[i] = data[i + 1]; data[i + 1] = hi; }
                break;
            default:
                break;
        }
    }

    // Each pass gives back the previous slot, waits for a frame, writes the sound due by then and
    // last the frame. A status change does not interrupt a pass; the thread returns when it next
    // finds the queue empty, or when it wakes from the wait to a changed status.
    int encodeloop(void *data)
    {
        (void)data;
        bool taken = false;
        int soundtaken = 0;
        for(;;)
        {
            SDL_LockMutex(videolock);
            // Release waits until now because the slot was read without the lock; freeing it
            // earlier would let `capture` overwrite it.
            if(taken)
            {
                encodeslot = (encodeslot + 1) % 2;
                queued--;
                taken = false;
            }
            SDL_CondSignal(slotfree);
            while(!queued)
            {
                // Tested under the lock before waiting. `stop` changes the status first and
                // signals under the same lock, so its wake-up cannot fall between this test and
                // the wait.
                if(status != statusok) { SDL_UnlockMutex(videolock); return 0; }
                SDL_CondWait(frameready, videolock);
                if(status != statusok) { SDL_UnlockMutex(videolock); return 0; }
            }
            movieframe &m = frames[encodeslot];
            taken = true;
            SDL_UnlockMutex(videolock);

            if(writer->soundfrequency > 0)
            {
                int first, count = 0;
                SDL_LockMutex(soundlock);
                // Chunks written in the last pass are released only here. Until then they count as
                // used and the callback cannot refill them.
                for(; soundtaken > 0; soundtaken--)
                {
                    soundwrite = (soundwrite + 1) % soundchunks;
                    soundcount--;
                }
                first = soundwrite;
                for(int i = 0; i < soundcount; i++)
                {
                    // Sound goes into the file ahead of its frame: for frame 10, chunks stamped 9
                    // and 10 are taken and one stamped 11 waits.
                    if(uint(sounds[(first + i) % soundchunks].time) > uint(m.frame)) break;
                    count++;
                }
                SDL_UnlockMutex(soundlock);
                soundtaken = count;
                // Runs without `soundlock`, so slow file writes do not hold up the mixer.
                for(int i = 0; i < count; i++)
                {
                    moviesoundchunk &c = sounds[(first + i) % soundchunks];
                    // Converts in place, which is right only once per chunk; each is released on
                    // the next pass.
                    convertsamples(c.data, c.size, writer->soundformat);
                    if(!writer->writesound(c.time, c.data, c.size)) status = statusfileerror;
                }
            }

            // The gap before this frame: number 12 with 10 frames in the file means 2 were missed.
            int missing = int(uint(m.frame) - writer->videoframes.load(std::memory_order_relaxed));
            if(missing >= 0)
            {
                int total = qualitytotal.load(std::memory_order_relaxed);
                // A running sum: the new gap comes in and the one it replaces in the window goes
                // out. Only this thread changes the total while recording, so a plain load and
                // store are enough.
                total += missing - qualitywindow[qualityindex];
                qualitywindow[qualityindex] = missing;
                qualityindex = (qualityindex + 1) % minimum(framerate, int(maxqualitywindow));
                qualitytotal.store(total, std::memory_order_relaxed);
            }
            if(quality() >= movieminquality)
            {
                bool ok = writer->writevideoframe(uint(m.frame), m.data, m.width, m.height, m.format);
                m.frame = -1;
                if(!ok) status = statusfileerror;
            }
            else
            {
                // The encoder cannot join itself, so it only leaves the reason here for the next
                // `capture` to act on.
                status = statustooslow;
                m.frame = -1;
            }
        }
    }

    void capture(bool overlay)
    {
        // The point where failures noted by the other threads become a real stop, on the main
        // thread.
        if(status != statusok) { stop(); return; }
        SDL_LockMutex(videolock);
        // One wait is enough, since the count is tested again below.
        if(moviesync && queued == 2) SDL_CondWait(slotfree, videolock);
        // With both slots taken the frame is skipped, and the encoder later counts it as a gap.
        if(queued < 2)
        {
            uint frame = framenumber(recordingclock());
            // When the game draws faster than the movie's rate, several pictures share one number;
            // only the first is captured.
            if(lastframe == ~0u || frame > lastframe)
            {
                // The slot is not queued yet, so the encoder leaves it alone and can go on working
                // during the slow read from GL.
                SDL_UnlockMutex(videolock);
                readbuffer(fillslot, frame);
                SDL_LockMutex(videolock);
                lastframe = frame;
                fillslot = (fillslot + 1) % 2;
                queued = minimum(queued + 1, 2);
                SDL_CondSignal(frameready);
            }
        }
        SDL_UnlockMutex(videolock);
        // Drawn after the read, so the recording display appears on screen but not in the movie.
        if(overlay) drawhud();
    }

    // Row alignment for texel uploads of a row of `rowbytes`.
    static int unpackalign(int rowbytes) { return rowbytes & 1 ? 1 : rowbytes % 4 == 2 ? 2 : 4; }

    void readbuffer(int slot, unsigned frame)
    {
        movieframe &m = frames[slot];
        const int W = int(writer->width), H = int(writer->height), w = screenw, h = screenh;
        const bool gpuyuv = movieaccelyuv && W % 8 == 0;
        // The GPU is used when the video fits into the window and there is something to do:
        // shrinking or planar conversion. A 1920 wide video from a 1280 wide window instead reads
        // the window at its own size and hands that size to the writer.
        const bool accel = movieaccel && W <= w && H <= h && (gpuyuv || W < w || H < h);
        const int capw = accel ? W : w, caph = accel ? H : h;
        // The capture size changes when the window is resized or a setting is switched, so the
        // buffer is checked for each frame.
        if(m.width != capw || m.height != caph)
        {
            delete[] m.data;
            m.width = capw;
            m.height = caph;
            m.data = new uchar[size_t(capw) * caph * 4];
            m.frame = -1;
            m.format = -1;
        }
        m.format = aviframebgra;
        m.frame = int(frame);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        if(!accel)
        {
            glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, m.data);
            return;
        }

        int cw = w, ch = h;
        // The blit does the first halving: 1024 x 768 for a 320 x 240 video starts at 512 x 384,
        // never below the video's size.
        if(hasfbb && movieaccelblit) { cw = maximum(W, w / 2); ch = maximum(H, h / 2); }
        if(cw != scratchw || ch != scratchh)
        {
            if(!scratchfb) glGenFramebuffers(1, &scratchfb);
            for(GLuint &tex : scratchtex)
            {
                if(!tex) glGenTextures(1, &tex);
                glBindTexture(GL_TEXTURE_2D, tex);
                GLint filter = bilinear ? GL_LINEAR : GL_NEAREST;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                glPixelStorei(GL_UNPACK_ALIGNMENT, unpackalign(3 * cw));
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, cw, ch, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
            }
            scratchw = cw;
            scratchh = ch;
        }
        // Sized once only: the video's size is fixed while recording, and `stop` deletes these
        // through `cleanupgl`.
        if(gpuyuv && (!yuvfb || !yuvrb))
        {
            if(!yuvfb) glGenFramebuffers(1, &yuvfb);
            if(!yuvrb) glGenRenderbuffers(1, &yuvrb);
            glBindRenderbuffer(GL_RENDERBUFFER, yuvrb);
            // A texel carries four samples, so a row needs W / 4 texels for brightness and W / 8
            // for colour: 120 for a width of 320.
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA, 3 * W / 8, H);
            glBindFramebuffer(GL_FRAMEBUFFER, yuvfb);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, yuvrb);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
        }

        glBindFramebuffer(GL_FRAMEBUFFER, scratchfb);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratchtex[0], 0);
        if(cw < w || ch < h)
        {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, w, h, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        }
        else
        {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glBindTexture(GL_TEXTURE_2D, scratchtex[0]);
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
            glBindFramebuffer(GL_FRAMEBUFFER, scratchfb);
        }
        const float tw = float(scratchw), th = float(scratchh);
        GLOBALPARAMF(moviescale, 1 / tw, 1 / th, 0, 0);

        // The blit may already have reached the video's size; one pass is still needed to convert
        // to the packed format.
        bool once = !gpuyuv && cw == W && ch == H;
        // Shrinks by at most half a pass, so that no source pixels are skipped: 1024 x 768 goes to
        // 512 x 384, then to 320 x 240.
        while(cw > W || ch > H || once)
        {
            once = false;
            int nw = maximum(W, cw / 2), nh = maximum(H, ch / 2);
            glBindFramebuffer(GL_FRAMEBUFFER, scratchfb);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratchtex[1], 0);
            glViewport(0, 0, nw, nh);
            glBindTexture(GL_TEXTURE_2D, scratchtex[0]);
            // Only the last pass without planar output converts the colours; the others keep RGB
            // for the next step.
            if(nw != W || nh != H || gpuyuv) usemovieshader(moviergb());
            else
            {
                usemovieshader(movieyuv());
                m.format = aviframepacked;
            }
            LOCALPARAMF(screentexcoord0, cw / tw / 2, ch / th / 2, cw / tw / 2, ch / th / 2);
            drawscreenquad();
            // The newest picture is thus in `scratchtex[0]`, ready as the source of the next pass
            // or of the planar conversion.
            std::swap(scratchtex[0], scratchtex[1]);
            cw = nw;
            ch = nh;
        }

        if(gpuyuv)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, yuvfb);
            glBindTexture(GL_TEXTURE_2D, scratchtex[0]);
            // For 320 x 240, Y fills 80 x 240 texels at the left; U and V take 40 x 120 each
            // beside it, V starting at row 120.
            struct { shaderprogram *(*shader)(); int x, y, vw, vh; } planes[3] = {
                { moviey, 0, 0, W / 4, H },
                { movieu, W / 4, 0, W / 8, H / 2 },
                { moviev, W / 4, H / 2, W / 8, H / 2 },
            };
            for(const auto &p : planes)
            {
                glViewport(p.x, p.y, p.vw, p.vh);
                usemovieshader(p.shader());
                // The negative height turns the picture upside down relative to the other passes.
                LOCALPARAMF(screentexcoord0, W / tw / 2, -H / th / 2, W / tw / 2, H / th / 2);
                drawscreenquad();
            }
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            // The planes are stored back to back. For 320 x 240, Y takes 76800 bytes, U starts at
            // 76800, V at 96000, and the end is 115200, within the four bytes per pixel allocated.
            glReadPixels(0, 0, W / 4, H, GL_BGRA, GL_UNSIGNED_BYTE, m.data);
            glReadPixels(W / 4, 0, W / 8, H / 2, GL_BGRA, GL_UNSIGNED_BYTE, m.data + W * H);
            glReadPixels(W / 4, H / 2, W / 8, H / 2, GL_BGRA, GL_UNSIGNED_BYTE, m.data + W * H + W * H / 4);
            m.format = aviframeplanar;
        }
        else glReadPixels(0, 0, W, H, GL_BGRA, GL_UNSIGNED_BYTE, m.data);

        // The window must be the target again, as `drawhud` and the swap follow.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, w, h);
    }

    void drawhud()
    {
        int w = screenw, h = screenh;
        if(aspect) w = int(std::ceil(h * aspect));
        if(w <= 0 || h <= 0) return;
        // Small windows get a virtual size of at least 640 x 480 in the same proportions: 320 x
        // 240 becomes 640 x 480, and 320 x 400 becomes 640 x 800.
        if(w < 640 || h < 480)
        {
            if(w * 480 / h >= 640) { w = w * 480 / h; h = 480; }
            else { h = h * 640 / w; w = 640; }
        }
        hudmatrix.ortho(0, float(w), float(h), 0, -1, 1);
        // Text is drawn at a third of its size, so positions below are given in a space of 3w x
        // 3h.
        hudmatrix.a *= 1 / 3.0f;
        hudmatrix.b *= 1 / 3.0f;
        resethudmatrix();
        usemovieshader(hudshader);
        flushhudmatrix();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        double bytes = double(writer->filepos.load(std::memory_order_relaxed));
        const char *unit = "KB";
        double shown = bytes * 1e-3;
        // Units are decimal: 2500000 bytes show as 2.5MB.
        if(bytes >= 1e9) { unit = "GB"; shown = bytes * 1e-9; }
        else if(bytes >= 1e6) { unit = "MB"; shown = bytes * 1e-6; }
        int L = FONTH;
        drawtextf("recorded %.1f%s %d%%", float(3 * w - 10 * L), float(3 * h - (3 * L) / 2 - L), shown, unit,
                  int(quality() * 100));
        glDisable(GL_BLEND);
    }

    // Also called by the GL reset, possibly during a recording. Names and scratch size go to zero
    // so that the next `readbuffer` creates everything again; the queue and encoder are
    // unaffected.
    void cleanupgl()
    {
        if(scratchfb) { glDeleteFramebuffers(1, &scratchfb); scratchfb = 0; }
        for(GLuint &tex : scratchtex) if(tex) { glDeleteTextures(1, &tex); tex = 0; }
        if(yuvfb) { glDeleteFramebuffers(1, &yuvfb); yuvfb = 0; }
        if(yuvrb) { glDeleteRenderbuffers(1, &yuvrb); yuvrb = 0; }
        scratchw = scratchh = 0;
    }

    // The order matters: set the status, unhook the mixer, wake and join the encoder, and only
    // then free what they shared. Main thread only, as it also deletes GL objects.
    void stop()
    {
        if(!writer) return;
        int expected = statusok;
        // Replaces only an ok status, so an earlier reason such as a file error survives for the
        // message below.
        status.compare_exchange_strong(expected, statusstopped);
        // The callback uses the chunks and `soundlock`, so it is removed before they go.
        if(writer->soundfrequency > 0) Mix_SetPostMix(nullptr, nullptr);

        SDL_LockMutex(videolock);
        SDL_CondSignal(frameready);
        SDL_UnlockMutex(videolock);
        // After the join nothing else touches the queues or the writer.
        if(thread) SDL_WaitThread(thread, nullptr);
        thread = nullptr;

        cleanupgl();
        for(movieframe &f : frames)
        {
            delete[] f.data;
            f.data = nullptr;
            f.width = f.height = 0;
        }
        for(moviesoundchunk &c : sounds)
        {
            delete[] c.data;
            c.data = nullptr;
            c.capacity = c.size = 0;
        }
        SDL_DestroyMutex(soundlock);
        SDL_DestroyMutex(videolock);
        SDL_DestroyCond(frameready);
        SDL_DestroyCond(slotfree);
        soundlock = videolock = nullptr;
        frameready = slotfree = nullptr;

        // Read before the reset to ok at the end.
        int s = status;
        coninfo("movie recording halted: %s, %d frames", statusnames[clampvalue(s, 0, 3)],
                int(writer->videoframes.load(std::memory_order_relaxed)));
        delete writer;
        writer = nullptr;
        status = statusok;
    }
}

static void movie(char *name)
{
    // Map settings may neither start nor stop a recording. Otherwise a name starts one and an
    // empty name stops it.
    if(refusedinmapsettings("movie")) return;
    if(name[0]) movieencoder::start(name, moview ? moview : screenw, movieh ? movieh : screenh, moviesound != 0);
    else movieencoder::stop();
}
COMMAND(movie, "s");

ICOMMAND(movierecording, "", (), returnint(movieencoder::isrecording() ? 1 : 0));
