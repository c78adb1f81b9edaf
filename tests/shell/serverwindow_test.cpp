// The dedicated server in its terminal: console lines on standard output and
// the loop's stop signals, the loop run in a child process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "shell/serverwindow.h"
#include "shell/startup.h"

namespace
{
    // Runs `write` with standard output sent to a pipe and returns what it wrote.
    template<class F> std::string capturestdout(F write)
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        fflush(stdout);
        int saved = dup(STDOUT_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        write();
        dup2(saved, STDOUT_FILENO);
        close(saved);
        std::string out;
        char buf[4096];
        for(ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) out.append(buf, size_t(n));
        close(fds[0]);
        return out;
    }

    std::string consoleoutput(const std::string &text)
    {
        serverconsoleslot slot;
        snprintf(slot.text, sizeof(slot.text), "%s\n", text.c_str());
        slot.length = int(strlen(slot.text));
        return capturestdout([&] { writeserverconsole(slot); });
    }
}

TEST(serverconsole, linesreachtheterminalasutf8withoutcontrolbytes)
{
    struct { const char *name; std::string text, expected; } cases[] = {
        { "plain", "hello", "hello\n" },
        { "colour codes dropped", "\f1player \f3red\fs\fr says", "player red says\n" },
        { "colour code at the end", "done\f", "done\n" },
        { "control characters blanked, tab kept", "a\rb\vc\td\ne", "a b c\td e\n" },
        { "game characters as UTF-8", "\x01\x7f\xff", "\xc3\x80\xc3\x9c\xd2\x91\n" },
        { "empty line", "", "\n" },
    };
    for(const auto &c : cases) EXPECT_EQ(consoleoutput(c.text), c.expected) << c.name;
}

TEST(serverconsole, alinelongerthanonebufferiswrittenwhole)
{
    // 510 characters of two UTF-8 bytes each need more than one 512-byte piece.
    std::string text(510, '\x01');
    std::string expected;
    for(int i = 0; i < 510; i++) expected += "\xc3\x80";
    EXPECT_EQ(consoleoutput(text), expected + "\n");
}

namespace
{
    // A dedicated server started by `shellmain` in a child process, its
    // standard output on a pipe, from a data folder of its own.
    struct dedicatedchild
    {
        pid_t pid = -1;
        int out = -1;
        std::string output;

        explicit dedicatedchild(const std::string &serverinit)
        {
            std::string root = testing::TempDir() + "serverwindow_" + std::to_string(getpid()) + "/";
            std::string home = root + "home/";
            EXPECT_EQ(system(("rm -rf '" + root + "' && mkdir -p '" + home + "'").c_str()), 0);
            std::ofstream(home + "server-init.cfg") << serverinit;
            int fds[2];
            EXPECT_EQ(pipe(fds), 0);
            fflush(stdout);
            pid = fork();
            if(pid == 0)
            {
                dup2(fds[1], STDOUT_FILENO);
                close(fds[0]);
                close(fds[1]);
                if(chdir(root.c_str()) != 0) _exit(99);
                std::vector<std::string> args = { "glimmerhavn", "-q" + home, "-d" };
                std::vector<char *> argv;
                for(std::string &a : args) argv.push_back(&a[0]);
                argv.push_back(nullptr);
                shellmain(int(args.size()), argv.data());
                _exit(98);
            }
            close(fds[1]);
            out = fds[0];
        }
        ~dedicatedchild()
        {
            if(pid > 0)
            {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            if(out >= 0) close(out);
        }

        // Reads until the text appeared or the time ran out.
        bool waitfor(const std::string &text, int millis = 10000)
        {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
            while(output.find(text) == std::string::npos)
            {
                int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
                if(left <= 0) return false;
                pollfd p = { out, POLLIN, 0 };
                if(poll(&p, 1, left) <= 0) continue;
                char buf[4096];
                ssize_t n = read(out, buf, sizeof(buf));
                if(n <= 0) return false;
                output.append(buf, size_t(n));
            }
            return true;
        }

        // Sends the signal and returns the exit status (-1 when it did not
        // exit normally within five seconds).
        int stop(int sig)
        {
            kill(pid, sig);
            for(int i = 0; i < 500; i++)
            {
                int status = 0;
                if(waitpid(pid, &status, WNOHANG) == pid)
                {
                    pid = -1;
                    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                }
                usleep(10000);
            }
            return -1;
        }
    };
}

TEST(dedicatedserver, runsinitsloopandstopscleanlyonsignals)
{
    const char *started = "dedicated server started, waiting for clients...\n";
    for(int sig : { SIGTERM, SIGINT, SIGHUP })
    {
        dedicatedchild server("echo \"player ^f3Ærø^f7 says^nhi\"\n");
        ASSERT_TRUE(server.waitfor(started)) << strsignal(sig) << ": " << server.output;
        EXPECT_EQ(server.stop(sig), 0) << strsignal(sig);
        server.waitfor("never printed", 200);
        // The line from "server-init.cfg" comes first, colour codes dropped
        // and the embedded line break blanked; nothing else reaches the
        // terminal before the start line.
        EXPECT_EQ(server.output.substr(0, server.output.find(started) + strlen(started)),
                  std::string("player \xc3\x86r\xc3\xb8 says hi\n") + started) << strsignal(sig);
        EXPECT_EQ(server.output.find('\f'), std::string::npos);
    }
}
