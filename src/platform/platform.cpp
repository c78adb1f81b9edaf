/*
 * Wraps the Linux process, memory, path and file calls that the program needs in free functions
 * that hold no state between calls. Most failures come back as false, null or an empty string,
 * without the reason. Files are replaced in two steps: the caller writes the new contents under
 * another name, and replacefile flushes them and renames them over the old file. Error boxes
 * appear only when a display is configured and the run is not marked as unattended.
 */
#include "platform/platform.h"

#include <SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform
{
    std::string userfolder()
    {
        const char *home = getenv("HOME");
        return home ? home : "";
    }

    void keeplibrariesloaded()
    {
        // A load of an object already loaded only counts it once more.
        dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *) {
                // The handle is dropped on purpose: the extra count is never given back, so a
                // later dlclose elsewhere cannot unload the library. The main program reports an
                // empty name and is skipped.
                if(info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
                return 0;
            },
            nullptr);
    }

    void endprocess(int code)
    {
        // _exit skips exit handlers and stdio flushing, so buffered output would be lost without
        // this.
        fflush(nullptr);
        if(leakchecked) exit(code);
        _exit(code);
    }

    void *takefreshpages(size_t bytes)
    {
        // MAP_POPULATE asks for the pages up front, so first use need not fault them in one by
        // one. They start zeroed and go back through freefreshpages with the same size.
        void *mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        return mem == MAP_FAILED ? nullptr : mem;
    }

    void freefreshpages(void *mem, size_t bytes)
    {
        if(mem) munmap(mem, bytes);
    }

    std::string defaulthomefolder()
    {
        std::string base;
        const char *xdg = getenv("XDG_DATA_HOME");
        // A relative XDG_DATA_HOME is ignored in favour of HOME. A HOME of "/" is stripped to
        // nothing and gives "/.local/share".
        if(xdg && xdg[0] == '/') base = xdg;
        else
        {
            std::string home = userfolder();
            if(home.empty()) return "";
            while(!home.empty() && home.back() == '/') home.pop_back();
            base = home + "/.local/share";
        }
        while(base.size() > 1 && base.back() == '/') base.pop_back();
        base += '/';
        return base + "glimmerhavn/";
    }

    std::string executablepath()
    {
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
        if(n <= 0) return "";
        // readlink writes no terminator, so the length has to come from its return value.
        return std::string(buf, size_t(n));
    }

    std::string canonicalpath(const char *path)
    {
        char *full = realpath(path, nullptr);
        if(!full) return "";
        std::string out = full;
        free(full);
        return out;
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
        // A folder that is already there counts as success, but a plain file of that name does
        // not.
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
            // Some file systems leave the type unknown, and a link has to be followed to learn
            // whether it leads to a folder; both cost an extra stat.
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

    // Flushes a file or folder to the disk; false when it cannot be opened
    // or flushed.
    static bool syncpath(const char *path, int flags)
    {
        int fd = open(path, flags | O_CLOEXEC);
        if(fd < 0) return false;
        bool ok = fsync(fd) == 0;
        // close comes first in the test so that the descriptor is released even when fsync failed.
        return close(fd) == 0 && ok;
    }

    static std::string folderof(const char *path)
    {
        std::string folder = path;
        size_t slash = folder.rfind('/');
        // "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
        return slash == std::string::npos ? "." : slash ? folder.substr(0, slash) : "/";
    }

    bool replacefile(const char *from, const char *to)
    {
        // The data must reach the disk before the rename; otherwise a crash could leave the new
        // name on incomplete contents.
        if(!syncpath(from, O_RDONLY) || rename(from, to) != 0) return false;
        // Some file systems cannot flush a folder; the rename has happened.
        syncpath(folderof(to).c_str(), O_RDONLY | O_DIRECTORY);
        return true;
    }

    bool samecontents(const char *a, const char *b)
    {
        int fa = open(a, O_RDONLY | O_CLOEXEC);
        if(fa < 0) return false;
        int fb = open(b, O_RDONLY | O_CLOEXEC);
        if(fb < 0)
        {
            close(fa);
            return false;
        }
        struct stat sa, sb;
        bool same = !fstat(fa, &sa) && !fstat(fb, &sb) && S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) &&
                    sa.st_size == sb.st_size && (sa.st_mode & 07777) == (sb.st_mode & 07777);
        char bufa[16384], bufb[16384];
        while(same)
        {
            ssize_t got = read(fa, bufa, sizeof(bufa));
            if(got <= 0)
            {
                // Both ended together: the sizes agreed.
                same = got == 0 && read(fb, bufb, 1) == 0;
                break;
            }
            ssize_t have = 0;
            // read may return less than asked, so b is read until it matches the size of a's
            // block.
            while(have < got)
            {
                ssize_t more = read(fb, bufb + have, size_t(got - have));
                if(more <= 0) break;
                have += more;
            }
            same = have == got && !memcmp(bufa, bufb, size_t(got));
        }
        close(fa);
        close(fb);
        return same;
    }

    bool copyfile(const char *from, const char *to)
    {
        // A hard link makes both names share one file, so a later write in place through either
        // shows in both. Like the O_EXCL copy below, it fails when the target exists, so nothing
        // is overwritten.
        if(link(from, to) == 0) return true;
        int in = open(from, O_RDONLY | O_CLOEXEC);
        if(in < 0) return false;
        int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        bool ok = out >= 0;
        char buf[65536];
        while(ok)
        {
            ssize_t got = read(in, buf, sizeof(buf));
            if(got <= 0)
            {
                ok = got == 0;
                break;
            }
            for(ssize_t done = 0; ok && done < got;)
            {
                ssize_t put = write(out, buf + done, size_t(got - done));
                if(put <= 0) ok = false;
                else done += put;
            }
        }
        if(out >= 0)
        {
            if(fsync(out) != 0) ok = false;
            if(close(out) != 0) ok = false;
        }
        close(in);
        // A partial copy is removed, but only if this call created it; a target that was already
        // there stays.
        if(!ok && out >= 0) unlink(to);
        return ok;
    }

    bool unattended()
    {
        const char *t = getenv("GLIMMERHAVN_TESTING");
        // A value starting with 0 counts as unset, and the check then still falls through to CI.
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
