#include "shell/fatal.h"

#include <SDL.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "shared/channel.h"
#include "shared/serverlog.h"
#include "shared/strings.h"
#include "shell/window.h"

// The shell's error window for the channel's fatal errors: it gives the mouse
// and the display back to the desktop, shuts SDL down and shows the message in
// a box.
static void errorwindow(const char *text)
{
    if(SDL_WasInit(SDL_INIT_VIDEO))
    {
        SDL_ShowCursor(SDL_ENABLE);
        SDL_SetRelativeMouseMode(SDL_FALSE);
        if(screen) SDL_SetWindowGrab(screen, SDL_FALSE);
        cleargamma();
    }
    SDL_Quit();
    platform::errorbox("Vorn 2: Glimmerhavn fatal error", text);
}
static bool errorwindowregistered = setfatalwindow(errorwindow);

// ---------------------------------------------------------------------------
// The crash guard. Everything the handler needs is prepared at install time:
// the alternate stack, the program's path and load address, the symboliser's
// path. The handler itself only uses write, read, fork, execve, waitpid,
// backtrace (warmed up at install so it does not allocate) and _exit.

enum { crashmaxframes = 32, crashreportsize = 4096 };

static bool crashguardinstalled = false;
static char crashstack[1 << 16];
static char exepath[1024];
static char symboliser[] = "/usr/bin/addr2line";
static bool hassymboliser = false;
static uintptr_t exebase = 0;
static char crashreport[crashreportsize];
static int crashlen = 0;

static void crashappend(const char *s, size_t n)
{
    if(n > size_t(crashreportsize - 1 - crashlen)) n = size_t(crashreportsize - 1 - crashlen);
    memcpy(crashreport + crashlen, s, n);
    crashlen += int(n);
    crashreport[crashlen] = '\0';
}
static void crashappend(const char *s) { crashappend(s, strlen(s)); }

static char *hexdigits(char *end, unsigned long long v)
{
    *--end = '\0';
    do { *--end = "0123456789abcdef"[v & 15]; v >>= 4; } while(v);
    return end;
}

static void crashappendhex(unsigned long long v)
{
    char buf[24];
    crashappend("0x");
    crashappend(hexdigits(buf + sizeof(buf), v));
}

static void crashappenddec(long v)
{
    char buf[24], *p = buf + sizeof(buf);
    bool neg = v < 0;
    unsigned long u = neg ? 0UL - (unsigned long)v : (unsigned long)v;
    *--p = '\0';
    do { *--p = char('0' + u % 10); u /= 10; } while(u);
    if(neg) *--p = '-';
    crashappend(p);
}

// The symboliser prints two lines per address: the function, then
// "file:line" (sometimes followed by " (discriminator n)"). Frames without a
// function name are skipped; an unknown file or line is shown as "??" and 0.
static void crashappendframes(char *out, int len)
{
    char *p = out, *end = out + len;
    while(p < end)
    {
        char *func = p;
        while(p < end && *p != '\n') p++;
        if(p >= end) break;
        *p++ = '\0';
        char *loc = p;
        while(p < end && *p != '\n') p++;
        if(p < end) *p++ = '\0';
        else *p = '\0';
        if(!func[0] || !strcmp(func, "??")) continue;
        char *paren = strstr(loc, " (");
        if(paren) *paren = '\0';
        char *colon = strrchr(loc, ':');
        long line = 0;
        if(colon)
        {
            *colon = '\0';
            for(char *d = colon + 1; *d >= '0' && *d <= '9'; d++) line = line * 10 + (*d - '0');
        }
        const char *file = strrchr(loc, '/');
        file = file ? file + 1 : loc;
        crashappend(func);
        crashappend(" - ");
        crashappend(file[0] ? file : "??");
        crashappend(" [");
        crashappenddec(line);
        crashappend("]\n");
    }
}

// Runs the symboliser on the program's own frames and appends its answer.
static void symbolise(void *const *frames, int count)
{
    static char addrtext[crashmaxframes][24];
    static char *argv[crashmaxframes + 6];
    static char output[crashreportsize];
    int argc = 0;
    argv[argc++] = symboliser;
    argv[argc++] = const_cast<char *>("-f");
    argv[argc++] = const_cast<char *>("-C");
    argv[argc++] = const_cast<char *>("-e");
    argv[argc++] = exepath;
    int firstaddr = argc;
    for(int i = 0; i < count && i < crashmaxframes; i++)
    {
        uintptr_t pc = uintptr_t(frames[i]);
        // Return addresses point behind the call: step back into it.
        if(i > 0) pc--;
        if(pc < exebase) continue;
        char *h = hexdigits(addrtext[i] + sizeof(addrtext[i]) - 2, pc - exebase);
        *--h = 'x';
        *--h = '0';
        argv[argc++] = h;
    }
    argv[argc] = nullptr;
    if(argc == firstaddr || !hassymboliser) return;

    int fds[2];
    if(pipe(fds) < 0) return;
    // A bare clone rather than fork: fork first takes the allocator's locks
    // for its child, and a crash inside the allocator (a damaged heap) holds
    // them, so the report would wait forever.
    pid_t child = pid_t(syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr));
    if(child == 0)
    {
        dup2(fds[1], 1);
        int nul = open("/dev/null", O_WRONLY);
        if(nul >= 0) dup2(nul, 2);
        close(fds[0]);
        char *envp[] = { nullptr };
        execve(symboliser, argv, envp);
        _exit(127);
    }
    close(fds[1]);
    int len = 0;
    if(child > 0)
    {
        for(ssize_t n; len < int(sizeof(output)) - 1 && (n = read(fds[0], output + len, sizeof(output) - 1 - len)) > 0;) len += int(n);
        int status;
        waitpid(child, &status, 0);
    }
    close(fds[0]);
    output[len] = '\0';
    crashappendframes(output, len);
}

static void writeall(int fd, const char *s, int n)
{
    while(n > 0)
    {
        ssize_t w = write(fd, s, size_t(n));
        if(w <= 0) return;
        s += w;
        n -= int(w);
    }
}

static void crashhandler(int sig, siginfo_t *info, void *context)
{
    crashlen = 0;
    crashappend("Vorn 2: Glimmerhavn Linux signal: ");
    crashappendhex((unsigned long long)sig);
    crashappend(" [");
    bool hasaddr = info && (sig == SIGSEGV || sig == SIGBUS);
    if(hasaddr) crashappendhex((unsigned long long)uintptr_t(info->si_addr));
    else crashappend("-1");
    crashappend("]\n\n");

    // Frames: the faulting instruction first, then its callers as the walk
    // sees them past the handler and the signal trampoline.
    void *frames[crashmaxframes + 8];
    int count = backtrace(frames, crashmaxframes + 8);
    void *pc = nullptr;
#if defined(__x86_64__)
    if(context) pc = (void *)static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
    if(context) pc = (void *)static_cast<ucontext_t *>(context)->uc_mcontext.pc;
#else
    (void)context;
#endif
    int first = 0;
    if(pc)
    {
        for(int i = 0; i < count; i++) if(frames[i] == pc) { first = i; break; }
        if(!first)
        {
            // The walk did not see the faulting frame: put it in front of the
            // callers that follow the trampoline.
            first = count > 2 ? 1 : 0;
            frames[first] = pc;
        }
    }
    symbolise(frames + first, count - first);

    FILE *log = getserverlogfile();
    if(log) writeall(fileno(log), crashreport, crashlen);
    writeall(2, crashreport, crashlen);
    _exit(1);
}

static int findexebase(dl_phdr_info *info, size_t, void *)
{
    // The first object is the program itself.
    exebase = uintptr_t(info->dlpi_addr);
    return 1;
}

void installcrashguard()
{
    if(crashguardinstalled) return;
    crashguardinstalled = true;

    ssize_t n = readlink("/proc/self/exe", exepath, sizeof(exepath) - 1);
    exepath[n > 0 ? n : 0] = '\0';
    hassymboliser = exepath[0] && access(symboliser, X_OK) == 0;
    dl_iterate_phdr(findexebase, nullptr);
    // The first walk loads the unwinder, which allocates: do it now.
    void *warm[4];
    backtrace(warm, 4);

    stack_t ss;
    memset(&ss, 0, sizeof(ss));
    ss.ss_sp = crashstack;
    ss.ss_size = sizeof(crashstack);
    sigaltstack(&ss, nullptr);

    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = crashhandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for(int sig : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT }) sigaction(sig, &sa, nullptr);
}
