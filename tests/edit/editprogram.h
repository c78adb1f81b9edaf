// The program run on a script for the edit tests: a fresh home folder, the
// log of the run, saved maps compared and screenshots compared.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "testfiles.h"

namespace editprogram
{
    inline std::string freshhome(const char *name)
    {
        std::string home = testing::TempDir() + name + std::to_string(getpid()) + "/";
        EXPECT_EQ(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
        return home;
    }

    // Runs the program on the script; its log. The window is on an X server
    // of its own: on the shared display other tests warp the pointer, which
    // turns this program's view and so moves its edit cursor.
    inline std::string runprogram(const std::string &home, const std::string &script)
    {
        privatedisplay display;
        EXPECT_TRUE(display.start("640x480x24")) << "Xvfb is needed (scripts/setup.sh installs xvfb)";
        // The child's exit leaks (the GL driver's) are not this test's. A
        // script that never reaches its quit fails the test, late, instead of
        // holding it up.
        std::string status = commandoutput("cd '" + home + "' && SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 timeout -k 10 300 '" GLIMMERHAVN_PROGRAM
                                           "' '-q" + home + "' -glog.txt -t0 -w640 -h480 '-x" + script +
                                           "' >/dev/null 2>&1; echo status $?");
        std::string log = readfile(home + "log.txt");
        EXPECT_NE(status.find("status 0"), std::string::npos) << status << log;
        return log;
    }

    // Whether two saved maps decompress to the same bytes.
    inline bool samemap(const std::string &home, const char *a, const char *b)
    {
        std::string cmd = "cd '" + home + "' && cmp <(gzip -dc packages/base/" + a + ".ogz) <(gzip -dc packages/base/" +
                          b + ".ogz) >/dev/null && echo same";
        return commandoutput("bash -c \"" + cmd + "\"").find("same") != std::string::npos;
    }

    // Pixels that differ by more than a little between two shots; -1 when
    // ImageMagick cannot compare them.
    inline int differing(const std::string &a, const std::string &b)
    {
        std::string out = commandoutput("compare -metric AE -fuzz 6% '" + a + "' '" + b + "' null: 2>&1");
        if(out.empty() || !isdigit(static_cast<unsigned char>(out[0]))) return -1;
        return atoi(out.c_str());
    }
}
