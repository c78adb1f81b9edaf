#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace
{
    // Every test program has a scratch folder of its own (testing::TempDir):
    // test programs of other checkouts run at the same time on the same
    // machine, and fixed names under /tmp would be shared with them.
    std::string scratchroot;
    pid_t scratchowner = 0;

    void removescratch()
    {
        // Forked children that exit normally must leave it to the parent.
        if(getpid() != scratchowner || scratchroot.empty() || getenv("KEEPTMP")) return;
        std::string cmd = "rm -rf '" + scratchroot + "'";
        if(system(cmd.c_str())) {}
    }

    void makescratch()
    {
        // Death tests and the GL 2.1 run start this program again: those
        // children share their parent's folder.
        if(const char *inherited = getenv("GLIMMERHAVN_TEST_SCRATCH"))
        {
            setenv("TEST_TMPDIR", inherited, 1);
            return;
        }
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/glimmerhavn-test-XXXXXX";
        if(!mkdtemp(&pattern[0])) return;
        scratchroot = pattern;
        scratchowner = getpid();
        setenv("TEST_TMPDIR", scratchroot.c_str(), 1);
        setenv("GLIMMERHAVN_TEST_SCRATCH", scratchroot.c_str(), 1);
        atexit(removescratch);
    }
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime (GCC 12's) guesses the extent of a dynamic TLS block
// from a header it expects when the block starts 16 bytes into a page. The
// GL libraries that SDL loads get such blocks from the heap, where that
// offset is common: the guess then reads a bogus block ({0x1126, 0x18000011..})
// and the leak checker's tracer crashes at exit, depending only on how the
// heap happened to be laid out (the path of the checkout, the environment).
// Without the interception the blocks are scanned as the heap chunks they
// are, reached through the thread's TLS vector.
extern "C" const char *__asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char **argv)
{
    // Tests never block on a message box or a real sound card.
    setenv("GLIMMERHAVN_TESTING", "1", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    makescratch();
    // SDL_Quit unloads the X libraries and the GL driver it opened; what they
    // still hold then shows as leaks in an unknown module, past any
    // suppression. Pinning them keeps such reports attributable.
    for(const char *lib : {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2",
                           "libXss.so.1", "libXfixes.so.3", "libxkbcommon.so.0",
                           "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
