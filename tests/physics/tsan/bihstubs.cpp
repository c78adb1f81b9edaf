// What the tree's source needs from the rest of the program, for the small
// thread-sanitizer build of the tree's thread test.
#include "gl/texture.h"
#include "ui/console.h"

int lightworkercount = 0;

uchar *loadalphamask(gltexture *t) { return t ? t->alphamask : nullptr; }

void conprintf(int, const char *, ...) {}
