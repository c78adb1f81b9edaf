/*
 * Bakes a saved map by running the game on a copy of it and taking back the file that run saves.
 * The map and its configuration are copied into a fresh scratch home, the program runs there as a
 * child process, and its log and saved map decide whether the bake counts. The original is
 * overwritten only after those checks, so an earlier failure leaves it as it was. The program path
 * and extra package folders are shared state, to be set before the bake that needs them.
 */
#include "pvsbake.h"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shared/files.h"

namespace genmap
{
    namespace
    {
        std::string program;
        std::vector<std::string> packagefolders;

        std::string folderof(const std::string &path)
        {
            size_t slash = path.rfind('/');
            return slash == std::string::npos ? "." : path.substr(0, slash);
        }

        // Swaps the last part of this executable's own path: /opt/bin/genmap gives
        // /opt/bin/glimmerhavn. If the link cannot be read, the bare name is left, which execv
        // looks for in the current folder, not along PATH.
        std::string defaultprogram()
        {
            char self[PATH_MAX];
            // readlink adds no terminator, so one byte is held back for it.
            ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
            if(n <= 0) return "glimmerhavn";
            self[n] = '\0';
            return folderof(self) + "/glimmerhavn";
        }

        bool readwhole(const std::string &path, std::string &out)
        {
            std::ifstream in(path, std::ios::binary);
            if(!in) return false;
            std::ostringstream s;
            s << in.rdbuf();
            out = s.str();
            return bool(in) || in.eof();
        }

        bool writewhole(const std::string &path, const std::string &data)
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(data.data(), std::streamsize(data.size()));
            // Closing flushes the buffered data, so a write that fails only then still shows in
            // the stream state tested below.
            out.close();
            return bool(out);
        }

        // Runs args[0] with args, standard output and errors discarded, on
        // SDL's offscreen video and dummy audio; its exit status, or -1.
        int run(std::vector<std::string> args)
        {
            // The child inherits a copy of unflushed output; without these flushes it could be
            // written twice.
            fflush(stdout);
            fflush(stderr);
            pid_t pid = fork();
            if(pid < 0) return -1;
            if(!pid)
            {
                setenv("SDL_VIDEODRIVER", "offscreen", 1);
                setenv("SDL_AUDIODRIVER", "dummy", 1);
                // The instrumented build's leak checker would fail the
                // program's exit for what the loaded map keeps until then.
                setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
                if(!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(95);
                std::vector<char *> argv;
                for(std::string &a : args) argv.push_back(&a[0]);
                argv.push_back(nullptr);
                execv(argv[0], argv.data());
                // Reached only when execv fails. _exit skips the exit handlers and buffers
                // inherited from the parent, which sees 96 as a failed run.
                _exit(96);
            }
            int status = 0;
            if(waitpid(pid, &status, 0) != pid) return -1;
            // A child ended by a signal has no exit status and gives -1.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }

    void setbakeprogram(const char *path) { program = path; }
    void addbakepackagefolder(const char *path) { packagefolders.push_back(path); }

    bool bakepvs(const char *name)
    {
        if(program.empty()) program = defaultprogram();
        // mkdtemp fills in the X's in place, so this must be a writable array.
        char scratch[] = "/tmp/genmap-pvs-XXXXXX";
        if(!mkdtemp(scratch))
        {
            fprintf(stderr, "genmap: could not make a scratch folder for the visibility bake\n");
            return false;
        }
        std::string home = std::string(scratch) + "/", map = std::string("packages/base/") + name + ".ogz";
        std::string cfg = std::string("packages/base/") + name + ".cfg";
        // The saved map and its configuration go into the program's own
        // home, which it reads before any package folder.
        std::string mapdata, cfgdata;
        const char *from = locatefile(map.c_str(), "e");
        // Kept as the place the baked map is written back to.
        std::string mappath = from ? from : "";
        bool ok = from && readwhole(mappath, mapdata);
        const char *cfgfrom = ok ? locatefile(cfg.c_str(), "e") : nullptr;
        ok = ok && cfgfrom && readwhole(cfgfrom, cfgdata);
        ok = ok && !system(("mkdir -p '" + home + "packages/base'").c_str());
        ok = ok && writewhole(home + map, mapdata) && writewhole(home + cfg, cfgdata);
        if(!ok) fprintf(stderr, "genmap: could not hand %s to the visibility bake\n", name);

        std::string log, baked;
        if(ok)
        {
            std::vector<std::string> args = {program, "-q" + home, "-glog.txt", "-t0", "-w320", "-h240"};
            for(const std::string &k : packagefolders) args.push_back("-k" + k);
            args.push_back(std::string("-l") + name);
            args.push_back(std::string("-xsavebak 0; genpvs; savemap ") + name + "; quit");
            int status = run(args);
            readwhole(home + "log.txt", log);
            // A zero exit status is not enough. The handed-in copy already sits at this path, so
            // reading it proves nothing; the log line shows that a save took place. A missing log
            // stays empty and fails here too.
            if(status != 0 || log.find("unique view cells") == std::string::npos ||
               log.find("wrote map file " + map) == std::string::npos || !readwhole(home + map, baked))
            {
                fprintf(stderr, "genmap: the visibility bake of %s by %s failed (status %d):\n%s", name, program.c_str(),
                        status, log.c_str());
                ok = false;
            }
        }
        if(ok && !writewhole(mappath, baked))
        {
            fprintf(stderr, "genmap: could not write map %s\n", name);
            ok = false;
        }
        if(ok) printf("baked the visibility sets of %s\n", name);
        // Runs after success and failure alike; its result does not change what is returned.
        if(system(("rm -rf '" + home + "'").c_str())) {}
        return ok;
    }
}
