// Operating-system layer.
//
// The game was designed around a desktop OS's services: a documents folder for
// the user's files, file attributes and folder listings, a message box for fatal
// errors, process priority. This header is the only place the rest of the code
// reaches them; on Linux they map onto POSIX and SDL. Paths use '/' throughout.
// Main thread only unless a function says otherwise.
#pragma once

#include <string>
#include <vector>

namespace platform
{
    // The user's own folder ($HOME); "" when the environment has none.
    std::string userfolder();

    // Where the game keeps the user's files when no "-q" option names a home
    // folder: the XDG data folder's "glimmerhavn/", with a trailing '/'.
    std::string defaulthomefolder();

    // The program file's own path (read from /proc/self/exe); "" when unknown.
    std::string executablepath();
    // The absolute path with every link and "." or ".." resolved; "" when it
    // does not exist.
    std::string canonicalpath(const char *path);

    // True when the path names an existing folder / an existing entry of any kind.
    bool isfolder(const char *path);
    bool exists(const char *path);

    // Creates one folder (not its parents). True when it exists afterwards.
    bool makefolder(const char *path);

    // The entries of a folder, without "." and "..". False when it can't be read.
    struct folderentry
    {
        std::string name;
        bool folder;
    };
    bool listfolder(const char *path, std::vector<folderentry> &entries);

    // Removes a file; true on success.
    bool removefile(const char *path);

    // Puts a file in place of another in one step (a file at `to` is
    // replaced, never left half-written): `from` reaches the disk before the
    // rename, and the rename before this returns. True on success.
    bool replacefile(const char *from, const char *to);

    // True when both files can be read and hold the same bytes under the
    // same permission bits.
    bool samecontents(const char *a, const char *b);

    // Makes `to` a copy of `from` that stays when `from` is later replaced
    // (a hard link where the file system has them); `from` is left alone.
    // A failed copy leaves nothing at `to`. True on success.
    bool copyfile(const char *from, const char *to);

    // True while the test runner drives the program: nothing may wait for a user.
    bool unattended();

    // Fills n bytes from the kernel's cryptographic random source (getrandom).
    // False when the source cannot be read; safe from any thread.
    bool securerandom(void *buf, size_t n);

    // Fresh zeroed memory of `bytes` with its pages made at once (a large
    // block written from start to end would otherwise fault in page by page);
    // nullptr when the system gives none. Freed with freefreshpages, any thread.
    void *takefreshpages(size_t bytes);
    void freefreshpages(void *mem, size_t bytes);

    // Builds with the leak checker, which runs at the process's end.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool leakchecked = true;
#else
    constexpr bool leakchecked = false;
#endif

    // Takes a hold on every shared library now loaded, so that none is
    // unloaded before the process ends: an unloaded driver takes apart all it
    // made first, and the leak checker cannot look into memory it unmapped.
    void keeplibrariesloaded();

    // Ends the process with the code once its streams are flushed, leaving
    // what is still allocated to the system rather than to every library's
    // own teardown; builds with the leak checker end through exit, so that
    // it runs.
    [[noreturn]] void endprocess(int code);

    // Shows a modal error box when a display exists and a user can answer it;
    // otherwise does nothing (the caller has already written the text to stderr
    // and the log).
    void errorbox(const char *title, const char *text);
}
