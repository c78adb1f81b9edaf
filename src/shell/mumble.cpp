// Positional-audio link: the voice-chat program's shared block.
//
// The voice program creates a POSIX shared-memory object "/MumbleLink.<uid>"
// holding its link structure; the game opens it only when it exists, writes
// its name once and the player's position and orientation every frame, and
// never reads anything back. On Linux the structure's wide characters are 4
// bytes, so the name is UTF-32.
#include "shell/sound_local.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "physics/physics.h"
#include "script/script.h"
#include "shell/shell.h"

// The part of the link structure the game writes (version 1 fields).
struct mumblelink
{
    uint32_t version;
    uint32_t tick;
    float avatarpos[3];
    float avatarfront[3];
    float avatartop[3];
    uint32_t name[256];
};
static_assert(sizeof(mumblelink) == 44 + 256 * 4, "link layout");

// Program-long state: the open object and its mapped view (both closed: -1 and
// null), and the tick counter, which carries on across re-opens.
static int mumblefd = -1;
static mumblelink *mumbleview = nullptr;
static uint32_t mumbletick = 0;

VARFP(mumble, 0, 1, 1, {
    if(mumble) initmumble();
    else closemumble();
});

void initmumble()
{
    if(!mumble || mumbleview) return;
    char name[64];
    snprintf(name, sizeof(name), "/MumbleLink.%u", unsigned(getuid()));
    int fd = shm_open(name, O_RDWR, S_IRUSR | S_IWUSR);
    if(fd < 0) return;
    // A block smaller than the structure would fault on the first write.
    struct stat st;
    void *view = MAP_FAILED;
    if(!fstat(fd, &st) && st.st_size >= off_t(sizeof(mumblelink)))
        view = mmap(nullptr, sizeof(mumblelink), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if(view == MAP_FAILED)
    {
        close(fd);
        return;
    }
    mumblefd = fd;
    mumbleview = static_cast<mumblelink *>(view);
    static const char gamename[] = "Glimmerhavn";
    for(int i = 0; i < 256; i++) mumbleview->name[i] = i < int(sizeof(gamename)) - 1 ? uint32_t(uchar(gamename[i])) : 0;
}

void closemumble()
{
    if(mumbleview) munmap(mumbleview, sizeof(mumblelink));
    if(mumblefd >= 0) close(mumblefd);
    mumbleview = nullptr;
    mumblefd = -1;
}

static void setdirection(float *dst, float yaw, float pitch)
{
    dst[0] = sinf(yaw) * cosf(pitch);
    dst[1] = sinf(pitch);
    dst[2] = cosf(yaw) * cosf(pitch);
}

void updatemumble()
{
    if(!mumbleview || mumblefd < 0 || !localplayer) return;
    const physobj *d = localplayer;
    mumbleview->version = 1;
    mumbleview->tick = ++mumbletick;
    // The voice program's axes: x right, y up, z forward, in metres (a unit
    // is about an eighth of one).
    mumbleview->avatarpos[0] = -d->pos.x / 8;
    mumbleview->avatarpos[1] = d->pos.z / 8;
    mumbleview->avatarpos[2] = d->pos.y / 8;
    float yaw = d->yaw * float(M_PI / 180), pitch = d->pitch * float(M_PI / 180);
    setdirection(mumbleview->avatarfront, yaw, pitch);
    setdirection(mumbleview->avatartop, yaw, pitch + float(M_PI / 2));
}
