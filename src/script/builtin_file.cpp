// Builtins: the clocks, sleep timers, file tests and folder listings, and
// mounting zip archives. Timers run on game time, once a frame from the main
// loop, so they stand still while the game is paused; those that map scripts
// made (override mode) go with the map.
#include "script/builtinlocal.h"
#include "script/scriptlocal.h"

#include "shared/channel.h"
#include "shared/files.h"
#include "shared/runtime.h"
#include "shared/zip.h"

namespace
{
    // One pending delayed command.
    struct sleeptimer
    {
        int delay;       // milliseconds of game time, at least 1
        int start;       // gamemillis when it was made
        int flags;       // identflags in force when it was made
        char *command;   // owned; null while the command runs
    };

    // Program-long: timers in order of creation. Their texts go at exit.
    struct sleeptimerlist
    {
        growarray<sleeptimer> timers;
        ~sleeptimerlist()
        {
            for(sleeptimer &t : timers) delete[] t.command;
        }
    } sleeps;

    // Game time passed since a stamp, right across the int wrap.
    inline int since(int now, int stamp) { return int(uint(now) - uint(stamp)); }
}

ICOMMAND(getmillis, "i", (int *real), returnint(*real ? totalmillis : gamemillis));

ICOMMAND(sleep, "is", (int *delay, char *command), {
    sleeptimer &t = sleeps.timers.add();
    t.delay = maximum(*delay, 1);
    t.start = gamemillis;
    t.flags = identflags;
    t.command = dupstring(command);
});

void runsleeps()
{
    growarray<sleeptimer> &timers = sleeps.timers;
    int now = gamemillis;
    // The length is read again each step: timers made meanwhile are visited
    // too, but their start is now, so none of them is due in this pass.
    for(int i = 0; i < timers.length;)
    {
        sleeptimer &t = timers[i];
        if(since(now, t.start) < t.delay)
        {
            i++;
            continue;
        }
        char *command = t.command;
        t.command = nullptr;
        int oldflags = identflags;
        identflags = t.flags;
        {
            // A map's timer runs on a budget of its own.
            scriptbudget budget(identflags & identoverridden ? "map sleep timer" : nullptr);
            runscript(command);   // may add or clear timers: `t` is stale afterwards
        }
        identflags = oldflags;
        delete[] command;
        // A clearsleep in the command may have shortened or rearranged the
        // list; the entry is ours only while it still has no command.
        if(i < timers.length && !timers[i].command) timers.remove(i);
        else i++;
    }
}

void clearsleep(bool maponly)
{
    growarray<sleeptimer> &timers = sleeps.timers;
    int kept = 0;
    for(int i = 0; i < timers.length; i++)
    {
        sleeptimer &t = timers[i];
        // A running timer's text belongs to runsleeps: drop the entry only.
        if(!t.command) continue;
        if(maponly && !(t.flags & identoverridden)) timers[kept++] = t;
        else delete[] t.command;
    }
    timers.setlength(kept);
}

ICOMMAND(clearsleep, "i", (int *maponly), clearsleep(*maponly != 0 || (identflags & identoverridden) != 0));

// findfile name: 1 when the file is in a mounted archive, relative to the
// working folder, or in the home or a package folder.
ICOMMAND(findfile, "s", (char *name), {
    fixedstring path;
    copybounded(path, name);
    normalizepath(path);
    returnint(findzipfile(path) || pathexists(path) || locatefile(path, "e") ? 1 : 0);
});

// loopfiles name folder extension body: each file of the folder once, found
// on disk or in an archive, without the extension when one is given.
ICOMMAND(loopfiles, "rsse", (ident *id, char *folder, char *ext, codeword *body), {
    if(id->kind != kindalias) return;
    growarray<char *> files;
    collectfiles(folder, ext[0] ? ext : nullptr, files);
    for(int i = files.length - 1; i > 0; i--)
    {
        for(int j = 0; j < i; j++)
        {
            if(strcmp(files[i], files[j])) continue;
            delete[] files[i];
            files[i] = files.last();
            files.pop();
            break;
        }
    }
    loopvariable var(*id);
    for(int i = 0; i < files.length && !scriptstopping(); i++)
    {
        var.setstring(files[i]);
        files[i] = nullptr;
        runforeffect(body);
    }
});

bool refusedinmapsettings(const char *command)
{
    if(!(identflags & identoverridden)) return false;
    conprintf(conmsgerror, "%s is not allowed in map or model settings", command);
    return true;
}

// A map's settings could otherwise mount an archive whose members shadow the
// engine's own scripts for the rest of the session.
ICOMMAND(addzip, "sss", (char *name, char *mount, char *strip), {
    if(refusedinmapsettings("addzip")) return;
    mountzip(name, mount[0] ? mount : nullptr, strip[0] ? strip : nullptr);
});
ICOMMAND(removezip, "s", (char *name), {
    if(refusedinmapsettings("removezip")) return;
    unmountzip(name);
});
