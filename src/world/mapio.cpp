// Loading and saving maps by name; the server's read of a map's entities.
#include "world/mapfile.h"

#include "edit/blendmap.h"
#include "edit/entedit.h"
#include "game/gamescene.h"
#include "game/life.h"
#include "game/mapchange.h"
#include "gl/gl.h"
#include "gl/slots.h"
#include "lighting/maplighting.h"
#include "lighting/pvs.h"
#include "lighting/surfaces.h"
#include "models/model.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/charset.h"
#include "shared/files.h"
#include "shared/runtime.h"
#include "shared/stream.h"
#include "shell/sound.h"
#include "world/entities.h"
#include "world/mapstream.h"
#include "world/octree.h"
#include "world/worldops.h"

#include <SDL.h>
#include <cstdlib>
#include <cstring>

// Turns a map name into file paths and reads or writes the whole world as one compressed stream
// with a fixed block order: header, variables, game data and texture history, entities, texture
// slots, octree, then optional lightmaps, pvs and blendmap. A block can be reached only by reading
// those before it, so the readers consume even what they discard. readmapfile rebuilds the
// client's world and writemapfile mirrors it; readmapents takes the same first steps for a server
// and keeps just the entities. The four path strings here are shared: setmapfilenames must fill
// them before a load, save or backup uses them.
fixedstring ogzname, bakname, cfgname, picname;
// 0 makes no backup, 1 keeps one .BAK that the next save replaces, and 2 puts totalmillis into the
// name so that saves get separate backups.
VARP(savebak, 0, 2, 2);
VAR(dbgvars, 0, 0, 1);

// readmapents appends here in file order, from the map named by servmapname, and empties the list
// again when the file fails its end check.
growarray<storedent> servmapentities;
fixedstring servmapname = "";
uint servmapcrc = 0;

uint getmapcrc() { return mapcrc; }
void clearmapcrc() { mapcrc = 0; }
ICOMMAND(getmapcrc, "", (), returnint(int(getmapcrc())));
ICOMMAND(clearmapcrc, "", (), clearmapcrc());

// Names -------------------------------------------------------------------

static bool mapnamechar(uchar c)
{
    return ischaralpha(c) || ischardigit(c) || c == '-' || c == '/' || c == '\\' || c == '_';
}

// Cuts the name at the first character outside the allowed set, or after 100 characters, so "my
// map" becomes "my". The terminator is written in place, and the result may be empty, which
// appendmapname catches.
void filtermapname(char *name)
{
    int n = 0;
    while(n < 100 && name[n] && mapnamechar(uchar(name[n]))) n++;
    name[n] = '\0';
}

// The default takes over when name is null or when filtering leaves nothing. It goes in
// unfiltered, so it must itself be a usable map name.
void appendmapname(char *out, const char *name, const char *prefix, const char *defname)
{
    fixedstring filtered;
    copybounded(filtered, name ? name : "");
    filtermapname(filtered);
    if(!filtered[0]) formatbounded(filtered, 100, "%s", defname);
    formatfixed(out, "%s%s", prefix, filtered);
}

// "desert/oasis" gives mappath "desert/oasis", package "desert" and cfgbase "oasis"; a plain
// "oasis" lands in "base" for both. A non-null cname replaces the map name for package and
// cfgbase, which lets a map run with another map's config.
void splitmapname(const char *mname, const char *cname, char *package, char *mappath, char *cfgbase)
{
    fixedstring filtered;
    appendmapname(filtered, mname, "", "untitled");
    if(strchr(filtered, '/') || strchr(filtered, '\\')) copybounded(mappath, filtered);
    else formatfixed(mappath, "base/%s", filtered);
    fixedstring cfg;
    if(cname) appendmapname(cfg, cname, "", "untitled");
    else copybounded(cfg, filtered);
    // The first separator splits the name, so "a/b/c" has package "a" and cfgbase "b/c".
    const char *sep = strpbrk(cfg, "/\\");
    if(sep)
    {
        copybounded(package, cfg, size_t(sep - cfg) + 1);
        copybounded(cfgbase, sep + 1);
    }
    else
    {
        copybounded(package, "base");
        copybounded(cfgbase, cfg);
    }
}

void setmapfilenames(const char *mname, const char *cname)
{
    fixedstring package, mappath, cfgbase;
    splitmapname(mname, cname, package, mappath, cfgbase);
    formatfixed(ogzname, "packages/%s.ogz", mappath);
    // The backup name is settled at this call, not when the copy is made: with savebak 2 and
    // totalmillis 51234, "oasis" gives packages/base/oasis_51234.BAK.
    if(savebak == 1) formatfixed(bakname, "packages/%s.BAK", mappath);
    else formatfixed(bakname, "packages/%s_%d.BAK", mappath, totalmillis);
    formatfixed(cfgname, "packages/%s/%s.cfg", package, cfgbase);
    formatfixed(picname, "packages/%s.jpg", mappath);
    normalizepath(ogzname);
    normalizepath(bakname);
    normalizepath(cfgname);
    normalizepath(picname);
}

// Works on local buffers, so a script that asks for the config path does not disturb the four
// shared names.
static void mapcfgname()
{
    fixedstring package, mappath, cfgbase, name;
    splitmapname(game::curmapname, nullptr, package, mappath, cfgbase);
    formatfixed(name, "packages/%s/%s.cfg", package, cfgbase);
    normalizepath(name);
    returncopy(name);
}
COMMAND(mapcfgname, "");

// The map stays under its own name until a complete new one replaces it,
// so the backup is a copy, never the map moved away.
void backupmapfile()
{
    fixedstring backup;
    const char *b = locatefile(bakname, "w");
    if(!b) return;
    copybounded(backup, b);
    // With savebak 1 the name recurs from save to save, so the previous copy is removed before the
    // new one is made.
    platform::removefile(backup);
    const char *o = locatefile(ogzname, "w");
    if(o) platform::copyfile(o, backup);
}

// Shared blocks -------------------------------------------------------------

static int readint(stream *f)
{
    // Bytes are assembled low first whatever the host's own order: 2C 01 00 00 gives 300. A short
    // read yields 0, which callers cannot tell from a stored 0.
    uchar b[4] = {0, 0, 0, 0};
    if(f->read(b, 4) != 4) return 0;
    return int(uint(b[0]) | uint(b[1]) << 8 | uint(b[2]) << 16 | uint(b[3]) << 24);
}
static void writeint(stream *f, int v)
{
    uchar b[4] = {uchar(v), uchar(v >> 8), uchar(v >> 16), uchar(v >> 24)};
    f->write(b, 4);
}
static void writeushort(stream *f, int v)
{
    // Only the low 16 bits are stored, so lengths and counts must stay within 65535.
    f->putchar(v & 0xff);
    f->putchar((v >> 8) & 0xff);
}

// Reads a text of len bytes, keeping the first 259.
static void readtext(stream *f, int len, char *out)
{
    int keep = minimum(len, 259);
    // The terminator goes after the bytes that really came, so a stream that ends early still
    // leaves a valid text. out must hold 260 bytes.
    out[f->read(out, size_t(keep))] = '\0';
    // The excess is read and dropped to leave the stream at the next field: for a length of 300,
    // 259 bytes are kept and 41 skipped.
    for(int skip = len - keep; skip > 0 && f->getchar() >= 0; skip--) {}
}

// Skips n bytes; false when the stream ends first.
static bool skipbytes(stream *f, long long n)
{
    uchar buf[1024];
    while(n > 0)
    {
        size_t want = size_t(minimum(n, (long long)sizeof(buf)));
        if(f->read(buf, want) != want) return false;
        n -= (long long)want;
    }
    return true;
}

// With apply false the records are parsed and no variable is set, which is how the server gets
// past this block to the entities.
static void readvars(stream *f, int count, bool apply)
{
    int read = 0;
    for(; read < count && !f->atend(); read++)
    {
        int kind = f->getchar();
        fixedstring name;
        readtext(f, f->readushort(), name);
        ident *id = apply ? lookupident(name) : nullptr;
        // A map may set a variable only if one of that name exists, has the stored kind and is
        // marked as overridable. The value is read below in either case, because the next record
        // starts right after it.
        bool applies = id && id->kind == kind && id->flags & identoverride;
        switch(kind)
        {
            case kindintvar:
            {
                int v = readint(f);
                // A variable whose maximum lies below its minimum has no valid value to take and
                // is left alone.
                if(applies && id->ival.maxval >= id->ival.minval) setvar(name, v);
                if(dbgvars) conprintf(conmsgdebug, "read var %s: %d", name, v);
                break;
            }
            case kindfloatvar:
            {
                // Floats travel as their bit pattern in a 32-bit integer; memcpy moves the bits
                // without converting the number.
                int bits = readint(f);
                float v;
                memcpy(&v, &bits, 4);
                if(applies && id->fval.maxval >= id->fval.minval) setfvar(name, v);
                if(dbgvars) conprintf(conmsgdebug, "read fvar %s: %f", name, v);
                break;
            }
            case kindstringvar:
            {
                fixedstring v;
                readtext(f, f->readushort(), v);
                if(applies) setsvar(name, v);
                if(dbgvars) conprintf(conmsgdebug, "read svar %s: %s", name, v);
                break;
            }
            default: break;
        }
    }
    if(dbgvars) conprintf(conmsgdebug, "read %d vars", read);
}

static bool savedvar(const ident &id)
{
    // The kinds up to kindstringvar must stay just the integer, float and string ones, since
    // writevars treats whatever passes here and is not one of the first two as a string.
    return id.kind <= kindstringvar && (id.flags & identoverride) && (id.flags & identoverridden) && !(id.flags & identreadonly);
}

static void writevars(stream *f)
{
    int written = 0;
    for(const ident *id : identlist)
    {
        if(!id || !savedvar(*id)) continue;
        f->putchar(id->kind);
        int len = int(strlen(id->name));
        writeushort(f, len);
        f->write(id->name, size_t(len));
        switch(id->kind)
        {
            case kindintvar:
                writeint(f, *id->istorage);
                if(dbgvars) conprintf(conmsgdebug, "wrote var %s: %d", id->name, *id->istorage);
                break;
            case kindfloatvar:
            {
                int bits;
                memcpy(&bits, id->fstorage, 4);
                writeint(f, bits);
                if(dbgvars) conprintf(conmsgdebug, "wrote fvar %s: %f", id->name, *id->fstorage);
                break;
            }
            default:
            {
                const char *s = *id->sstorage ? *id->sstorage : "";
                // The length field has 16 bits, hence the cap. readvars keeps no more than 259
                // characters of it when the map is loaded.
                int slen = minimum(int(strlen(s)), 65535);
                writeushort(f, slen);
                f->write(s, size_t(slen));
                if(dbgvars) conprintf(conmsgdebug, "wrote svar %s: %s", id->name, s);
                break;
            }
        }
        written++;
    }
    if(dbgvars) conprintf(conmsgdebug, "wrote %d vars", written);
}

// The header states this number before writevars runs, so both must apply the same test and no
// variable may change its flags in between.
static int countsavedvars()
{
    int n = 0;
    for(const ident *id : identlist) if(id && savedvar(*id)) n++;
    return n;
}

// Game name, extra information and texture history; the per-entity extra
// size comes back in extra.
static bool readgameblocks(stream *f, int version, int &extra, bool keephistory)
{
    bool samegame = true;
    // Versions below 16 carry no extra bytes per entity, and readents relies on the zero.
    extra = 0;
    if(version >= 16)
    {
        int len = f->getchar();
        char gamename[257];
        // The length byte leaves out the terminator, so one more byte is read: writemapfile stores
        // 3 and then the four bytes of "fps". At most 256 bytes arrive, which gamename can hold.
        // For length 0 the getchar is there to take the lone terminator.
        int got = len > 0 ? int(f->read(gamename, size_t(len + 1))) : (f->getchar() >= 0 ? 0 : 0);
        if(len <= 0) gamename[0] = '\0';
        else gamename[minimum(got, len)] = '\0';
        samegame = !strcmp(gamename, "fps");
        if(!samegame) conprintf(conmsgwarning, "WARNING: loading map from %s game, ignoring entities except for lights/mapmodels", gamename);
        extra = f->readushort();
        int datalen = f->readushort();
        skipbytes(f, datalen);
    }
    if(keephistory) recenttextures.shrink(0);
    if(version >= 14)
    {
        int count = f->readushort();
        for(int i = 0; i < count; i++)
        {
            // The number is read even when the history is not kept, since the entities follow
            // directly.
            int t = f->readushort();
            if(keephistory) recenttextures.add(ushort(t));
        }
    }
    else
    {
        // Before version 14 the history was a fixed 256 bytes, one per texture, with no count in
        // front.
        uchar old[256];
        f->read(old, 256);
        if(keephistory) for(uchar t : old) recenttextures.add(t);
    }
    return samegame;
}

// Reads the entity block into storage made by add (a stored record).
template<class Add, class Drop>
static void readents(stream *f, const mapheader &hdr, int extra, bool samegame, Add add, Drop drop, bool world)
{
    // Entities beyond maxentities are not stored; the end of this function steps over them.
    int count = minimum(hdr.numents, int(maxentities));
    for(int i = 0; i < count; i++)
    {
        if(f->atend()) break;
        // The record is added first and filled in place; drop takes that same last record away
        // again if it is unwanted.
        storedent &e = add();
        f->read(&e, sizeof(storedent));
        fixentbyversion(e, hdr.version);
        if(samegame) game::fixentyaw(e, hdr.version);
        // The extra bytes must be skipped before a record can be dropped, or the next one would be
        // read from the wrong place.
        skipbytes(f, extra);
        // From another game only types below 8 are kept, and from its maps of version 14 or older
        // nothing at all.
        if(!samegame && (e.type >= 8 || hdr.version <= 14))
        {
            drop();
            continue;
        }
        if(world)
        {
            if(!insideworld(e.o) && e.type != entlight && e.type != entspotlight)
                conprintf(conmsgwarning, "warning: ent outside of world: enttype[%s] index %d (%f, %f, %f)", enttypename(e.type), i, e.o.x, e.o.y, e.o.z);
            // Old mapmodels hold a height offset in attr3. It is added to z once and then cleared,
            // so an entity at z 100 with attr3 12 ends up at 112. This has to precede the clamp.
            if(hdr.version <= 14 && e.type == entmapmodel)
            {
                e.o.z += e.attr3;
                if(e.attr4) conprintf(conmsgwarning, "warning: mapmodel ent (index %d) uses texture slot %d", i, e.attr4);
                e.attr3 = e.attr4 = 0;
            }
        }
        clampentposition(e.o);
    }
    if(hdr.numents > maxentities)
    {
        if(world) conprintf(conmsgwarning, "warning: map has %d entities", hdr.numents);
        // The surplus records are stepped over to reach the block after them; the 24 must equal
        // sizeof(storedent).
        for(int i = maxentities; i < hdr.numents; i++) if(!skipbytes(f, 24LL + extra)) break;
    }
}


// Finds the smallest power of two that holds the size: 1024 gives 10, and 1500 gives 11.
static int worldscaleof(int worldsize)
{
    int scale = 0;
    while((1 << scale) < worldsize) scale++;
    return scale;
}

// Opens the map and checks its header; prints the refusal.
static stream *openmap(const char *name, mapheader &hdr, bool complain, bool apply)
{
    // complain covers only a file that cannot be opened; a refused header is reported in any case.
    // The caller owns the returned stream.
    stream *gz = opengzstream(name, "rb");
    if(!gz)
    {
        if(complain) conprintf(conmsgerror, "could not read map %s", name);
        return nullptr;
    }
    // The wrapper owns gz from here on, so deleting f deletes both.
    stream *f = new mapreadstream(gz);
    int refusal = readmapheader(f, hdr, apply);
    if(refusal)
    {
        if(refusal == 1) conprintf(conmsgerror, "map %s has malformatted header", name);
        else conprintf(conmsgerror, "map %s requires a newer version of Vorn 2: Glimmerhavn", name);
        delete f;
        return nullptr;
    }
    return f;
}

// Reading -------------------------------------------------------------------

bool readmapfile(const char *mname, const char *cname)
{
    int start = SDL_GetTicks();
    setmapfilenames(mname, cname);
    // The header is read twice: once to refuse a bad file before the world
    // is touched, then again after the reset for the old tail's settings.
    mapheader hdr;
    stream *f = openmap(ogzname, hdr, true, false);
    if(!f) return false;
    delete f;
    // The reset clears variable overrides and entities, so it must come before the second openmap:
    // settings applied from the header earlier would be wiped.
    clearmapstate();
    f = openmap(ogzname, hdr, true, true);
    if(!f) return false;
    showprogress(0, "loading...");
    if(lookupident("playsong")) runscript("playsong");

    showprogress(0, "clearing world...");
    freecubeoctet(worldroot);
    worldroot = nullptr;
    int scale = worldscaleof(hdr.worldsize);
    setvar("mapscale", scale, false);
    // The size is rebuilt from the scale, which makes it a power of two that the octree can halve
    // level by level.
    setvar("mapsize", 1 << scale, false);

    showprogress(0, "loading vars...");
    readvars(f, hdr.version >= 29 ? hdr.numvars : 0, true);
    int extra;
    bool samegame = readgameblocks(f, hdr.version, extra, true);

    showprogress(0, "loading entities...");
    readents(f, hdr, extra, samegame, [] () -> storedent & { return **worldents.add(new worldent()); },
             [] { delete worldents.pop(); }, true);

    showprogress(0, "loading slots...");
    // After a bad slot block the octree's place in the stream is unknown.
    bool failed = hdr.version >= 30 && !loadvslots(f, hdr.numvslots);

    showprogress(0, "loading octree...");
    // The steps below need some octree, so a failed load gets one of empty air.
    if(failed) worldroot = newcubeoctet(facesempty, matair);
    else worldroot = loadoctet(f, ivec3(0, 0, 0), mapsize / 2, failed);
    if(failed) conprintf(conmsgerror, "garbage in map");

    showprogress(0, "validating...");
    validateoctree(worldroot, mapsize / 2);

    // These blocks are read in the order writemapfile stores them. Once one fails, the start of
    // the next is unknown, so the rest are left out.
    if(!failed)
    {
        if(hdr.version >= 7)
        {
            showprogress(0, "loading lightmaps...");
            if(!loadlightmaps(f, hdr.version, hdr.lightmaps)) failed = true;
        }
        if(!failed && hdr.version > 24 && hdr.numpvs > 0 && !loadpvs(f, hdr.numpvs)) failed = true;
        if(!failed && hdr.version > 27 && hdr.blendmap)
        {
            resetblendmap();
            if(!loadblendmap(f)) failed = true;
        }
        if(failed) conprintf(conmsgerror, "garbage in map");
    }
    // The gzip trailer is checked only when the stream reaches its end, which
    // a large file's blocks do not: a file damaged past its last block gets
    // an empty world, never a world built from bad data.
    bool damaged = !f->seek(0, SEEK_END);
    if(damaged)
    {
        if(!failed) conprintf(conmsgerror, "garbage in map");
        freecubeoctet(worldroot);
        worldroot = newcubeoctet(facesempty, matair);
        // The lightmaps belonged to the octree just discarded.
        freelightmaps();
    }
    // Surfaces may name pages the map did not bring.
    checkloadedsurfaces(worldroot, lightmaps.length);
    // Taken after the seek to the end, so that the checksum covers the whole file, and before the
    // stream is deleted.
    mapcrc = f->runningcrc();
    delete f;
    if(!damaged) conprintf(conmsginfo, "read map %s (%.1f seconds)", ogzname, (SDL_GetTicks() - start) * 0.001f);

    startmapsettings();
    // identflags carries identoverridden, the flag savedvar looks for, just while the two config
    // scripts run. The defaults go first so that the map's own config can change them.
    identflags |= identoverridden;
    runscriptfile("data/default_map_settings.cfg", false);
    runscriptfile(cfgname, false);
    identflags &= ~identoverridden;
    if(hdr.version <= 31)
        fixquadsurfaces(worldroot, ivec3(0, 0, 0), mapsize / 2);
    // Models draw only through GL: without a context (a test's headless
    // world) none is loaded.
    if(glversion)
    {
        preloadmapmodels(true, false);
        game::preloadassets();
        flushpreloadedmodels();
    }
    preloadmapsounds();
    relinkents();
    linkspotlights();
    applylightmaps();
    geometrychanged(true);
    showprogress(0, "loading...");
    if(maptitle[0] && strcmp(maptitle, "Untitled Map by Unknown")) conprintf(conmsgecho, "%s", maptitle);
    // The start hooks run last, on the finished world, and are given the config's name when there
    // is one.
    beginmap(cname ? cname : mname);
    // Only a damaged stream counts as failure. A block that did not parse in an otherwise intact
    // file has been reported, and the map starts with what could be loaded.
    return !damaged;
}

bool readmapents()
{
    fixedstring package, mappath, cfgbase, name;
    splitmapname(servmapname, nullptr, package, mappath, cfgbase);
    formatfixed(name, "packages/%s.ogz", mappath);
    normalizepath(name);
    mapheader hdr;
    stream *f = openmap(name, hdr, false, false);
    if(!f) return false;
    readvars(f, hdr.version >= 29 ? hdr.numvars : 0, false);
    int extra;
    bool samegame = readgameblocks(f, hdr.version, extra, false);
    readents(f, hdr, extra, samegame, [] () -> storedent & { return servmapentities.add(); },
             [] { servmapentities.pop(); }, false);
    // The blocks after the entities are not parsed, but the stream is run to its end so that the
    // check and the checksum cover them too.
    bool whole = f->seek(0, SEEK_END);
    servmapcrc = f->runningcrc();
    delete f;
    if(!whole)
    {
        conprintf(conmsgerror, "garbage in map");
        servmapentities.shrink(0);
    }
    return whole;
}

// Writing -------------------------------------------------------------------

bool writemapfile(const char *mname, bool sending)
{
    // A null or empty name saves under the current map's name, which is what savemap without an
    // argument does.
    setmapfilenames(mname && mname[0] ? mname : game::curmapname);
    if(savebak) backupmapfile();
    // Written beside the map and put in place only when complete, so a full
    // disk never costs the map that was there.
    fixedstring temp, target;
    const char *found = locatefile(ogzname, "w");
    // The 4 is the length of ".tmp": the temporary name and its terminator must fit the buffer
    // uncut.
    if(!found || !worldroot || strlen(ogzname) + 4 >= sizeof(temp))
    {
        conprintf(conmsgwarning, "could not write map to %s", ogzname);
        return false;
    }
    copybounded(target, found);
    formatfixed(temp, "%s.tmp", ogzname);
    stream *gz = opengzstream(temp, "wb");
    stream *f = gz ? new mapwritestream(gz) : nullptr;
    if(!f)
    {
        conprintf(conmsgwarning, "could not write map to %s", ogzname);
        return false;
    }
    int numvslots = vslots.length;
    // Slots are compacted only for an ordinary save outside a remote game. The resulting count
    // goes into both the header and savevslots, so compaction must precede the header.
    if(!sending && !isremotegame())
    {
        numvslots = docompactvslots();
        geometrychanged(false);
    }
    showprogress(0, "saving map...");
    int numents = 0;
    // An ordinary save leaves out empty entities, which shifts later numbers: of three with the
    // second empty, the third becomes index 1. Sending keeps them and so keeps the numbering. The
    // loop that writes the records must use the same test.
    for(const worldent *e : worldents) if(sending || e->type != entnone) numents++;
    int blend = blendmappresent() ? 1 : 0;
    f->write("OCTA", 4);
    writeint(f, mapfileversion);
    // The header's own length: 4 bytes of magic and nine integers of 4 bytes make 40.
    writeint(f, 40);
    writeint(f, mapsize);
    writeint(f, numents);
    // Sent maps go without pvs and lightmaps; the zeros tell the reader not to expect those
    // blocks.
    writeint(f, sending ? 0 : getnumviewcells());
    writeint(f, sending ? 0 : lightmaps.length);
    writeint(f, blend);
    writeint(f, countsavedvars());
    writeint(f, numvslots);
    writevars(f);
    f->putchar(3);
    f->write("fps", 4);
    // No extra bytes per entity, then no game data: the two lengths readgameblocks expects after
    // the name.
    writeushort(f, 0);
    writeushort(f, 0);
    writeushort(f, recenttextures.length);
    for(ushort t : recenttextures) writeushort(f, t);
    // The cast limits the write to the stored part of the entity; the run-time members of worldent
    // stay out of the file.
    for(const worldent *e : worldents) if(sending || e->type != entnone) f->write(static_cast<const storedent *>(e), sizeof(storedent));
    savevslots(f, numvslots);
    showprogress(0, "saving octree...");
    saveoctet(worldroot, ivec3(0, 0, 0), mapsize / 2, f, sending);
    if(!sending)
    {
        if(lightmaps.length)
        {
            showprogress(0, "saving lightmaps...");
            savelightmaps(f);
        }
        if(getnumviewcells() > 0)
        {
            showprogress(0, "saving pvs...");
            savepvs(f);
        }
    }
    if(blend)
    {
        showprogress(0, "saving blendmap...");
        saveblendmap(f);
    }
    // mapwritestream's write calls do not return errors; they surface when it is closed. This is
    // therefore where a failed write becomes known, and the function does not use f afterwards.
    if(!committempfile(f, temp, target))
    {
        conprintf(conmsgwarning, "could not write map to %s", ogzname);
        return false;
    }
    conprintf(conmsginfo, "wrote map file %s", ogzname);
    return true;
}

ICOMMAND(savemap, "s", (char *name), writemapfile(name, false));
ICOMMAND(savecurrentmap, "", (), writemapfile(game::curmapname, false));
