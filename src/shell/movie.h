// The movie recorder: what the window shows, with the sound the mixer plays,
// recorded into an AVI file (shell/aviwriter.h) while the game runs.
//
// The main thread hands every drawn frame over at the buffer swap: it is
// scaled down and converted on the graphics card where it can be and read
// back into one of two queue slots. The "video encoder" thread converts the
// queued frames to planar YUV 4:2:0 and writes them, together with the sound
// chunks the mixer's post-mix callback (on the audio thread) copied into a
// ring in the meantime. A frame number that did not advance is not captured;
// one the encoder was too busy for is skipped and the file repeats the frame
// before. Recording ends on command, at exit, when the file cannot grow, or
// when the share of real frames falls below `movieminquality`.
//
// Everything here is main thread only except `soundmixed` (audio thread) and
// `encodeloop` (the encoder thread).
#pragma once

namespace movieencoder
{
    // Starts recording into the file (in the home folder; ".avi" added to a
    // name without a '.'); nothing while a recording is in progress.
    void start(const char *filename, int videow, int videoh, bool sound);
    // Ends the recording, if any: the encoder finishes, the file is completed
    // and closed, and "movie recording halted" names the reason.
    void stop();
    // True while a movie is being recorded.
    bool isrecording();
    // The hand-over at the buffer swap; with the overlay the status line is
    // drawn after the frame was taken.
    void capture(bool overlay);
    // Reads the current frame from the graphics card into a queue slot.
    void readbuffer(int slot, unsigned frame);
    // Post-mix callback of the mixer: copies the mixed sound into the ring.
    // Audio thread.
    void soundmixed(void *udata, unsigned char *stream, int len);
    // Body of the "video encoder" thread.
    int encodeloop(void *data);
    // Draws the status line: bytes recorded and the quality.
    void drawhud();
    // GL reset and stop: releases the recorder's GL objects; the next capture
    // creates them again.
    void cleanupgl();
    // Share of real (not repeated) frames over the last second of frames.
    float quality();
}
