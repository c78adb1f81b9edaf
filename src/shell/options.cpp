// The command line: splitting it into arguments and the start-up options.
#include "shell/startup.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "net/server.h"
#include "net/serverlog.h"
#include "platform/platform.h"
#include "shared/files.h"
#include "shell/window.h"
#include "ui/console.h"

// Turns the command line into start-up settings in two passes. The first, prepassoptions, settles
// the home folder and opens the log; parseoptions then walks the same arguments, only reporting
// that folder, and stores the window, server and start-up choices. What neither it nor the
// server's parser recognises lands in gameargs, which holds pointers into the argument strings, so
// those must outlive it. Separately, addprogramcontent finds the content folder by climbing from
// the program's path.
growarray<char *> gameargs;

// The arguments point into the returned buffer, so the caller must keep it while they are in use
// and release it with delete[]. A closing null entry is added to args as well: the line `a "b c"`
// yields a, b c and null, three entries.
char *splitcommandline(const char *cmdline, growarray<char *> &args)
{
    // Quotes are dropped and separators not copied, so the arguments with
    // their terminators never need more than the line's length plus one.
    char *buf = new char[strlen(cmdline) + 1], *out = buf;
    const char *in = cmdline;
    for(;;)
    {
        while(isspace(uchar(*in))) in++;
        if(!*in)
        {
            args.add(nullptr);
            return buf;
        }
        args.add(out);
        bool quoted = false;
        while(*in && (quoted || !isspace(uchar(*in))))
        {
            if(*in == '"')
            {
                // The backslash was already copied, so the quote overwrites it in the output and
                // the quoting state stays as it was.
                if(in > cmdline && in[-1] == '\\' && out > buf) out[-1] = '"';
                else quoted = !quoted;
                in++;
            }
            else *out++ = *in++;
        }
        *out++ = '\0';
    }
}

// Matches by prefix, so "-w" also finds "-w800"; the program name at index 0 is skipped.
bool findarg(int argc, char **argv, const char *prefix)
{
    size_t len = strlen(prefix);
    for(int i = 1; i < argc; i++) if(!strncmp(argv[i], prefix, len)) return true;
    return false;
}

void prepassoptions(int argc, char **argv)
{
    bool named = false;
    for(int i = 1; i < argc; i++) if(!strncmp(argv[i], "-q", 2))
    {
        assignhomefolder(&argv[i][2]);
        named = true;
        break;
    }
    // Without a home folder every write would land in the working folder.
    if(!named)
    {
        std::string folder = platform::defaulthomefolder();
        if(!folder.empty()) assignhomefolder(folder.c_str());
    }
    for(int i = 1; i < argc; i++) if(!strncmp(argv[i], "-g", 2))
    {
        const char *name = argv[i][2] ? &argv[i][2] : "log.txt";
        openserverlog(name);
        serverlog("Setting log file: %s", name);
        break;
    }
}

// The map of "-l": the text after the normalised "packages/" when present.
static const char *startmapname(char *arg)
{
    normalizepath(arg);
    const char *pkg = strstr(arg, "packages/");
    return pkg ? pkg + strlen("packages/") : arg;
}

void parseoptions(int argc, char **argv, startoptions &opts)
{
    if(!findarg(argc, argv, "-q") && homefolder()[0]) coninfo("Using home directory: %s", homefolder());
    for(int i = 1; i < argc; i++)
    {
        char *arg = argv[i];
        if(arg[0] != '-')
        {
            gameargs.add(arg);
            continue;
        }
        const char *val = &arg[2];
        switch(arg[1])
        {
            case 'q':
                if(homefolder()[0]) coninfo("Using home directory: %s", homefolder());
                break;
            case 'k':
                if(const char *dir = registerpackagefolder(val)) coninfo("Adding package directory: %s", dir);
                break;
            // Swallowed here so that they do not fall through to the default case; the log of "-g"
            // was opened by prepassoptions.
            case 'g': case 'b': case 'f': case 'r': case 's': case 'v':
                break;
            // Stored as given: the command line bypasses the range checks.
            case 'a': fsaa = atoi(val); break;
            case 't': fullscreen = atoi(val); break;
            case 'z': depthbits = atoi(val); break;
            case 'd':
            {
                int n = atoi(val);
                // A bare "-d" reads as 0 and so gives 2, while "-d1" gives 1.
                opts.dedicated = n <= 0 ? 2 : n;
                break;
            }
            case 'h':
                scr_h = clampvalue(atoi(val), 200, 10000);
                // The whole line is searched, so a width given before or after the height
                // survives; otherwise -1 marks it as not given.
                if(!findarg(argc, argv, "-w")) scr_w = -1;
                break;
            case 'w':
                scr_w = clampvalue(atoi(val), 320, 10000);
                if(!findarg(argc, argv, "-h")) scr_h = -1;
                break;
            case 'l': opts.loadmap = startmapname(arg + 2); break;
            case 'x': opts.initscript = val; break;
            case 'e': opts.headless = true; break;
            default:
                if(!parseserveroption(arg)) gameargs.add(arg);
                break;
        }
    }
}

std::string programcontentfolder(const char *programpath)
{
    std::string folder = programpath ? programpath : "";
    for(;;)
    {
        size_t slash = folder.find_last_of('/');
        if(slash == std::string::npos) return "";
        // Each turn drops one path component: "/opt/game/bin/prog" tries "/opt/game/bin", then
        // "/opt/game", and so on up to the root. A name without a slash finds nothing.
        folder.erase(slash);
        if(platform::exists((folder + "/data/stdlib.cfg").c_str())) return folder + "/";
        if(folder.empty()) return "";
    }
}

void addprogramcontent(const char *programpath)
{
    if(!programpath || !programpath[0]) return;
    std::string folder = programcontentfolder(programpath);
    if(folder.empty()) return;
    std::string content = platform::canonicalpath(folder.c_str()), working = platform::canonicalpath(".");
    // Both paths are in canonical form, so different spellings of the working folder still compare
    // equal and it is not registered again.
    if(content.empty() || content == working) return;
    if(const char *dir = registerpackagefolder(content.c_str())) coninfo("Adding package directory: %s", dir);
}
