// The start-up every fuzz harness runs once, before its first input: the
// steps the program takes before it opens a window (identifier table, clocks,
// server log, the "-q" pre-pass naming the home folder), with a home folder
// of its own in the temporary folder, which is also the working folder, so
// that nothing an input makes the program write lands in the source tree.
// Harnesses that need the world or the standard scripts ask for them.
#pragma once

#include <ftw.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "game/players.h"
#include "game/session.h"
#include "models/model.h"
#include "net/serverlog.h"
#include "script/script.h"
#include "shared/files.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "world/worldops.h"

namespace fuzz
{
    inline std::string home;   // ends with '/'

    inline void removehome()
    {
        if(home.empty()) return;
        nftw(home.c_str(), [] (const char *path, const struct stat *, int, struct FTW *) { return remove(path); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }

    // Empties the home folder, which stays: for harnesses whose inputs write
    // files of any name, so that no input sees what earlier ones left (a
    // folder that fills up across a run would make later inputs slow for
    // no fault of their own).
    inline void emptyhome()
    {
        nftw(home.c_str(),
             [] (const char *path, const struct stat *, int, struct FTW *ftw) { return ftw->level ? remove(path) : 0; }, 16,
             FTW_DEPTH | FTW_PHYS);
    }

    // withplayer: the local player the program has before any map loads,
    // with the client's state and the model names its map changes queue
    // returned at exit.
    enum { withworld = 1, withstdlib = 2, withplayer = 4 };

    inline void start(int needs = 0)
    {
        setenv("GLIMMERHAVN_TESTING", "1", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        const char *tmp = getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/glimmerhavn-fuzz-XXXXXX";
        if(!mkdtemp(&templ[0])) abort();
        home = templ + "/";
        atexit(removehome);
        if(chdir(home.c_str())) abort();

        initargidents();
        resetclocks();
        openserverlog(nullptr);
        initphase = 3;
        std::string homeopt = "-q" + home;
        char progname[] = "glimmerhavn";
        char *argv[] = { progname, &homeopt[0], nullptr };
        prepassoptions(2, argv);
        initphase = 0;
        if(!homefolder()[0]) abort();
        if(needs & withstdlib && !runscriptfile(GLIMMERHAVN_SOURCE "/data/stdlib.cfg", false)) abort();
        if(needs & withworld)
        {
            createemptymap(0, true, nullptr, false);
            // The entities of the last map are freed before the entity list
            // itself goes at exit, so the leak checker sees no lost entity.
            atexit(clearmapstate);
        }
        if(needs & withplayer)
        {
            game::createlocalplayer();
            atexit(clearmodelpreloads);
            atexit([] { game::resetonleave(true); });
        }
    }

    // Writes the bytes to a file below the home folder (folders made).
    inline std::string writehomefile(const char *name, const void *data, size_t size);

    // Writes a zip archive below the home folder holding one stored member:
    // the bytes under the member's name, for harnesses that read files the
    // way the program reads them from a map pack.
    inline std::string writestoredzip(const char *zipname, const char *member, const void *data, size_t size)
    {
        std::string z;
        auto put16 = [&z](unsigned v) { z += char(v & 0xFF); z += char(v >> 8 & 0xFF); };
        auto put32 = [&](unsigned long v) { put16(unsigned(v & 0xFFFF)); put16(unsigned(v >> 16 & 0xFFFF)); };
        unsigned long crc = crc32(0, static_cast<const Bytef *>(data), uInt(size));
        unsigned namelen = unsigned(strlen(member));
        auto header = [&](bool central) {
            put32(central ? 0x02014b50 : 0x04034b50);
            if(central) put16(20);
            put16(20);
            put16(0);   // flags
            put16(0);   // stored
            put16(0);
            put16(0);   // time and date
            put32(crc);
            put32(size);
            put32(size);
            put16(namelen);
            put16(0);
            if(central)
            {
                put16(0);
                put16(0);
                put16(0);
                put32(0);
                put32(0);   // the local header's offset
            }
            z += member;
        };
        header(false);
        z.append(static_cast<const char *>(data), size);
        size_t dir = z.size();
        header(true);
        size_t dirsize = z.size() - dir;
        put32(0x06054b50);
        put16(0);
        put16(0);
        put16(1);
        put16(1);
        put32(dirsize);
        put32(dir);
        put16(0);
        return writehomefile(zipname, z.data(), z.size());
    }

    inline std::string writehomefile(const char *name, const void *data, size_t size)
    {
        const char *path = locatefile(name, "w");
        if(!path) abort();
        std::string p = path;
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char *>(data), std::streamsize(size));
        return p;
    }
}
