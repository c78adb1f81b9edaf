#include "shared/zip.h"

#include "shared/stream.h"

// pending: archive mounting and member streams; until then no archive is ever mounted.
bool mountzip(const char *, const char *, const char *) { return false; }
bool unmountzip(const char *) { return false; }
stream *openzipentry(const char *, const char *) { return nullptr; }
int listzipfiles(const char *, const char *, growarray<char *> &) { return 0; }
bool findzipfile(const char *) { return false; }
