// Hostile image files: sizes that would take gigabytes, chunks that run past
// the end, headers that do not match the name. Each is refused with a console
// message. The loads run in a child process kept under a memory limit (and a
// CPU-time limit against hangs), so a fault shows as a failed test instead of
// an exhausted machine.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>

#include "gl/gl.h"
#include "gl/image.h"
#include "script/script.h"
#include "shared/zip.h"
#include "imagetools.h"

using namespace imagetest;

#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_ASAN 1
#endif
#endif

#ifdef HOSTILE_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t), void (*)(const volatile void *));
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
    // Far above what refusing a file takes, far below what the faults took.
    constexpr size_t memorylimit = size_t(512) << 20;
    enum { exitovermemory = 42 };

#ifdef HOSTILE_ASAN
    size_t heaplimit = 0;
    void checkheap(const volatile void *, size_t)
    {
        if(__sanitizer_get_current_allocated_bytes() > heaplimit) _exit(exitovermemory);
    }
    void nofree(const volatile void *) {}
#endif

    // The address sanitizer reserves terabytes of address space, so there
    // the heap is watched instead of the address space being capped.
    void limitmemory()
    {
#ifdef HOSTILE_ASAN
        heaplimit = __sanitizer_get_current_allocated_bytes() + memorylimit;
        __sanitizer_install_malloc_and_free_hooks(checkheap, nofree);
#else
        size_t used = 0;
        std::ifstream status("/proc/self/status");
        for(std::string line; std::getline(status, line);)
            if(!line.compare(0, 7, "VmSize:")) used = size_t(std::stoull(line.substr(7))) << 10;
        rlimit as = {used + memorylimit, used + memorylimit};
        setrlimit(RLIMIT_AS, &as);
#endif
        rlimit cpu = {20, 30};
        setrlimit(RLIMIT_CPU, &cpu);
    }

    // Runs `body` in a child under the limits; its result text comes back
    // through a pipe. Fails the test when the child does not end normally.
    std::string inchild(const std::function<std::string()> &body, const std::string &what)
    {
        int fds[2];
        if(pipe(fds)) { ADD_FAILURE() << "pipe"; return ""; }
        fflush(nullptr);
        pid_t pid = fork();
        if(pid == 0)
        {
            close(fds[0]);
            limitmemory();
            std::string out = body();
            ssize_t n = write(fds[1], out.data(), out.size());
            _exit(n == ssize_t(out.size()) ? 0 : 1);
        }
        close(fds[1]);
        std::string out;
        char buf[4096];
        for(ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) out.append(buf, size_t(n));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if(WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) ADD_FAILURE() << what << ": ran out of CPU time (a hang)";
        else if(WIFSIGNALED(status)) ADD_FAILURE() << what << ": killed by signal " << WTERMSIG(status);
        else if(WEXITSTATUS(status) == exitovermemory) ADD_FAILURE() << what << ": took more than the memory limit";
        else if(WEXITSTATUS(status)) ADD_FAILURE() << what << ": exit status " << WEXITSTATUS(status);
        return out;
    }

    void writefile(const std::string &file, const std::string &bytes)
    {
        std::ofstream out(path(file), std::ios::binary);
        out << bytes;
    }

    std::string be32(uint v)
    {
        return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    }

    std::string pngchunk(const char *type, const std::string &data)
    {
        std::string body = type + data;
        uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()));
        return be32(uint(data.size())) + body + be32(uint(crc));
    }

    // A well-formed PNG (pngcheck passes it) of any declared size, whose
    // image data is a few hundred bytes of a deflated zero run.
    std::string bigpng(uint w, uint h)
    {
        std::string zeros(65536, '\0'), packed(1024, '\0');
        uLongf plen = uLongf(packed.size());
        compress2(reinterpret_cast<Bytef *>(&packed[0]), &plen, reinterpret_cast<const Bytef *>(zeros.data()), uLong(zeros.size()), 9);
        packed.resize(plen);
        std::string ihdr = be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
        return std::string("\x89PNG\r\n\x1a\n", 8) + pngchunk("IHDR", ihdr) + pngchunk("IDAT", packed) + pngchunk("IEND", "");
    }
}

TEST(hostileimages, refusedwithamessageinboundedmemory)
{
    initargidents();
    ASSERT_TRUE(run("cp " GLIMMERHAVN_SOURCE "/tests/gl/hostile/* . && chmod u+w *"));
    writefile("png-26000x26000.png", bigpng(26000, 26000));
    ASSERT_EQ(output("pngcheck png-26000x26000.png").rfind("OK:", 0), 0u);
    // A real JPEG whose frame header then declares 26000 x 26000.
    ASSERT_TRUE(run("convert -size 16x16 xc:gray -quality 90 small.jpg"));
    std::string jpeg = readfile(path("small.jpg"));
    size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    jpeg.replace(sof + 5, 4, "\x65\x90\x65\x90");
    writefile("jpeg-26000x26000.jpg", jpeg);
    ASSERT_NE(output("file jpeg-26000x26000.jpg").find("26000x26000"), std::string::npos);
    ASSERT_TRUE(run("mkdir -p ziptree/packages/hostile && cp *.png *.tga *.bmp *.jpg ziptree/packages/hostile/ && "
                    "cd ziptree && zip -q -r ../hostile.zip packages"));

    struct { const char *file, *message; } cases[] = {
        {"png-60000x60000.png", "texture size exceeded 4096x4096 pixels: "},
        {"png-26000x26000.png", "texture size exceeded 4096x4096 pixels: "},
        {"jpeg-26000x26000.jpg", "texture size exceeded 4096x4096 pixels: "},
        {"tga-16384x32769.tga", "texture size exceeded 4096x4096 pixels: "},
        {"bmp-268435464x8.bmp", "texture size exceeded 4096x4096 pixels: "},
        // A chunk declaring 8 MiB where the file holds 8 bytes.
        {"png-chunk-past-end.png", "could not load texture "},
    };
    for(auto &c : cases)
    {
        std::string file = c.file, member = "packages/hostile/" + file;
        std::string got = inchild([&]
        {
            std::string out;
            imagebuffer image;
            clearconsole();
            out += loadimage(image, file.c_str(), nullptr, true) ? "loaded" : lastmessage();
            out += "\n";
            if(!mountzip(path("hostile.zip").c_str())) return std::string("no zip");
            clearconsole();
            out += loadimage(image, member.c_str(), nullptr, true) ? "loaded" : lastmessage();
            out += "\n";
            // The normal-map tools write nothing and say why.
            clearconsole();
            runscript(("flipnormalmapy flipped.tga " + file).c_str());
            runscript(("mergenormalmaps " + file + " " + file).c_str());
            out += lastmessage() + "\n";
            out += access(path("flipped.tga").c_str(), F_OK) ? "nothing written" : "written";
            return out;
        }, file);
        std::string tools = std::string(c.message) + file;
        EXPECT_EQ(got, std::string(c.message) + file + "\n" + c.message + member + "\n" + tools + "\nnothing written");
    }
}
