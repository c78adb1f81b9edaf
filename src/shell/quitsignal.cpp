// Stop signals: an orderly quit at the next poll, or at once on the second.
#include "shell/quitsignal.h"

#include <SDL.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "shell/window.h"


namespace
{
    // Written by the handler (the stop signals are blocked while it runs, so
    // it never interrupts itself) and start-up only.
    volatile sig_atomic_t quitallowed = 0, signalseen = 0;
    volatile long firstsignalmillis = 0;
    termios startterminal;
    bool haveterminal = false;

    long monotonicmillis()
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }

    [[noreturn]] void exitnow(int sig)
    {
        // Should the display's lock be held by the code the signal
        // interrupted, the brightness call would never return: the alarm's
        // default action then ends the process all the same.
        alarm(2);
        if(haveterminal)
        {
            // From a background process group the change would stop the
            // process instead, unless SIGTTOU is blocked.
            sigset_t tty;
            sigemptyset(&tty);
            sigaddset(&tty, SIGTTOU);
            sigprocmask(SIG_BLOCK, &tty, nullptr);
            tcsetattr(STDIN_FILENO, TCSANOW, &startterminal);
        }
        cleargamma();
        // End by the signal itself, so that the parent sees why.
        signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(sig);
        _exit(128 + sig);
    }

    void stophandler(int sig)
    {
        long now = monotonicmillis();
        // A signal a script took (the flag is down again) leaves the next
        // one a first.
        if(signalseen && (quitsignalled || scriptinterrupted) && now - firstsignalmillis <= quitsignalgrace * 1000L)
            exitnow(sig);
        signalseen = 1;
        firstsignalmillis = now;
        // Exactly one flag: a poll between the script's stop check and its
        // quit poll must not take a script's interrupt for a quit.
        if(sig == SIGINT && scriptrunning) scriptinterrupted = 1;
        else quitsignalled = 1;
    }
}

void addquitsignal(int sig)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = stophandler;
    sigemptyset(&sa.sa_mask);
    for(int s : { SIGINT, SIGTERM, SIGHUP }) sigaddset(&sa.sa_mask, s);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

void installquitsignals()
{
    haveterminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &startterminal) == 0;
    // SDL would turn the signals into a quit event that a busy loop never sees.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    addquitsignal(SIGINT);
    addquitsignal(SIGTERM);
}

void allowquitsignal() { quitallowed = 1; }

void handlequitsignal()
{
    if(!quitsignalled || !quitallowed) return;
    // Polls inside the quit itself must not start it again.
    quitsignalled = 0;
    quitallowed = 0;
    quit();
}
static bool quitsignalhookset = setquitsignalhook(handlequitsignal);
