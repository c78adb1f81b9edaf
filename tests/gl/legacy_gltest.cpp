// Runs this whole test program a second time in a real GL 2.1 / GLSL 1.20
// context, so that the pre-3.0 paths (client-memory arrays, native quads,
// "#version 120" sources without the prefix macros) are tested too.
#include "glcontext.h"

#include <sys/wait.h>
#include <unistd.h>

TEST(LegacyContext, WholeProgramPassesUnderGL21)
{
    if(gltest::legacycontext()) GTEST_SKIP() << "already the 2.1 run";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if(pid == 0)
    {
        setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
        setenv("MESA_GLSL_VERSION_OVERRIDE", "120", 1);
        char self[] = "/proc/self/exe", filter[] = "--gtest_filter=-LegacyContext.*", brief[] = "--gtest_brief=1";
        char *argv[] = {self, filter, brief, nullptr};
        execv(self, argv);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a test failed in the GL 2.1 context (its output is above)";
}
