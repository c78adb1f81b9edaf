// Start-up: the command line, the start-up phases and the order in which the
// subsystems come up.
//
// `shellmain` is the whole program: it reads the options, runs "init.cfg" and
// the engine's and the user's scripts, brings up SDL, the network, the server,
// the window and GL, the console, the world and sound in a fixed order, then
// enters the main loop and never returns. Settings from the command line and
// "init.cfg" must be in place before the window and the sound device open;
// the configuration runs after every subsystem registered its identifiers.
// Main thread only.
#pragma once

#include <string>

#include "physics/physics.h"
#include "shared/containers.h"

struct dynent;

// The start-up phase: 3 while the command line and "init.cfg" are read, 0
// while subsystems come up, 2 while the data scripts and the user's
// configuration run, 1 during the game's after-configuration step, then 0.
// Display and sound settings changed while it is below 3 wait for the apply
// menu.
extern int initphase;
// The local player (the game's entity 0, `localplayer`, physics/physics.h)
// is null until start-up creates it.

// Processor count reported by SDL (1..16); the bakers size their pools by it.
extern int numcpus;

// Arguments the shell does not take itself; the game server reads them.
extern growarray<char *> gameargs;

// Splits a whole command line (program name included) into arguments: blanks
// separate them, double quotes group and are dropped, a backslash right before
// a quote makes it a literal quote. Fills `args` with pointers into the
// returned buffer (the caller frees it with delete[]), followed by a null entry
// that is not an argument.
char *splitcommandline(const char *cmdline, growarray<char *> &args);

// True when an argument from index 1 on begins with the prefix.
bool findarg(int argc, char **argv, const char *prefix);

// What the main pass over the options leaves for later steps of start-up.
struct startoptions
{
    int dedicated = 0;                  // 0 client, 1 listen server, 2+ dedicated
    const char *loadmap = nullptr;      // "-l": map to start at the end of start-up
    const char *initscript = nullptr;   // "-x": script text to run then
    bool headless = false;              // "-e": a client without a display
};

// A client started with "-e": SDL's offscreen video driver (unless
// SDL_VIDEODRIVER names another), so no display is needed, and no frame is
// drawn; the game, the network and the scripts run as usual.
extern bool headlessclient;

// The pre-passes: the first "-q" sets the home folder (without one, the
// user's data folder, `platform::defaulthomefolder`), then the first "-g"
// opens the log file ("log.txt" when the name is empty).
void prepassoptions(int argc, char **argv);
// The main pass over arguments 1..argc-1 by the option table; "-l" arguments
// are normalised in place. Arguments nobody takes go to `gameargs`.
void parseoptions(int argc, char **argv, startoptions &opts);

// The checkout that holds a program file: the nearest folder above it that
// has the engine's data ("data/stdlib.cfg"), ending with '/'; "" when none.
std::string programcontentfolder(const char *programpath);
// Started from any other working folder, the program still finds its own
// content: the checkout of the program file becomes one more package folder,
// after those of "-k". Nothing happens when the working folder is that
// checkout or the program file lies in none.
void addprogramcontent(const char *programpath);

// The program: start-up, then the main loop. Returns only if the loop ends.
// `programpath` is the program file (the real program passes its own; tests
// that run start-up inside a test program pass none, so that only their own
// data set is found).
int shellmain(int argc, char **argv, const char *programpath = nullptr);
