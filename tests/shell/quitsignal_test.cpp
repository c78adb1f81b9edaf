// Stop signals in a child process: the first only asks, a poll before the
// configuration ran does not quit, and a second signal soon after ends the
// process by that signal with the terminal's settings given back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "shell/quitsignal.h"

TEST(quitsignals, asecondsignalendsatonceandgivesbacktheterminal)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slavename = ptsname(master);
    int slave = open(slavename.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios start;
    ASSERT_EQ(tcgetattr(slave, &start), 0);
    ASSERT_TRUE(start.c_lflag & ECHO);

    for(int sig : { SIGTERM, SIGINT })
    {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if(pid == 0)
        {
            dup2(slave, STDIN_FILENO);
            installquitsignals();
            // Something changes the terminal while the program runs.
            termios raw = start;
            raw.c_lflag &= ~(ECHO | ICANON);
            tcsetattr(STDIN_FILENO, TCSANOW, &raw);
            raise(sig);
            // Asked, but the configuration has not run: no quit yet.
            pollquitsignal();
            char alive = quitsignalled ? 'y' : 'n';
            if(write(report[1], &alive, 1) != 1) _exit(3);
            raise(sig);
            _exit(4);
        }
        close(report[1]);
        char alive = 0;
        EXPECT_EQ(read(report[0], &alive, 1), 1);
        close(report[0]);
        EXPECT_EQ(alive, 'y') << strsignal(sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig) << " status " << status;
        termios after;
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_TRUE(after.c_lflag & ECHO) << strsignal(sig);
        EXPECT_TRUE(after.c_lflag & ICANON) << strsignal(sig);
    }
    close(slave);
    close(master);
}

TEST(quitsignals, sigintduringascriptisspentonthescript)
{
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if(pid == 0)
    {
        installquitsignals();
        scriptrunning = 1;
        raise(SIGINT);
        // Before the script's next step takes it, a quit poll (the script
        // engine polls right after its stop check) sees no quit.
        char seen[6] = { quitsignalled ? 'q' : '-', scriptinterrupted ? 'i' : '-', 0, 0, 0, 0 };
        passonscriptinterrupt();
        seen[2] = takescriptinterrupt() ? 't' : '-';
        seen[3] = quitsignalled ? 'q' : '-';
        // Taken: the next one is a first signal again, not the second of a pair.
        raise(SIGINT);
        seen[4] = scriptinterrupted ? 'i' : '-';
        if(write(report[1], seen, 5) != 5) _exit(3);
        // Not taken: the one after it ends the process.
        raise(SIGINT);
        _exit(4);
    }
    close(report[1]);
    char seen[6] = {};
    EXPECT_EQ(read(report[0], seen, 5), 5);
    close(report[0]);
    EXPECT_STREQ(seen, "-it-i");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
}

TEST(quitsignals, aninterruptnoscripttookbecomesthequit)
{
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if(pid == 0)
    {
        installquitsignals();
        scriptrunning = 1;
        raise(SIGINT);
        // While the script runs the interrupt stays its own.
        passonscriptinterrupt();
        char seen[4] = { quitsignalled ? 'q' : '-', 0, 0, 0 };
        // The script ended before its next step: the quit goes ahead.
        scriptrunning = 0;
        passonscriptinterrupt();
        seen[1] = quitsignalled ? 'q' : '-';
        seen[2] = scriptinterrupted ? 'i' : '-';
        if(write(report[1], seen, 3) != 3) _exit(3);
        _exit(0);
    }
    close(report[1]);
    char seen[4] = {};
    EXPECT_EQ(read(report[0], seen, 3), 3);
    close(report[0]);
    EXPECT_STREQ(seen, "-q-");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
