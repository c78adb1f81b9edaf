// The positional-audio link against a shared block made the way the voice
// program makes it on Linux: "/MumbleLink.<uid>", its full link structure
// (wide characters 4 bytes), created by the reader and only opened by the game.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "physics/physics.h"
#include "shell/shell.h"

namespace
{

// The voice program's published link structure.
struct linkedmem
{
    uint32_t version;
    uint32_t tick;
    float avatarpos[3], avatarfront[3], avatartop[3];
    uint32_t name[256];
    float camerapos[3], camerafront[3], cameratop[3];
    uint32_t identity[256];
    uint32_t contextlen;
    unsigned char context[256];
    uint32_t description[2048];
};

std::string linkname()
{
    char name[64];
    snprintf(name, sizeof(name), "/MumbleLink.%u", unsigned(getuid()));
    return name;
}

// Plays the voice program's part: creates the block and maps it to read.
struct voiceprogram
{
    linkedmem *mem = nullptr;
    size_t size = 0;

    explicit voiceprogram(size_t bytes = sizeof(linkedmem)) : size(bytes)
    {
        int fd = shm_open(linkname().c_str(), O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        if(fd < 0) return;
        if(!ftruncate(fd, off_t(size)))
        {
            void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if(p != MAP_FAILED) mem = static_cast<linkedmem *>(p);
        }
        close(fd);
    }
    ~voiceprogram()
    {
        if(mem) munmap(mem, size);
        shm_unlink(linkname().c_str());
    }
    std::string name() const
    {
        std::string s;
        for(int i = 0; i < 256 && mem->name[i]; i++) s += char(mem->name[i]);
        return s;
    }
    bool namezeropadded() const
    {
        for(int i = int(name().size()); i < 256; i++) if(mem->name[i]) return false;
        return true;
    }
};

bool linkexists()
{
    int fd = shm_open(linkname().c_str(), O_RDONLY, 0);
    if(fd >= 0) close(fd);
    return fd >= 0;
}

void expectvec(const float *v, float x, float y, float z)
{
    EXPECT_NEAR(v[0], x, 1e-5f);
    EXPECT_NEAR(v[1], y, 1e-5f);
    EXPECT_NEAR(v[2], z, 1e-5f);
}

TEST(mumblelink, writesthelocalplayerintothevoiceprogramsblock)
{
    shm_unlink(linkname().c_str());
    dynent player;
    player.pos = vec3f(800, 1600, 80);
    localplayer = &player;

    // Without the voice program the link stays closed and creates nothing.
    mumble = 1;
    initmumble();
    updatemumble();
    EXPECT_FALSE(linkexists());

    {
        // A block too small for the structure is left alone.
        voiceprogram tiny(64);
        ASSERT_NE(tiny.mem, nullptr);
        initmumble();
        updatemumble();
        EXPECT_EQ(tiny.mem->version, 0u);
        closemumble();
    }

    voiceprogram voice;
    ASSERT_NE(voice.mem, nullptr) << strerror(errno);
    mumble = 0;
    initmumble();
    updatemumble();
    EXPECT_EQ(voice.mem->version, 0u);   // not wanted: not opened

    mumble = 1;
    initmumble();
    EXPECT_EQ(voice.name(), "Glimmerhavn");
    EXPECT_TRUE(voice.namezeropadded());
    updatemumble();
    EXPECT_EQ(voice.mem->version, 1u);
    uint32_t tick = voice.mem->tick;
    expectvec(voice.mem->avatarpos, -100, 10, 200);
    expectvec(voice.mem->avatarfront, 0, 0, 1);
    expectvec(voice.mem->avatartop, 0, 1, 0);

    player.yaw = 90;
    player.pitch = 0;
    updatemumble();
    EXPECT_EQ(voice.mem->tick, tick + 1);
    expectvec(voice.mem->avatarfront, 1, 0, 0);
    player.yaw = 0;
    player.pitch = 90;
    updatemumble();
    expectvec(voice.mem->avatarfront, 0, 1, 0);
    expectvec(voice.mem->avatartop, 0, 0, -1);

    // Off and on again: mapped anew, the name written again, the tick goes on.
    closemumble();
    memset(voice.mem->name, 0, sizeof(voice.mem->name));
    updatemumble();
    EXPECT_EQ(voice.mem->tick, tick + 2);
    initmumble();
    EXPECT_EQ(voice.name(), "Glimmerhavn");
    updatemumble();
    EXPECT_EQ(voice.mem->tick, tick + 3);
    // Nothing beyond the version-1 fields is touched.
    EXPECT_EQ(voice.mem->contextlen, 0u);

    closemumble();
    localplayer = nullptr;
}

}
