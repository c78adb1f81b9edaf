#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    // Tests never block on a message box or a real sound card.
    setenv("GLIMMERHAVN_TESTING", "1", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // SDL_Quit unloads the X libraries and the GL driver it opened; what they
    // still hold then shows as leaks in an unknown module, past any
    // suppression. Pinning them keeps such reports attributable. (Pinning the
    // GL dispatch libraries as well leaves LeakSanitizer a broken TLS record.)
    for(const char *lib : {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2",
                           "libXss.so.1", "libXfixes.so.3", "libxkbcommon.so.0",
                           "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
