#include "platform/platform.h"

#include <SDL.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform
{
    std::string userfolder()
    {
        const char *home = getenv("HOME");
        return home ? home : "";
    }

    std::string defaulthomefolder()
    {
        std::string base;
        const char *xdg = getenv("XDG_DATA_HOME");
        if(xdg && xdg[0] == '/') base = xdg;
        else
        {
            std::string home = userfolder();
            if(home.empty()) return "";
            base = home + "/.local/share";
        }
        if(base.back() != '/') base += '/';
        return base + "glimmerhavn/";
    }

    bool isfolder(const char *path)
    {
        struct stat st;
        return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    }

    bool exists(const char *path)
    {
        struct stat st;
        return stat(path, &st) == 0;
    }

    bool makefolder(const char *path)
    {
        if(mkdir(path, 0777) == 0) return true;
        return errno == EEXIST && isfolder(path);
    }

    bool listfolder(const char *path, std::vector<folderentry> &entries)
    {
        DIR *d = opendir(path);
        if(!d) return false;
        std::string prefix = path;
        if(!prefix.empty() && prefix.back() != '/') prefix += '/';
        while(dirent *e = readdir(d))
        {
            if(e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
            bool folder;
            if(e->d_type == DT_DIR) folder = true;
            else if(e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) folder = isfolder((prefix + e->d_name).c_str());
            else folder = false;
            entries.push_back({e->d_name, folder});
        }
        closedir(d);
        return true;
    }

    bool removefile(const char *path)
    {
        return unlink(path) == 0;
    }

    bool replacefile(const char *from, const char *to)
    {
        return rename(from, to) == 0;
    }

    bool unattended()
    {
        const char *t = getenv("GLIMMERHAVN_TESTING");
        if(t && t[0] && t[0] != '0') return true;
        const char *ci = getenv("CI");
        return ci && ci[0] && ci[0] != '0';
    }

    void errorbox(const char *title, const char *text)
    {
        if(unattended()) return;
        // No display, no box: a headless server must never block on one.
        const char *display = getenv("DISPLAY"), *wayland = getenv("WAYLAND_DISPLAY");
        if((!display || !display[0]) && (!wayland || !wayland[0])) return;
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
    }
}
