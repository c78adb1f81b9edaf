// Sample files for the sound tests, made with sox in a scratch home folder:
// "packages/sounds/t.wav" (0.5 s, 440 Hz), "long.wav" (5 s, 330 Hz) and
// "x.ogg" (0.3 s, 600 Hz), and "packages/m.ogg" (1 s of music).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "script/script.h"
#include "shared/files.h"
#include "testfiles.h"

// Runs a shell command; true when it exits with status 0.
inline bool runtool(const std::string &cmd) { return std::system(cmd.c_str()) == 0; }

// The output of a shell command (stdout and stderr).
inline std::string tooloutput(const std::string &cmd) { return commandoutput(cmd + " 2>&1"); }

class soundfiles : public testing::Test
{
protected:
    static std::string &home()
    {
        static std::string folder;
        return folder;
    }

    static void SetUpTestSuite()
    {
        initargidents();
        // A re-executed copy of the program (death tests) shares its parent's
        // folder, handed down in the environment.
        const char *inherited = getenv("GLIMMERHAVN_SOUNDTEST_HOME");
        home() = inherited ? inherited : testing::TempDir() + "soundtest_" + std::to_string(getpid()) + "/";
        setenv("GLIMMERHAVN_SOUNDTEST_HOME", home().c_str(), 1);
        std::string sounds = home() + "packages/sounds/";
        ASSERT_TRUE(runtool("mkdir -p " + sounds));
        ASSERT_TRUE(runtool("sox -n -r 22050 -c 1 " + sounds + "t.wav synth 0.5 sine 440"));
        ASSERT_TRUE(runtool("sox -n -r 22050 -c 1 " + sounds + "long.wav synth 5 sine 330"));
        ASSERT_TRUE(runtool("sox -n -r 22050 -c 1 " + sounds + "x.ogg synth 0.3 sine 600 2>/dev/null"));
        ASSERT_TRUE(runtool("sox -n -r 22050 -c 2 " + home() + "packages/m.ogg synth 1 sine 500 2>/dev/null"));
        ASSERT_NE(assignhomefolder(home().c_str()), nullptr);
    }
    static void TearDownTestSuite()
    {
        runtool("rm -rf " + home());
        unsetenv("GLIMMERHAVN_SOUNDTEST_HOME");
    }
};
