// Zip archives mounted over the data folders.
//
// A mounted archive's members are found before any file on disk by the general
// open (shared/stream.h), under member names that may be re-rooted so that an
// archive made for one folder layout lands in the game's "packages/" tree.
// Members are read in place, stored or deflated; archives are never written.
// Archives come from downloaded map packs, so every size and offset read from
// one is checked against the archive before use. Main thread only.
#pragma once

#include "shared/containers.h"

struct stream;

// Mounts an archive (".zip" added when the name has no extension) under the
// mount folder, with the strip prefix cut from member names; null or "" for
// either picks them from the archive's layout. False with a console error when
// it is already mounted or cannot be read.
bool mountzip(const char *name, const char *mount = nullptr, const char *strip = nullptr);

// Unmounts an archive; refused while any of its members is open.
bool unmountzip(const char *name);

// Opens a member of the newest archive holding exactly this name for reading;
// null for write or append modes or when no archive holds it.
stream *openzipentry(const char *name, const char *mode = "rb");

// Appends new copies of the names of members directly inside the folder (with
// an extension: only "name.ext", appended without ".ext"). Returns the number
// of archives that added a name.
int listzipfiles(const char *folder, const char *ext, growarray<char *> &files);

// True when a mounted archive holds a member of exactly this name.
bool findzipfile(const char *name);
