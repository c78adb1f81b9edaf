// Stream internals shared by the stream files of this folder.
#pragma once

#include "shared/stream.h"

// The direction a mode asks for: its first 'r' or 'w', 0 when it has neither.
char streamdirection(const char *mode);

// Wraps `file` (deleted at close when `autoclose`); null when the gzip header is
// refused or the codec cannot start. The caller still owns `file` on failure.
stream *newgzstream(stream *file, bool writing, bool autoclose);

// Wraps `file`, which the UTF-8 stream always deletes at close.
stream *newutf8stream(stream *file, bool writing);
