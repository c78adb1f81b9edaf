// The program started under a private display with a script, its log read
// back and keys sent to its window; how two screenshots differ, how bright a
// part of one is and the mean of one colour there; a test world copied into
// its home.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "testfiles.h"

namespace gameprogram
{
    // Pixels of two images that differ by more than 5% inside the box.
    inline long differing(const std::string &a, const std::string &b, int x, int y, int w, int h)
    {
        std::string box = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
        std::string out = commandoutput("compare -metric AE -fuzz 5% \\( '" + a + "' -crop " + box + " +repage \\) \\( '" + b +
                                        "' -crop " + box + " +repage \\) null: 2>&1");
        if(out.empty() || !isdigit(static_cast<unsigned char>(out[0]))) return -1;
        return atol(out.c_str());
    }

    // Mean of one channel (r, g or b, 0..255) of a box ("WxH+X+Y") of an
    // image; -1 when ImageMagick cannot read it.
    inline double channelmean(const std::string &image, const char *box, char channel)
    {
        std::string out = commandoutput("convert '" + image + "' -crop " + box + " +repage -format '%[fx:mean." +
                                        std::string(1, channel) + "*255]' info: 2>&1");
        return out.empty() || !isdigit(static_cast<unsigned char>(out[0])) ? -1 : atof(out.c_str());
    }

    // Mean brightness 0..1 of a box of an image; -1 when it cannot be read.
    inline double brightness(const std::string &file, int x, int y, int w, int h)
    {
        std::string box = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
        std::string out = commandoutput("convert '" + file + "' -crop " + box + " +repage -colorspace gray -format '%[fx:mean]' info: 2>&1");
        return out.empty() ? -1 : atof(out.c_str());
    }

    struct runningprogram
    {
        pid_t pid = -1;
        std::string home;

        void start(const std::string &script)
        {
            pid = fork();
            ASSERT_GE(pid, 0);
            if(pid) return;
            if(chdir(home.c_str())) _exit(97);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
            std::string q = "-q" + home, x = "-x" + script;
            execl(GLIMMERHAVN_PROGRAM, GLIMMERHAVN_PROGRAM, q.c_str(), "-glog.txt", "-t0", "-w640", "-h480", x.c_str(),
                  (char *)nullptr);
            _exit(96);
        }
        // An empty home folder named after the test, in its scratch folder.
        bool makehome(const std::string &name)
        {
            home = testing::TempDir() + name + "_" + std::to_string(getpid()) + "/";
            return system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()) == 0;
        }
        // Copies a test world of tests/data (its map and its lists) into
        // the home folder's packages/base.
        bool installtestworld(const std::string &name) const
        {
            return system(("mkdir -p '" + home + "packages/base' && cp '" GLIMMERHAVN_SOURCE "/tests/data/packages/base/" +
                           name + ".'* '" + home + "packages/base/'").c_str()) == 0;
        }
        std::string log() const { return readfile(home + "log.txt"); }
        bool waitforlog(const std::string &text, int seconds = 90)
        {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while(std::chrono::steady_clock::now() < end)
            {
                if(log().find(text) != std::string::npos) return true;
                int status = 0;
                if(pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
                {
                    pid = -1;
                    return log().find(text) != std::string::npos;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return false;
        }
        unsigned long window() const
        {
            unsigned long win = 0;
            for(int i = 0; i < 200 && !win; i++)
            {
                win = strtoul(commandoutput("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null | head -n 1").c_str(),
                              nullptr, 10);
                if(!win) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return win;
        }
        void key(unsigned long win, const char *action, const char *name)
        {
            EXPECT_EQ(system(("xdotool " + std::string(action) + " --window " + std::to_string(win) + " " + name).c_str()), 0);
        }
        // A key bound to quit: only its press is sent, since the program
        // can be gone, its window with it, before a release would arrive.
        void quitkey(unsigned long win, const char *name) { key(win, "keydown", name); }
        ~runningprogram()
        {
            if(pid > 0)
            {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    };

    // Turns the view down until the pitch is below `pitch` degrees (the script
    // binds F8 to echo "pitch-N " and the pitch, N counting from 0). The
    // pointer entering the window grabs it.
    inline bool lookdown(runningprogram &p, unsigned long win, float pitch)
    {
        std::string winname = std::to_string(win);
        if(system(("xdotool mousemove --sync 5 5 mousemove --sync 320 240 windowfocus --sync " + winname).c_str())) return false;
        for(int i = 0; i < 40; i++)
        {
            if(system("xdotool mousemove_relative -- 0 20")) return false;
            p.key(win, "key", "F8");
            std::string marker = "pitch-" + std::to_string(i) + " ";
            if(!p.waitforlog(marker)) return false;
            std::string log = p.log();
            size_t at = log.find(marker);
            if(atof(log.c_str() + at + marker.size()) < pitch) return true;
        }
        return true;
    }
}


