// File and process helpers the test programs share: a whole file read back
// as the tests compare it, what a shell command prints, whether a tool is
// installed and what to do when one is not.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// The file's bytes as they are on disk; empty when it cannot be read.
inline std::string readfile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The same bytes as a byte array.
inline std::vector<unsigned char> readbytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What a shell command writes to its standard output; empty when it cannot
// be started. Redirect standard error in the command to capture it too.
inline std::string commandoutput(const std::string &cmd)
{
    std::string out;
    if(FILE *p = popen(cmd.c_str(), "r"))
    {
        char buf[65536];
        size_t n;
        while((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// True when an outside tool is on the PATH.
inline bool havetool(const std::string &name)
{
    return system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Under CI (the variable set, and not to "0" or "false") the test command has
// installed every outside tool the tests use (scripts/setup.sh) and given
// them a display: a check that finds one missing fails there instead of
// skipping.
inline bool underci()
{
    const char *ci = getenv("CI");
    return ci && ci[0] && strcmp(ci, "0") != 0 && strcmp(ci, "false") != 0;
}

// Ends the test for want of what `why` names: skipped, or failed under CI.
#define SKIP_MISSING(why)                                                                \
    do                                                                                   \
    {                                                                                    \
        if(underci())                                                                    \
        {                                                                                \
            FAIL() << (why) << " (CI is set: the test command provides it)";             \
        }                                                                                \
        GTEST_SKIP() << (why);                                                           \
    } while(0)

// For a check within a test that uses a tool when there is one: whether it is
// installed; under CI its absence is also a failure.
inline bool toolforcheck(const std::string &name)
{
    if(havetool(name)) return true;
    if(underci()) ADD_FAILURE() << name << " is not installed (CI is set: the test command installs it)";
    return false;
}

// Script aliases for a program run by a test: `afterframes N step` runs the
// alias `step` once N more frames have been drawn, whatever the frames'
// length (each one-millisecond timer waits for the next frame's clock). Steps
// chained so follow what the program did, not a guess at how long it takes.
inline const char *const framestepsscript =
    "afterframes = [framesleft = $arg1; framestep = $arg2; sleep 1 frametick]; "
    "frametick = [framesleft = (- $framesleft 1); if (> $framesleft 0) [sleep 1 frametick] [framestep]]; ";

// Shell lines that set `w` to the window of the program whose process id is
// in $pid, leaving it empty when none shows in 30 s or the program ends. The
// search reads every window on the display, and another program's window
// closing meanwhile makes it fail with an X error: it is tried again.
inline const char *const findwindowscript =
    "w=; i=0; while [ -z \"$w\" ] && [ $i -lt 600 ] && kill -0 $pid 2>/dev/null; do "
    "w=$(xdotool search --pid $pid 2>/dev/null | head -1); [ -n \"$w\" ] || sleep 0.05; i=$((i+1)); done; ";

// An X server of the test's own, for tests that move the pointer: on the
// shared display other tests' windows grab and warp it. Sets DISPLAY for this
// process and the tools it starts; the server ends with the object.
struct privatedisplay
{
    pid_t pid = -1;
    std::string oldisplay;

    // False when Xvfb cannot be started; DISPLAY is then left as it was.
    // The screen is given as Xvfb takes it, width x height x depth.
    bool start(const char *screen = "1280x720x24")
    {
        int fds[2];
        if(pipe(fds)) return false;
        pid = fork();
        if(pid == 0)
        {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            // -displayfd picks a free display and writes its number.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        // Read up to the newline: the server writes the number and the
        // newline apart, and dies when the second write finds the pipe closed.
        char num[32] = "";
        size_t len = 0;
        while(pid > 0 && len < sizeof(num) - 1 && read(fds[0], num + len, 1) == 1 && num[len] != '\n') len++;
        num[len] = '\0';
        close(fds[0]);
        if(!len || num[0] < '0' || num[0] > '9') return false;
        if(const char *d = getenv("DISPLAY")) oldisplay = d;
        setenv("DISPLAY", (":" + std::string(num)).c_str(), 1);
        return true;
    }

    ~privatedisplay()
    {
        if(pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        if(!oldisplay.empty()) setenv("DISPLAY", oldisplay.c_str(), 1);
    }
};
