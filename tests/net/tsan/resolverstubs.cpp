// What the resolver needs from the rest of the program, for the small
// thread-sanitizer build of the resolver's tests.
#include "shell/input.h"
#include "shell/loading.h"

void showprogress(float, const char *, unsigned int, bool) {}
bool pollescape() { return false; }
