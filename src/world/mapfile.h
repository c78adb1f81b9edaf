// Map files: one gzip file "packages/<path>.ogz" holding the header, the
// map's variables, game name, texture history, entities, variant slots, the
// octree node stream with its face surfaces, lightmap pages, PVS and blend
// map, in that order (version 33 is written; older versions are read).
//
// Map files are downloaded content: every count, length and index read from
// them is checked here, and a bad file costs a message, never the program.
// Saving writes a temporary file beside the map and puts it in place only
// when everything was written and has reached the disk; a backup is a copy,
// so the map keeps its name whatever happens to the save.
//
// Main thread only.
#pragma once

#include "shared/containers.h"
#include "shared/strings.h"
#include "shared/vec.h"

struct diza;
struct stream;
struct storedent;

enum { mapfileversion = 33, minmapsize = 1024, maxmapsize = 65536 };

// The header as read (older versions filled in).
struct mapheader
{
    char magic[4];
    int version, headersize, worldsize, numents, numpvs, lightmaps;
    int blendmap, numvars, numvslots;
};

// Files of the map being read or written.
extern fixedstring ogzname, bakname, cfgname, picname;
extern int savebak, dbgvars;

// Fills the four file names from a map name and an optional config name.
void setmapfilenames(const char *mname, const char *cname = nullptr);
// Map path ("base/" added without a folder), package and config base name.
void splitmapname(const char *mname, const char *cname, char *package, char *mappath, char *cfgbase);
// Keeps the leading letters, digits, '-', '/', '\\', '_' (at most 100).
void filtermapname(char *name);
// prefix + the filtered name, or the default when the filter keeps nothing.
void appendmapname(char *out, const char *name, const char *prefix, const char *defname);

// Loads a map into the world; false (world untouched) when the file cannot
// be opened or its header is refused.
bool readmapfile(const char *mname, const char *cname = nullptr);
// Saves the world (sending: every entity, no surfaces or lightmaps); false
// with "could not write map to %s" when the file could not be written.
bool writemapfile(const char *mname, bool sending = false);
// The server's read of a map's entities only, into `servmapentities`.
bool readmapents();
extern growarray<storedent> servmapentities;
extern fixedstring servmapname;
extern uint servmapcrc;
uint getmapcrc();
void clearmapcrc();
// Replaces the old backup with a copy of the map file, which stays.
void backupmapfile();

// Reads the header; 0 when accepted, else the refusal: 1 malformatted,
// 2 newer version. With apply, `mapversion` and an old header's settings
// are assigned.
int readmapheader(stream *f, mapheader &hdr, bool apply);
// Entity conversions of older versions.
void fixentbyversion(storedent &e, int version);
bool insideworld(const vec3f &o);

// The octree node stream: an octet of nodes at origin o of the given child
// size (failed set on a bad node, reading stops there), one node, and the
// writer of an octet with its subtree.
diza *loadoctet(stream *f, const ivec3 &o, int size, bool &failed);
void loadcubenode(stream *f, diza &c, const ivec3 &o, int size, bool &failed);
void saveoctet(const diza *c, const ivec3 &o, int size, stream *f, bool sending);
// Material bytes of version 32 and 27..31 into the material word.
int convertoldmaterial(int mat);

// Variant slots block.
bool loadvslots(stream *f, int count);
void savevslots(stream *f, int count);
