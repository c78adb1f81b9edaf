// What the workers' and pages' sources need from the rest of the program,
// for the small thread-sanitizer build of the ring and hand-over tests.
#include "script/script.h"
#include "shared/stream.h"
#include "ui/console.h"
#include "world/raycast.h"

uchar ambientcolor[3] = {0x19, 0x19, 0x19};

int registervar(const char *, int, int defval, int, int *, changehandler, int) { return defval; }
void conprintf(int, const char *, ...) {}

ushort stream::readushort()
{
    uchar b[2] = {0, 0};
    read(b, 2);
    return ushort(b[0] | b[1] << 8);
}

cubeplanecache *newcubeplanecache() { return nullptr; }
void deletecubeplanecache(cubeplanecache *) {}
