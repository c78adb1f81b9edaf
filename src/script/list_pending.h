// The script engine's list splitter as other subsystems call it.
//
// pending: the list builtins' one parser (words, quoted strings, bracketed and
// parenthesised blocks) replaces this interim header.
#pragma once

#include "shared/containers.h"

// Appends a new text holding each element of the list, in order.
void explodelist(const char *text, growarray<char *> &elems);
