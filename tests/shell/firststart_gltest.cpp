// The first real start: the program binary itself, run from an empty working
// folder of its own (it finds the shipped data beside the program file) with
// a fresh home folder, driven through its window with X key events as a
// player would, then started again on the saved map; where its files go
// without "-q"; how it ends on stop signals.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testfiles.h"

namespace
{
    bool isfile(const std::string &path)
    {
        struct stat st;
        return !stat(path.c_str(), &st) && S_ISREG(st.st_mode) && st.st_size > 0;
    }

    // The "init: " lines of a log, in order, without the prefix.
    std::vector<std::string> initlines(const std::string &log)
    {
        std::vector<std::string> out;
        std::istringstream in(log);
        for(std::string line; std::getline(in, line);) if(line.rfind("init: ", 0) == 0) out.push_back(line.substr(6));
        return out;
    }

    // Log lines that report a fault: script errors, unreadable files, failed
    // subsystems.
    std::vector<std::string> errorlines(const std::string &log)
    {
        static const char *const marks[] = { "unknown command", "unknown alias", "could not", "cannot", "failed",
                                             "error", "warning", "not allowed", "missing", "garbage", "malformatted" };
        std::vector<std::string> out;
        std::istringstream in(log);
        for(std::string line; std::getline(in, line);)
            for(const char *m : marks) if(line.find(m) != std::string::npos) { out.push_back(line); break; }
        return out;
    }

    // What tesseract reads of the light text of a screenshot. The menu's
    // backdrop (clouds, and stars at new places every start) reads as stray
    // letters around the text, so each pixel's brightest channel is cut at a
    // few levels into black text on white, and the readings are joined: a
    // text is on the screen when one of them holds it. One more reading at
    // twice the size catches a word the stars garble at its own size (not
    // for placed words: tsv output gives the positions of what it read).
    std::string screentext(const std::string &png, const std::string &options)
    {
        std::string out;
        for(int level : {50, 60, 70, -60})
        {
            if(level < 0 && options.find("tsv") != std::string::npos) continue;
            std::string bw = png + ".bw" + std::to_string(level) + ".png";
            std::string resize = level < 0 ? " -resize 200%" : "";
            if(system(("convert '" + png + "'" + resize + " -channel RGB -separate -evaluate-sequence max -threshold " +
                       std::to_string(level < 0 ? -level : level) + "% -negate '" + bw + "'").c_str()))
                continue;
            out += commandoutput("OMP_THREAD_LIMIT=1 tesseract '" + bw + "' stdout " + options + " 2>/dev/null");
        }
        return out;
    }

    // Whether a word of the text is within `most` single-letter edits of
    // the word.
    bool nearword(const std::string &text, const std::string &word, int most)
    {
        std::istringstream words(text);
        for(std::string w; words >> w;)
        {
            std::vector<int> row(word.size() + 1);
            for(size_t j = 0; j <= word.size(); j++) row[j] = int(j);
            for(size_t i = 1; i <= w.size(); i++)
            {
                int diagonal = row[0];
                row[0] = int(i);
                for(size_t j = 1; j <= word.size(); j++)
                {
                    int up = row[j];
                    row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (w[i - 1] != word[j - 1])});
                    diagonal = up;
                }
            }
            if(row[word.size()] <= most) return true;
        }
        return false;
    }

    // A PNG as top-down RGBA rows; empty when it cannot be read.
    struct rgbaimage
    {
        int w = 0, h = 0;
        std::vector<unsigned char> p;

        explicit rgbaimage(const std::string &path)
        {
            SDL_Surface *s = IMG_Load(path.c_str());
            if(!s) return;
            SDL_Surface *c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(s);
            if(!c) return;
            w = c->w;
            h = c->h;
            p.resize(size_t(w) * h * 4);
            for(int y = 0; y < h; y++) memcpy(&p[size_t(y) * w * 4], (const unsigned char *)c->pixels + size_t(y) * c->pitch, size_t(w) * 4);
            SDL_FreeSurface(c);
        }
        // Pixels of the rectangle within `tolerance` of (r, g, b).
        int count(int x1, int y1, int x2, int y2, int r, int g, int b, int tolerance) const
        {
            int n = 0;
            for(int y = std::max(y1, 0); y < std::min(y2, h); y++)
                for(int x = std::max(x1, 0); x < std::min(x2, w); x++)
                {
                    const unsigned char *q = &p[(size_t(y) * w + x) * 4];
                    if(abs(q[0] - r) <= tolerance && abs(q[1] - g) <= tolerance && abs(q[2] - b) <= tolerance) n++;
                }
            return n;
        }
        // Pixels of the rectangle in the colours of the shipped sky box above
        // the horizon: clearly more blue than red or green.
        int skycoloured(int x1, int y1, int x2, int y2) const
        {
            int n = 0;
            for(int y = std::max(y1, 0); y < std::min(y2, h); y++)
                for(int x = std::max(x1, 0); x < std::min(x2, w); x++)
                {
                    const unsigned char *q = &p[(size_t(y) * w + x) * 4];
                    if(q[2] > q[0] + 25 && q[2] > q[1] + 10) n++;
                }
            return n;
        }
        // Pixels of the rectangle that are clearly more blue than red.
        int bluish(int x1, int y1, int x2, int y2) const
        {
            int n = 0;
            for(int y = std::max(y1, 0); y < std::min(y2, h); y++)
                for(int x = std::max(x1, 0); x < std::min(x2, w); x++)
                {
                    const unsigned char *q = &p[(size_t(y) * w + x) * 4];
                    if(q[2] > q[0] + 8) n++;
                }
            return n;
        }
    };

    // The vertical centre of a word on a screenshot as tesseract places it
    // (tsv output), -1 when it is not read.
    int wordrow(const std::string &png, const std::string &word)
    {
        std::istringstream words(screentext(png, "--psm 11 tsv"));
        int y = -1;
        for(std::string line; std::getline(words, line);)
        {
            std::vector<std::string> f;
            std::istringstream cells(line);
            for(std::string c; std::getline(cells, c, '\t');) f.push_back(c);
            if(f.size() >= 12 && f[11] == word) y = std::stoi(f[7]) + std::stoi(f[9]) / 2;
        }
        return y;
    }

    // The mouse moves the GUI cursor relatively: 0.002 of the screen height
    // a step at the default GUI sensitivity. Items are hit across the whole
    // panel, so moving to the row will do.
    void movecursor(int fromy, int toy, int screenh)
    {
        int steps = int(((toy - fromy) / double(screenh)) / 0.002 + (toy >= fromy ? 0.5 : -0.5));
        int dir = steps < 0 ? -1 : 1;
        for(int moved = 0; moved < abs(steps); moved += 5)
        {
            EXPECT_EQ(system(("xdotool mousemove_relative -- 0 " + std::to_string(dir * std::min(5, abs(steps) - moved))).c_str()), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    // The cursor first goes up past the top of the screen, where it stops,
    // then down to the row: the move starts from a known place whatever
    // earlier moves and clicks left behind (a click on a tall button hits it
    // some way off its middle, and the next move would carry that on).
    void pointatrow(int toy, int screenh)
    {
        for(int i = 0; i < 10; i++)
        {
            EXPECT_EQ(system("xdotool mousemove_relative -- 0 -60"), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        movecursor(0, toy, screenh);
    }

    // A desktop that holds the program's 1024x768 window whole.
    const char *const desktop = "1280x1024x24";

    const std::vector<std::string> startorder = { "sdl", "net", "game", "video", "gl", "console", "world", "sound", "cfg", "render", "mainloop" };

    // One run of the program in the working folder given, with the home
    // folder given ("-q", unless `namehome` is cleared: then the home is
    // where the program should choose it); the log goes to "log.txt" in it.
    struct program
    {
        std::string home, work;
        bool namehome = true;
        std::vector<std::pair<std::string, std::string>> env;   // empty value: unset
        pid_t pid = -1;
        int status = -1;

        program(const std::string &homefolder, const std::string &workfolder) : home(homefolder), work(workfolder) {}

        void start(const std::vector<std::string> &extra)
        {
            std::vector<std::string> args = { GLIMMERHAVN_PROGRAM, "-glog.txt", "-t0", "-w1024", "-h768" };
            if(namehome) args.insert(args.begin() + 1, "-q" + home);
            args.insert(args.end(), extra.begin(), extra.end());
            pid = fork();
            ASSERT_GE(pid, 0);
            if(pid) return;
            if(chdir(work.c_str())) _exit(97);
            for(const auto &e : env)
            {
                if(e.second.empty()) unsetenv(e.first.c_str());
                else setenv(e.first.c_str(), e.second.c_str(), 1);
            }
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // The leak check at exit only sees the unloaded driver libraries.
            setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
            std::vector<char *> argv;
            for(std::string &a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(96);
        }

        std::string log() const { return readfile(home + "log.txt"); }

        // Waits up to the time given for a text in the log; false when the
        // program ended or the time ran out first.
        bool waitforlog(const std::string &text, int seconds = 60)
        {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while(std::chrono::steady_clock::now() < end)
            {
                if(log().find(text) != std::string::npos) return true;
                if(waitpid(pid, &status, WNOHANG) == pid) { pid = -1; return log().find(text) != std::string::npos; }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return false;
        }

        // Waits for the exit and returns its status code (-1: killed, or
        // still running after the time given).
        int finish(int seconds = 60)
        {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while(pid > 0)
            {
                if(waitpid(pid, &status, WNOHANG) == pid) { pid = -1; break; }
                if(std::chrono::steady_clock::now() >= end)
                {
                    // Where it hangs, for the failure's report.
                    if(!commandoutput("command -v gdb").empty())
                        fprintf(stderr, "program still running after %d s:\n%s", seconds,
                                commandoutput("gdb -p " + std::to_string(pid) + " -batch -ex 'thread 1' -ex 'bt 20' "
                                              "-ex 'thread apply all bt 4' 2>/dev/null | grep -E '^(#|Thread)' | head -n 150").c_str());
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    pid = -1;
                    return -1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }

        // The X window of this process, 0 when none is mapped yet.
        unsigned long window() const
        {
            return strtoul(commandoutput("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null | head -n 1").c_str(), nullptr, 10);
        }

        // The window once it is mapped, waiting up to five seconds.
        unsigned long waitforwindow() const
        {
            unsigned long win = 0;
            for(int i = 0; i < 100 && !(win = window()); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return win;
        }

        // Types one console command into the window as a player does: the
        // slash key opens the command line with "/", then the text and Return.
        void type(unsigned long win, const std::string &command)
        {
            std::string w = std::to_string(win);
            EXPECT_EQ(system(("xdotool key --window " + w + " slash").c_str()), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            EXPECT_EQ(system(("xdotool type --delay 20 --window " + w + " '" + command + "'").c_str()), 0);
            EXPECT_EQ(system(("xdotool key --window " + w + " Return").c_str()), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }

        ~program()
        {
            if(pid > 0) { kill(pid, SIGKILL); waitpid(pid, &status, 0); }
        }
    };

    // The tools that drive the window and read the screen: empty when all
    // are there, else what is missing.
    std::string missingscreentool()
    {
        if(!havetool("xdotool")) return "xdotool is needed (scripts/setup.sh installs it)";
        if(!havetool("tesseract")) return "tesseract-ocr is needed (scripts/setup.sh installs it)";
        if(!havetool("convert")) return "ImageMagick is needed (scripts/setup.sh installs it)";
        return "";
    }

    // What a folder holds, one name a line, hidden names included.
    std::string listing(const std::string &folder)
    {
        return commandoutput("cd '" + folder + "' && find . -mindepth 1 | LC_ALL=C sort");
    }

    // Each test has a folder of its own: an empty home and an empty working
    // folder inside it.
    struct firststart : testing::Test
    {
        std::string root, home, work;

        void SetUp() override
        {
            if(!getenv("DISPLAY")) SKIP_MISSING("no display");
            const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
            root = testing::TempDir() + "firststart_" + info->name() + "_" + std::to_string(getpid()) + "/";
            home = root + "home/";
            work = root + "work/";
            ASSERT_EQ(system(("rm -rf '" + root + "' && mkdir -p '" + home + "' '" + work + "'").c_str()), 0);
        }
        void TearDown() override
        {
            if(!getenv("KEEPHOME") && !root.empty()) (void)system(("rm -rf '" + root + "'").c_str());
        }
    };
}

TEST_F(firststart, startsclean_takestypedcommands_andsavesitsconfiguration)
{
    std::string missing = missingscreentool();
    ASSERT_TRUE(missing.empty()) << missing;
    // Typed keys reach only the window that has the keyboard focus: on the
    // shared display other tests' windows come and go over this one.
    privatedisplay display;
    ASSERT_TRUE(display.start(desktop)) << "Xvfb is needed (scripts/setup.sh installs xvfb)";
    program p(home, work);
    // The shot at the end of start-up holds the loading screen still on show.
    p.start({ "-xscreenshot start.png; echo \"from the command line\"" });
    ASSERT_TRUE(p.waitforlog("from the command line")) << p.log();
    unsigned long win = p.waitforwindow();
    ASSERT_NE(win, 0u) << "no window";

    // The full console draws on its own dark window over the main menu's
    // background, where tesseract reads it.
    p.type(win, "fullconsole 1");
    p.type(win, "echo typed words 42");
    ASSERT_TRUE(p.waitforlog("typed words 42", 20)) << p.log();
    // A few frames later, so that the line is on the screen that is read.
    p.type(win, "sleep 300 [screenshot typed.png]");
    for(int i = 0; i < 200 && !isfile(home + "typed.png"); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(p.waitforlog("typed.png", 5) || isfile(home + "typed.png"));
    p.type(win, "quit");
    EXPECT_EQ(p.finish(), 0);

    std::string log = p.log();
    EXPECT_EQ(initlines(log), startorder) << log;
    EXPECT_EQ(errorlines(log), std::vector<std::string>()) << log;
    // Console output after the start-up lines: the -x text, then the typed one.
    size_t mainloop = log.find("init: mainloop"), given = log.find("from the command line"), typed = log.find("typed words 42");
    EXPECT_LT(mainloop, given);
    EXPECT_LT(given, typed);

    // The console shows what was typed: read back from the screenshot.
    ASSERT_TRUE(isfile(home + "typed.png"));
    std::string seen = screentext(home + "typed.png", "--psm 6");
    EXPECT_NE(seen.find("typed words 42"), std::string::npos) << "tesseract read: " << seen;

    // The start-up screen in the 1024x768 window: the blue backdrop, the gold
    // logo over the top half, the loading frame's gold rim at the bottom.
    rgbaimage start(home + "start.png");
    ASSERT_EQ(start.w, 1024);
    ASSERT_EQ(start.h, 768);
    EXPECT_GT(start.bluish(0, 400, 1024, 640), 1024 * 240 / 2);
    EXPECT_GT(start.count(128, 0, 896, 384, 0xf2, 0xc3, 0x6b, 24), 6000);
    EXPECT_GT(start.count(224, 680, 800, 740, 0xc9, 0xa2, 0x5a, 24), 400);

    // The files of a first start: display settings, the configuration made
    // from the defaults, and the copy of the defaults.
    ASSERT_TRUE(isfile(home + "init.cfg"));
    ASSERT_TRUE(isfile(home + "config.cfg"));
    ASSERT_TRUE(isfile(home + "restore.cfg"));
    std::string config = readfile(home + "config.cfg");
    for(const char *bind : { "bind \"W\" [forward]", "bind \"SPACE\" [jump]", "bind \"MOUSELEFT\" [attack]", "bind \"BACKQUOTE\" [toggleconsole]",
                             "bind \"ESCAPE\" [togglemainmenu]", "bind \"F12\" [screenshot]", "bind \"E\" [edittoggle]", "editbind \"E\" [edittoggle]" })
        EXPECT_NE(config.find(bind), std::string::npos) << bind << "\n" << config;
    EXPECT_NE(readfile(home + "init.cfg").find("scr_w 1024"), std::string::npos);
    // Everything went to the home folder.
    EXPECT_EQ(listing(work), "");
}

TEST_F(firststart, secondstartrunstheconfigurationinsteadofthedefaults)
{
    {
        program p(home, work);
        p.start({ "-xbind W backward; quit" });
        ASSERT_EQ(p.finish(), 0) << p.log();
    }
    std::string restore = readfile(home + "restore.cfg");
    ASSERT_NE(restore.find("bind \"W\" [forward]"), std::string::npos);
    ASSERT_EQ(system(("rm '" + home + "restore.cfg'").c_str()), 0);

    program p(home, work);
    p.start({ "-xecho (getbind W); quit" });
    EXPECT_EQ(p.finish(), 0);
    std::string log = p.log();
    EXPECT_EQ(initlines(log), startorder) << log;
    EXPECT_EQ(errorlines(log), std::vector<std::string>()) << log;
    // The changed bind came back from "config.cfg"; the defaults did not run.
    EXPECT_NE(log.find("\nbackward\n"), std::string::npos) << log;
    EXPECT_FALSE(isfile(home + "restore.cfg"));
}

TEST_F(firststart, newmapsavedandloadedatthenextstart)
{
    {
        program p(home, work);
        p.start({ "-xnewmap 10; savemap first; quit" });
        ASSERT_EQ(p.finish(), 0) << p.log();
        std::string log = p.log();
        if(log.find("unknown command: newmap") != std::string::npos || log.find("unknown command: savemap") != std::string::npos)
            GTEST_SKIP() << "map making and saving are not in this build";
        EXPECT_EQ(initlines(log), startorder) << log;
        EXPECT_EQ(errorlines(log), std::vector<std::string>()) << log;
        EXPECT_NE(log.find("wrote map file packages/base/first.ogz"), std::string::npos) << log;
    }
    ASSERT_TRUE(isfile(home + "init.cfg"));
    ASSERT_TRUE(isfile(home + "config.cfg"));
    std::string map = home + "packages/base/first.ogz";
    ASSERT_TRUE(isfile(map));
    // A gzip file whose content starts with the map header's magic.
    EXPECT_EQ(commandoutput("gzip -dc '" + map + "' | head -c 4"), "OCTA");

    program p(home, work);
    p.start({ "-lfirst", "-xecho $mapsize; quit" });
    EXPECT_EQ(p.finish(), 0);
    std::string log = p.log();
    std::vector<std::string> order = startorder;
    order.push_back("localconnect");
    EXPECT_EQ(initlines(log), order) << log;
    EXPECT_EQ(errorlines(log), std::vector<std::string>()) << log;
    EXPECT_NE(log.find("read map packages/base/first.ogz"), std::string::npos) << log;
    // Scale 10: a world of 1024.
    EXPECT_NE(log.find("\n1024\n"), std::string::npos) << log;
}

// A new map as a new player sees it: the menu closes and the world is drawn
// from the player's eye, the map's sky box above the horizon and
// the lit floor below it (the first-person gun put away, as it covers part
// of the floor).
TEST_F(firststart, newmapshowsthefloorunderthesky)
{
    privatedisplay display;
    ASSERT_TRUE(display.start(desktop)) << "Xvfb is needed (scripts/setup.sh installs xvfb)";
    program p(home, work);
    p.start({ "-xhudgun 0; newmap 10; sleep 1500 [echo menu $mainmenu; screenshot world.png; quit]" });
    ASSERT_EQ(p.finish(), 0) << p.log();
    std::string log = p.log();
    EXPECT_NE(log.find("\nmenu 0\n"), std::string::npos) << log;
    rgbaimage shot(home + "world.png");
    ASSERT_EQ(shot.w, 1024);
    ASSERT_EQ(shot.h, 768);
    // Below the console's lines the top is sky; the bottom third above the
    // game's status strip is floor, lit and not of the sky's colour.
    EXPECT_GT(shot.skycoloured(0, 200, 1024, 360), 1024 * 160 * 9 / 10);
    EXPECT_EQ(shot.skycoloured(0, 520, 1024, 690), 0);
    EXPECT_EQ(shot.count(0, 520, 1024, 690, 0, 0, 0, 30), 0);
}

TEST_F(firststart, withouthomeoptionthefilesgotothedatafolder)
{
    // HOME alone, then XDG_DATA_HOME as well: the program chooses the home
    // folder, and the working folder (empty, no "-k") stays empty.
    std::string user = root + "user/", xdg = root + "xdg/";
    char *source = realpath(GLIMMERHAVN_SOURCE, nullptr);
    ASSERT_NE(source, nullptr);
    std::string checkout = source;
    free(source);
    ASSERT_EQ(system(("mkdir -p '" + user + "'").c_str()), 0);
    struct { const char *name; std::string xdgvalue, expected; } cases[] = {
        {"HOME", "", user + ".local/share/glimmerhavn/"},
        {"XDG_DATA_HOME", xdg, xdg + "glimmerhavn/"},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        program p(c.expected, work);
        p.namehome = false;
        p.env = {{"HOME", user}, {"XDG_DATA_HOME", c.xdgvalue}};
        p.start({"-xnewmap 10; savemap first; quit"});
        ASSERT_EQ(p.finish(), 0) << p.log();
        std::string log = p.log();
        EXPECT_NE(log.find("Using home directory: " + c.expected + "\n"), std::string::npos) << log;
        // The shipped data came from the checkout that holds the program.
        EXPECT_NE(log.find("Adding package directory: " + checkout + "/\n"), std::string::npos) << log;
        EXPECT_EQ(initlines(log), startorder) << log;
        EXPECT_EQ(errorlines(log), std::vector<std::string>()) << log;
        for(const char *file : {"config.cfg", "init.cfg", "restore.cfg", "packages/base/first.ogz"})
            EXPECT_TRUE(isfile(c.expected + file)) << file;
        EXPECT_EQ(listing(work), "");
        if(!c.xdgvalue.empty()) { EXPECT_FALSE(isfile(user + ".local/share/glimmerhavn/config.cfg")); }
        ASSERT_EQ(system(("rm -rf '" + user + "' '" + xdg + "' && mkdir -p '" + user + "'").c_str()), 0);
    }
}

TEST_F(firststart, astopsignalquitsinorderevenfromanendlessscript)
{
    struct { int sig; const char *script; } cases[] = {
        {SIGTERM, "echo ready"},
        {SIGINT, "echo ready"},
        {SIGTERM, "echo ready; while 1 []"},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << strsignal(c.sig) << ": " << c.script);
        program p(home, work);
        p.start({std::string("-x") + c.script});
        ASSERT_TRUE(p.waitforlog("\nready\n")) << p.log();
        kill(p.pid, c.sig);
        EXPECT_EQ(p.finish(), 0) << p.log();
        // The orderly quit wrote the configuration, through its temporary.
        EXPECT_TRUE(isfile(home + "config.cfg"));
        EXPECT_TRUE(isfile(home + "init.cfg"));
        EXPECT_EQ(commandoutput("cd '" + home + "' && find . -name '*.tmp'"), "");
        ASSERT_EQ(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
    }
}

TEST_F(firststart, aninterruptendstherunningscriptnottheprogram)
{
    program p(home, work);
    p.start({"-xecho ready; loop i 2000000000 [ ]; echo notreached"});
    ASSERT_TRUE(p.waitforlog("\nready\n")) << p.log();
    kill(p.pid, SIGINT);
    ASSERT_TRUE(p.waitforlog("script interrupted")) << p.log();
    // The program goes on: a stop signal now quits it in order.
    kill(p.pid, SIGINT);
    EXPECT_EQ(p.finish(), 0) << p.log();
    EXPECT_EQ(p.log().find("notreached"), std::string::npos) << p.log();
    EXPECT_TRUE(isfile(home + "init.cfg"));
}

TEST_F(firststart, mainmenushowsitsbuttonsandquitsonaclick)
{
    std::string missing = missingscreentool();
    ASSERT_TRUE(missing.empty()) << missing;
    privatedisplay display;
    ASSERT_TRUE(display.start(desktop)) << "Xvfb is needed (scripts/setup.sh installs xvfb)";
    program p(home, work);
    // The shot waits for frames with the menu drawn; the GUI cursor, in the
    // screen's centre over a button's text, is hidden for it.
    p.start({ "-xcursorsize 0; sleep 1000 [screenshot menu.png; cursorsize 30; echo menu shot]" });
    ASSERT_TRUE(p.waitforlog("menu shot")) << p.log();
    unsigned long win = p.waitforwindow();
    ASSERT_NE(win, 0u) << "no window";
    for(int i = 0; i < 40 && !isfile(home + "menu.png"); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(isfile(home + "menu.png"));

    // The title and every button of the main menu, read off the screen;
    // tsv output places the word "quit" for the click.
    std::string seen = screentext(home + "menu.png", "--psm 6");
    for(const char *text : { "new game", "start a new map", "load a map", "join a server", "options", "quit" })
        EXPECT_NE(seen.find(text), std::string::npos) << text << "\ntesseract read: " << seen;
    // The title's large letters stand among the backdrop's stars, which
    // move at every start: one garbled letter still names it.
    EXPECT_TRUE(nearword(seen, "Glimmerhavn", 2)) << "tesseract read: " << seen;
    int qy = wordrow(home + "menu.png", "quit");
    ASSERT_GE(qy, 0) << "no \"quit\" on the screen";
    pointatrow(qy, 768);
    EXPECT_EQ(system("xdotool click 1"), 0);
    EXPECT_EQ(p.finish(30), 0) << p.log();
    std::string log = p.log();
    EXPECT_EQ(errorlines(log), std::vector<std::string>()) << log;
    EXPECT_TRUE(isfile(home + "config.cfg"));
}

TEST_F(firststart, newgamebuttonputstheplayeronthearena)
{
    std::string missing = missingscreentool();
    ASSERT_TRUE(missing.empty()) << missing;
    privatedisplay display;
    ASSERT_TRUE(display.start(desktop)) << "Xvfb is needed (scripts/setup.sh installs xvfb)";
    program p(home, work);
    // The GUI cursor stays hidden so that it covers no text; F9 takes the
    // next numbered screenshot and says so once the file is written.
    p.start({ "-xcursorsize 0; shots = 0; bind F9 [shots = (+ $shots 1); screenshot (concatword shot $shots .png); "
              "echo (concatword shot $shots) taken]; bind F10 [echo playing mode (getmode)]; bind F11 [quit]; "
              "sleep 1000 [screenshot shot0.png; echo menu shot]" });
    ASSERT_TRUE(p.waitforlog("menu shot")) << p.log();
    unsigned long win = p.waitforwindow();
    ASSERT_NE(win, 0u) << "no window";
    int shots = 0;
    auto shoot = [&]() {
        int n = ++shots;
        EXPECT_EQ(system(("xdotool key --window " + std::to_string(win) + " F9").c_str()), 0);
        EXPECT_TRUE(p.waitforlog("shot" + std::to_string(n) + " taken")) << p.log();
        return home + "shot" + std::to_string(n) + ".png";
    };
    // A click shows its menu a frame or two later, however slow the frames
    // come: shots are taken until the screen shows what the click opens.
    auto shootuntil = [&](const std::string &text, std::string &png) {
        for(int tries = 0; tries < 10; tries++)
        {
            png = shoot();
            if(screentext(png, "--psm 6").find(text) != std::string::npos) return true;
        }
        return false;
    };

    // Main menu, "new game", then the first game it offers.
    int y = wordrow(home + "shot0.png", "game");
    ASSERT_GE(y, 0) << "no \"new game\" on the screen";
    pointatrow(y, 768);
    EXPECT_EQ(system("xdotool click 1"), 0);
    std::string games;
    EXPECT_TRUE(shootuntil("free for all in havnhall", games));
    int fy = wordrow(games, "free");
    ASSERT_GE(fy, 0) << "no \"free for all\" on the screen";
    pointatrow(fy, 768);
    EXPECT_EQ(system("xdotool click 1"), 0);
    ASSERT_TRUE(p.waitforlog("read map packages/base/havnhall.ogz")) << p.log();

    // On the arena in free-for-all with no menu left over: keys reach the
    // game, and the menu's text is gone from the screen.
    ASSERT_TRUE(p.waitforlog("game mode is ffa")) << p.log();
    // A bound key rather than the command line: the line drops text that
    // comes before the frame that opened it, as a slow frame's keys do.
    EXPECT_EQ(system(("xdotool key --window " + std::to_string(win) + " F10").c_str()), 0);
    EXPECT_TRUE(p.waitforlog("playing mode 0")) << p.log();
    std::string seen = screentext(shoot(), "--psm 6");
    // (The console's recent lines name the map, so the menu is known by its
    // other words.)
    EXPECT_EQ(seen.find("free for all"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("instagib"), std::string::npos) << seen;
    // F11 quits: only its press is sent, since the window can be gone
    // before a release would arrive.
    EXPECT_EQ(system(("xdotool keydown --window " + std::to_string(win) + " F11").c_str()), 0);
    EXPECT_EQ(p.finish(30), 0) << p.log();
    EXPECT_EQ(errorlines(p.log()), std::vector<std::string>()) << p.log();
}
