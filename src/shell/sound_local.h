// Internals shared by the sound files of the shell (effects, device and music,
// positional-audio link). Not for other subsystems.
#pragma once

#include "shell/sound.h"

// Builds "packages/<prefix><name><ext>" normalised into dst (a fixedstring).
// False when the result would leave the "packages/" tree: names come from map
// configurations downloaded with the map. dst holds the path either way, for
// messages.
bool soundpath(char *dst, const char *prefix, const char *name, const char *ext);

// Forgets every registered sound and every sample (exit).
void clearsoundtables();

// False for a WAV file (RIFF WAVE; the first bytes of the file are enough)
// whose format gives no sample rate or a channel count outside 1..8 (the
// audio library keeps the count in a byte and divides by it). Other files
// pass.
bool playablewav(const uchar *bytes, size_t size);

// False for a FLAC stream that the mixer's reader would crash on: a comment
// without its text, a second stream header, or a frame whose channels or
// sample size differ from the stream's header. The stream's mark may come
// after ID3 tags or other bytes, as the reader finds it. The whole file is
// needed. Other files pass.
bool playableflac(const uchar *bytes, size_t size);
// True when the first bytes mark a format the mixer gives to another reader
// (WAV, AIFF, Ogg, MIDI), so never to the FLAC one; also for fewer than four.
bool othersoundformat(const uchar *head, size_t size);

// True for a whole standard MIDI file that the synthesiser can read: a
// header with metrical timing, every track it announces present, within the
// file and made of complete events. A song it cannot read is retried on the
// audio thread while the mixer is locked.
bool readablemidi(const uchar *bytes, size_t size);

// The music's per-frame check: releases ended music and runs its command,
// resumes paused music.
void updatemusic();
// Sets the music volume from `musicvol` (0 while `soundvol` is 0).
void applymusicvolume();
