#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "testfiles.h"

namespace
{
    std::vector<std::string> lines(const std::string &text)
    {
        std::vector<std::string> out;
        size_t start = 0;
        for(size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        return out;
    }
}

// A start that quits at once: the log holds every message of the start, from
// the log file's own line on, in the order printed.
TEST(startlog, firstlinesofastartinorder)
{
    std::string home = testing::TempDir() + "startlog_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
    // The child's exit leaks (the GL driver's) are not this test's.
    std::string out = commandoutput("cd '" GLIMMERHAVN_SOURCE "' && SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 '" GLIMMERHAVN_PROGRAM
                                    "' '-q" + home +
                                    "' -glog.txt -e -xquit 2>&1; echo rc=$?");
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
    std::vector<std::string> log = lines(readfile(home + "log.txt"));
    ASSERT_GE(log.size(), 7u) << out;
    std::vector<std::string> first(log.begin(), log.begin() + 7);
    EXPECT_EQ(first, (std::vector<std::string>{ "Setting log file: log.txt", "Using home directory: " + home, "init: sdl",
                                                 "init: net", "init: game", "init: video", "init: gl" }));
    // The renderer's report lands between the steps that print it.
    std::vector<std::string> order;
    for(const std::string &l : log)
    {
        if(!l.compare(0, 6, "init: ")) order.push_back(l);
        else if(!l.compare(0, 9, "Renderer:")) order.push_back("Renderer");
        else if(!l.compare(0, 7, "Driver:")) order.push_back("Driver");
    }
    EXPECT_EQ(order, (std::vector<std::string>{ "init: sdl", "init: net", "init: game", "init: video", "init: gl", "Renderer", "Driver",
                                                 "init: console", "init: world", "init: sound", "init: cfg", "init: render",
                                                 "init: mainloop" }));
    (void)system(("rm -rf '" + home + "'").c_str());
}
