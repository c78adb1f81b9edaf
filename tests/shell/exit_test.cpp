// "init.cfg" at exit and the orderly quit.
#include <gtest/gtest.h>

#include <string>

#include "shared/files.h"
#include "shared/strings.h"
#include "shell/sound.h"
#include "shell/window.h"
#include "testfiles.h"

namespace
{
    // Gives each setting named in expectedinitcfg the value listed there, so a change to one needs
    // the same change in the other.
    void setdisplay()
    {
        fullscreen = 0;
        fullscreendesktop = 1;
        scr_w = 1365;
        scr_h = 768;
        depthbits = 32;
        fsaa = 99;   // stored as given by the command line: written as it is
        usesound = 1;
        soundchans = 32;
        soundfreq = 44100;
        soundbufferlen = 1024;
    }

    // Compared as exact text, so the order of the lines counts as well as their values. It has no
    // audiodriver line; the quoted case below appends its own at the end.
    const char *expectedinitcfg =
        "// automatically written on exit, DO NOT MODIFY\n"
        "// modify settings in game\n"
        "fullscreen 0\n"
        "fullscreendesktop 1\n"
        "scr_w 1365\n"
        "scr_h 768\n"
        "depthbits 32\n"
        "fsaa 99\n"
        "usesound 1\n"
        "soundchans 32\n"
        "soundfreq 44100\n"
        "soundbufferlen 1024\n";
}

TEST(writeinitcfg, listsdisplayandsoundsettings)
{
    std::string home = testing::TempDir() + "initcfghome/";
    assignhomefolder(home.c_str());
    setdisplay();
    // The original pointer is kept aside unfreed and put back at the end; only the test's own
    // copies are deleted.
    char *saveddriver = audiodriver;
    audiodriver = dupstring("");
    writeinitcfg();
    EXPECT_EQ(readfile(home + "init.cfg"), expectedinitcfg);

    // A driver list is written quoted, with quotes inside escaped.
    deletearray(audiodriver);
    audiodriver = dupstring("pulse \"alsa\"");
    writeinitcfg();
    EXPECT_EQ(readfile(home + "init.cfg"), std::string(expectedinitcfg) + "audiodriver \"pulse ^\"alsa^\"\"\n");
    deletearray(audiodriver);
    audiodriver = saveddriver;
}

TEST(quit, writesinitcfgandexitszero)
{
    std::string home = testing::TempDir() + "quithome/";
    // The statement runs in a child process, since quit() ends it; the settings changed there
    // don't reach this process, but the file written does.
    EXPECT_EXIT(
        {
            assignhomefolder(home.c_str());
            setdisplay();
            quit();
        },
        testing::ExitedWithCode(0), "");
    std::string cfg = readfile(home + "init.cfg");
    // Only the beginning is compared, because this test leaves audiodriver as it was and a line
    // for it may follow.
    EXPECT_EQ(cfg.substr(0, strlen(expectedinitcfg)), expectedinitcfg);
}
