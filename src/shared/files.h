// File search over the places the game reads from.
//
// Data is laid over several places: members of mounted zip archives, a home
// folder for the user's own files, any number of package folders and the
// working folder. A relative name is resolved in that order when read; a write
// always goes to the home folder, which grows the folders it needs. Paths are
// normalised to '/' separators ('\' from scripts written elsewhere is turned
// into '/'); the home folder and every package folder end with '/'.
//
// Several functions return a static `fixedstring` that the next call of the
// same function overwrites: copy the result when it must outlive that. Main
// thread only.
#pragma once

#include "shared/containers.h"
#include "shared/strings.h"

// Normalises a path in place and returns it: '\' becomes '/', "." segments go,
// a folder followed by ".." is folded away (a ".." with nothing before it
// stays). Leading image commands in angle brackets are kept as they are, and a
// list of paths joined by '&' is normalised piece by piece.
char *normalizepath(char *path);

// The path cut at 259 characters and normalised, in a static buffer.
const char *normalizedcopy(const char *path);

// Writes the path into dst (a fixedstring) with "$HOME", or a leading "~"
// followed by '/' or the end, replaced by the user's folder. False when a
// marker is present but the user's folder is unknown.
bool expandhomemarker(char *dst, const char *path);

// Sets the folder for the user's files (marker expanded, normalised, trailing
// '/'); does not create it. Returns the stored folder, or null for an empty
// path or an unknown user folder.
const char *assignhomefolder(const char *path);
// The home folder, "" while none is set.
const char *homefolder();

// Adds a package folder searched for reading after the home folder. A path
// whose components include "packages" registers the part before it, and only
// names under "packages/..." are looked up there. Returns the folder, or null.
const char *registerpackagefolder(const char *path);

// Resolves a relative name to the path to open, in a static buffer. Mode 'w'
// or 'a' (first letter): the name below the home folder with its missing
// folders created, or the name itself without a home folder; null for a name
// that is absolute or climbs out with "..". Mode 'e': an existing file or null.
// Any other mode: the first existing candidate, else the name itself.
const char *locatefile(const char *name, const char *mode);

struct stream;
// Ends a write made through a temporary file: closes and deletes the stream,
// then moves the temporary (a name for writing, resolved in the home folder)
// over `target` (a full path) when everything was written, or removes it. True
// when the target holds the new contents; on false the old target is intact.
// With `keepsame` a target that already holds exactly those bytes is left as
// it is (no rename and no flush to the disk).
bool committempfile(stream *f, const char *tempname, const char *target, bool keepsame = false);

// True when something exists at the path; for write modes its folder is tested.
bool pathexists(const char *path, const char *mode = "r");

// Creates one folder (a trailing '/' is ignored); true on success.
bool makedirectory(const char *path);

// The text before the last separator (one at position 0 not counted), in a
// static buffer; empty when there is none.
const char *dirpart(const char *path);

// Builds "folder/name" in a static buffer, keeping the name's leading
// "<...>" image commands in front, followed by the extra text when given.
const char *joindirpath(const char *folder, const char *name, const char *extra = nullptr);

// Appends new copies (owned by the array) of the names in one disk folder;
// with an extension only names ending in ".ext", with that tail removed. The
// folder is taken from the working folder when `relative` is set. False when
// the folder holds nothing that matches.
bool listdirectory(const char *folder, bool relative, const char *ext, growarray<char *> &files);

// Lists a folder across the working folder, the home folder, the package
// folders and the mounted zip archives, duplicates kept, in that order.
// Returns the number of places that contributed.
int collectfiles(const char *folder, const char *ext, growarray<char *> &files);
