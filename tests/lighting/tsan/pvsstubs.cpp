// What the PVS generator's sources need from the rest of the program, for
// the small thread-sanitizer build of the threaded generation test.
#include <cstdarg>
#include <cstdio>

#include "physics/physics.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "shared/strings.h"
#include "shell/input.h"
#include "shell/loading.h"
#include "world/octree.h"
#include "world/worldops.h"

// Stays null until the test assigns the octree it built, and goes back to null once that tree is
// freed.
diza *worldroot = nullptr;
// The two must agree: mapsize is 1 << mapscale, here 1 << 8 = 256.
int mapsize = 256, mapscale = 8;
int numcpus = 1;
physobj *curcamera = nullptr;
growarray<vertexarray *> allvertexarrays;

// Handing back defval leaves a variable initialised from this call at its default; the int pointer
// is never written.
int registervar(const char *, int, int defval, int, int *, changehandler, int) { return defval; }
bool addcommand(const char *, commandfun, const char *, int) { return true; }
bool addmapreset(mapresetslot, mapresethook) { return true; }
void conprintf(int, const char *, ...) {}
void coninfo(const char *, ...) {}
int formatfixed(fixedstring dst, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // Longer text is cut to fixedstringsize - 1 characters plus the terminator, but n still counts
    // the uncut length.
    int n = vsnprintf(dst, fixedstringsize, fmt, args);
    va_end(args);
    return n;
}
bool pollescape() { return false; }
void showbackground(const char *, gltexture *, const char *, const char *, bool, bool) {}
void showprogress(float, const char *, unsigned int, bool) {}
